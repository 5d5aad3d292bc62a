/*
 * Keeps one progress line on standard error up to date and prints a summary line on standard
 * output. Update notes the total and decides whether a redraw is due; Draw builds the line and
 * records its length. That length is the shared state: the next Draw and Erase use it to blank old
 * text, and 0 means that no bar is showing. Warn and End erase the bar first, so other output
 * starts on a clear line. Summarize relies on the last total from Update and the warnings counted
 * by Warn.
 */
#include "tools/pkgtool/create_progress.h"

#include <cstdio>

#include "tools/pkgtool/system.h"

namespace {

using Clock = std::chrono::steady_clock;

// Redrawing more often than this shows nothing new and costs time.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// Speed and time left are guesses until the run has gone on this long.
constexpr double kFirstEstimateSeconds = 0.5;
constexpr int kWidestBar = 30;
constexpr int kNarrowestBar = 10;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 1536 -> "1.5 KiB"
std::string Amount(double bytes) {
    // The limit on `u` is the last index of this array, so larger amounts stay in TiB. Plain bytes
    // are printed without a decimal.
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    while (bytes >= 1024 && u < 4) bytes /= 1024, ++u;
    char text[32];
    std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
    return text;
}

// 75 s -> "1:15", 3725 s -> "1:02:05"
std::string Duration(double seconds) {
    // Rounds to the nearest second before splitting, so 59.6 s becomes 60 and prints as "1:00",
    // not "0:60".
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

} // namespace

CreateProgress::CreateProgress(bool quiet)
    : quiet_(quiet), bar_(!quiet && IsTerminal(stderr)), start_(Clock::now()) {}

void CreateProgress::Update(uint64_t done, uint64_t total) {
    // Stored before the early return, because Summarize needs the total even when no bar is drawn.
    bytesIn_ = total;
    if (!bar_ || total == 0) return;
    // Rounds down, so 999 of 1000 is still 99 and the full bar waits for the last byte.
    const int percent = int(done * 100 / total);
    const auto now = Clock::now();
    // The first bar at once, then at most one in kRedrawEvery, but the full
    // one always.
    const bool first = lineLength_ == 0;
    // Only the first update to reach 100 skips the time limit; repeats at 100 are held back like
    // others.
    const bool full = percent == 100 && percent_ != 100;
    if (!first && !full && now - drawn_ < kRedrawEvery) return;
    percent_ = percent;
    drawn_ = now;
    Draw(done, total);
}

// [###.......]  30%  12.0 MiB of 40.0 MiB  25.3 MiB/s  0:01 left
void CreateProgress::Draw(uint64_t done, uint64_t total) {
    const double elapsed = Seconds(Clock::now() - start_);
    std::string figures = Amount(double(done)) + " of " + Amount(double(total));
    // Nothing done would make the speed 0, and the time left divides by it.
    if (elapsed >= kFirstEstimateSeconds && done > 0) {
        const double speed = double(done) / elapsed;
        figures += "  " + Amount(speed) + "/s  " + Duration(double(total - done) / speed) + " left";
    }
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", percent_);
    // The bar takes what the terminal leaves, so the line never wraps.
    const int room = TerminalColumns(stderr) - 1 - int(figures.size()) - 9;
    // The 9 is "[", "] ", four characters of percentage and two spaces. With 80 columns and 45
    // characters of figures, 80 - 1 - 45 - 9 leaves a bar of 25.
    const int width = room > kWidestBar ? kWidestBar : room < kNarrowestBar ? kNarrowestBar : room;
    // `done` must not exceed `total`: `width - filled` would turn negative and become a huge count
    // as size_t.
    const int filled = int(done * uint64_t(width) / total);
    std::string line(1, '[');
    line.append(size_t(filled), '#').append(size_t(width - filled), '.');
    line.append("] ").append(percent).append("  ").append(figures);
    const size_t length = line.size();
    // Spaces cover the tail of a longer previous line. `length` was taken before this padding, so
    // only real text is counted.
    if (length < lineLength_) line.append(lineLength_ - length, ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    lineLength_ = length;
}

void CreateProgress::Erase() {
    if (lineLength_ == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(lineLength_, ' ').c_str());
    std::fflush(stderr);
    lineLength_ = 0;
}

void CreateProgress::Warn(const std::string& message) {
    Erase();
    std::fprintf(stderr, "pkgtool create: warning: %s\n", message.c_str());
    ++skipped_;
}

void CreateProgress::End() { Erase(); }

// data.pkg: 6 entries, 1234567 bytes -> 456789 bytes (37.0%), 0.42 s
void CreateProgress::Summarize(size_t entries, const std::vector<std::string>& written) const {
    if (quiet_ || written.empty()) return;
    const double elapsed = Seconds(Clock::now() - start_);
    uint64_t bytesOut = 0;
    for (const std::string& name : written) {
        const int64_t size = FileSize(name.c_str());
        // A negative size would become a huge number as uint64_t.
        if (size > 0) bytesOut += uint64_t(size);
    }
    std::string what = written.front();
    if (written.size() > 1)
        what += " and " + std::to_string(written.size() - 1) + " more volume" +
                (written.size() > 2 ? "s" : "");
    // Holds as long as each warning stands for one of the entries: 6 entries and 1 warning give 5.
    const size_t packed = entries - skipped_;
    std::string line = what + ": " + std::to_string(packed) +
                       (packed == 1 ? " entry, " : " entries, ") + std::to_string(bytesIn_) +
                       " bytes -> " + std::to_string(bytesOut) + " bytes";
    char figures[48];
    if (bytesIn_ > 0) {
        std::snprintf(figures, sizeof figures, " (%.1f%%)",
                      100.0 * double(bytesOut) / double(bytesIn_));
        line += figures;
    }
    std::snprintf(figures, sizeof figures, ", %.2f s", elapsed);
    std::printf("%s%s\n", line.c_str(), figures);
    std::fflush(stdout);
}
