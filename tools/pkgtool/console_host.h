// The engine's host on a console: message texts go to standard error, one
// line each, exactly as the installer would show them in a message box (in
// the host's text). With progress, a person at a terminal sees one line per
// entry redrawn in place with its bar; anywhere else (a pipe, a file) each
// entry gets one plain line when it starts, and no bar.
#pragma once

#include <string>

#include "installer/extract/engine.h"
#include "tools/pkgtool/host_names.h"

class ConsoleHost : public ExtractHost {
public:
    ConsoleHost(bool progress, const NameOptions& names);
    void ShowError(const char* utf8Text) override;
    void SetProgressText(const char* utf8Format, const char* pathBytes) override;
    void SetProgressBar(int percent) override;
    bool IsRemovableDrive(int) override { return false; }
    // A console has no removable drive to wait for: a missing volume is missing.
    bool AskForNextVolume(const char*, const char*) override { return false; }
    void TellFatal(const char* utf8Text) override;

    // Ends the bar's line, if one is open; called once the run is over.
    void EndProgressLine();

    int MessageCount() const { return messages_; }
    const std::string& CurrentText() const;

private:
    enum class Progress { kNone, kLines, kBar };
    void DrawBar(int percent);

    Progress progress_;
    NameOptions names_;
    bool lineOpen_ = false;
    int lastPercent_ = -1;
    int messages_ = 0;
    // The entry's text is made from its format and path when it is first
    // needed: without progress, mostly never (a conversion of each path).
    std::string format_, path_;
    mutable std::string text_;
    mutable bool textMade_ = true;
};
