// The engine's host on a console: message texts go to standard error, one
// line each, exactly as the installer would show them in a message box.
#pragma once

#include <string>

#include "installer/extract/engine.h"
#include "tools/pkgtool/host_names.h"

class ConsoleHost : public ExtractHost {
public:
    ConsoleHost(bool progress, const NameOptions& names) : progress_(progress), names_(names) {}
    void ShowError(const char* utf8Text) override;
    void SetProgressText(const char* utf8Format, const char* pathBytes) override;
    void SetProgressBar(int percent) override;
    bool IsRemovableDrive(int) override { return false; }
    // A console has no removable drive to wait for: a missing volume is missing.
    bool AskForNextVolume(const char*, const char*) override { return false; }
    void TellFatal(const char* utf8Text) override;

    int MessageCount() const { return messages_; }
    const std::string& CurrentText() const { return text_; }

private:
    void EndProgressLine();
    bool progress_;
    NameOptions names_;
    bool lineOpen_ = false;
    int lastPercent_ = -1;
    int messages_ = 0;
    std::string text_;
};
