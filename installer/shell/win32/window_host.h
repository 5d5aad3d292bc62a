// The extraction engine's reports, shown on the install's owner window: the
// copy page, whose IDC_PROGRESS_TEXT shows the progress text and whose
// IDC_PROGRESS bar the percentage (resource.h), or the background window,
// which has neither, so there only the message boxes are seen.
#pragma once

#include <windows.h>

#include "installer/extract/host.h"

class WindowHost final : public ExtractHost {
public:
    void SetOwner(HWND owner) { owner_ = owner; }
    void ShowError(const char* utf8Text) override;
    void SetProgressText(const char* utf8Format, const char* pathBytes) override;
    void SetProgressBar(int percent) override;
    bool IsRemovableDrive(int drive) override;
    bool AskForNextVolume(const char* utf8Format, const char* pathBytes) override;
    void TellFatal(const char* utf8Text) override;

private:
    HWND owner_ = nullptr;
};
