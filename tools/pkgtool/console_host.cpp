#include "tools/pkgtool/console_host.h"

#include <cstdio>

#include "tools/pkgtool/codepage.h"
#include "tools/pkgtool/system.h"

namespace {

constexpr int kBarWidth = 30;
// " [" + the bar + "] 100%"
constexpr size_t kBarTail = kBarWidth + 8;

} // namespace

ConsoleHost::ConsoleHost(bool progress, const NameOptions& names)
    : progress_(!progress            ? Progress::kNone
                : IsTerminal(stdout) ? Progress::kBar
                                     : Progress::kLines),
      names_(names) {}

void ConsoleHost::EndProgressLine() {
    if (lineOpen_) std::fputc('\n', stdout);
    std::fflush(stdout);
    lineOpen_ = false;
}

void ConsoleHost::ShowError(const char* utf8Text) {
    EndProgressLine();
    std::fprintf(stderr, "%s\n", Utf8ToHost(utf8Text).c_str());
    std::fflush(stderr);
    messages_++;
}

void ConsoleHost::SetProgressText(const char* utf8Format, const char* pathBytes) {
    format_ = utf8Format;
    path_ = pathBytes;
    textMade_ = false;
    if (progress_ == Progress::kNone) return;
    CurrentText();
    EndProgressLine();
    if (progress_ == Progress::kLines) {
        std::printf("%s\n", text_.c_str());
        std::fflush(stdout);
        return;
    }
    lastPercent_ = -1;
    DrawBar(0);
}

const std::string& ConsoleHost::CurrentText() const {
    if (textMade_) return text_;
    char line[1024];
    std::snprintf(line, sizeof line, Utf8ToHost(format_).c_str(),
                  DisplayPath(path_, names_).c_str());
    text_ = line;
    textMade_ = true;
    return text_;
}

void ConsoleHost::SetProgressBar(int percent) {
    if (progress_ != Progress::kBar || percent == lastPercent_) return;
    DrawBar(percent);
}

// The entry's text, cut to leave room for the bar on one terminal line, so
// that the carriage return redraws the whole of it. Within an entry the line
// keeps its length; the next entry starts a line of its own.
void ConsoleHost::DrawBar(int percent) {
    lastPercent_ = percent;
    const int columns = TerminalColumns(stdout) - 1;
    const size_t room = columns > int(kBarTail) + 10 ? size_t(columns) - kBarTail : 10;
    std::string line = ClipHostText(text_, room) + " [";
    const int filled = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; i++) line += i < filled ? '#' : '.';
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d%%", percent);
    line += tail;
    std::printf("\r%s", line.c_str());
    lineOpen_ = true;
    std::fflush(stdout);
}

void ConsoleHost::TellFatal(const char* utf8Text) {
    EndProgressLine();
    if (!*utf8Text) return; // a wrong volume has no text of its own
    std::fprintf(stderr, "fatal: %s\n", Utf8ToHost(utf8Text).c_str());
    std::fflush(stderr);
}
