// The engine's only way to reach the user. Tolvane implements it with Win32
// calls on its owner window; pkgtool implements it on the console.
//
// Fixed texts cross this interface in UTF-8. Paths are the engine's byte
// strings (the archive's 8-bit names, the system's ANSI code page on Windows);
// a host converts each kind for display on its own.
#pragma once

class ExtractHost {
public:
    virtual ~ExtractHost() = default;
    // A recoverable problem: a message box with the caption "Ошибка", the
    // error icon and one OK button. Returns when the user has closed it.
    virtual void ShowError(const char* utf8Text) = 0;
    // Tells which entry is being unpacked now, once as each entry starts:
    // utf8Format holds one %s, replaced by pathBytes (its destination path).
    virtual void SetProgressText(const char* utf8Format, const char* pathBytes) = 0;
    // How much of the current entry is unpacked, 0 to 100 percent, counted for
    // each entry from its start; called on every write while the progress flag
    // of ExtractInit is set.
    virtual void SetProgressBar(int percent) = 0;
    // Whether drive number `drive` (A = 0) is a removable drive.
    virtual bool IsRemovableDrive(int drive) = 0;
    // The next volume could not be opened on a removable drive: ask for it.
    // utf8Format holds one %s, replaced by the volume's name. True: try to open
    // it again; false: give up, as for a missing volume.
    virtual bool AskForNextVolume(const char* utf8Format, const char* pathBytes) = 0;
    // A fatal error is about to end the process; utf8Text is empty for a code
    // that has no text (show nothing then). Called after the clean-up, just
    // before the exit.
    virtual void TellFatal(const char* utf8Text) = 0;
};
