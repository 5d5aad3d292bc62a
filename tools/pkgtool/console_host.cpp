#include "tools/pkgtool/console_host.h"

#include <cstdio>

void ConsoleHost::EndProgressLine() {
    if (lineOpen_) std::fputc('\n', stdout);
    std::fflush(stdout);
    lineOpen_ = false;
}

void ConsoleHost::ShowError(const char* utf8Text) {
    EndProgressLine();
    std::fprintf(stderr, "%s\n", utf8Text);
    std::fflush(stderr);
    messages_++;
}

void ConsoleHost::SetProgressText(const char* utf8Format, const char* pathBytes) {
    char line[1024];
    std::snprintf(line, sizeof line, utf8Format, DisplayName(pathBytes, names_).c_str());
    text_ = line;
    if (!progress_) return;
    EndProgressLine();
    std::printf("\r%s", line);
    lineOpen_ = true;
    lastPercent_ = -1;
    std::fflush(stdout);
}

void ConsoleHost::SetProgressBar(int percent) {
    if (!progress_ || percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int kWidth = 30;
    int filled = percent * kWidth / 100;
    std::printf("\r%s [", text_.c_str());
    for (int i = 0; i < kWidth; i++) std::fputc(i < filled ? '#' : '.', stdout);
    std::printf("] %3d%%", percent);
    lineOpen_ = true;
    std::fflush(stdout);
}

void ConsoleHost::TellFatal(const char* utf8Text) {
    EndProgressLine();
    if (!*utf8Text) return; // a wrong volume has no text of its own
    std::fprintf(stderr, "fatal: %s\n", utf8Text);
    std::fflush(stderr);
}
