// An extraction host that records what the user would see: every message,
// progress text (with its path filled in), progress position and fatal text.
// It can play a removable drive whose user retries a missing volume a given
// number of times.
#pragma once

#include <string>
#include <vector>

#include "installer/extract/host.h"

class RecordingHost : public ExtractHost {
public:
    std::vector<std::string> Messages, Texts, Fatal;
    std::vector<int> Percents;
    bool Removable = false;
    int VolumeRequests = 0;
    int RetriesAllowed = 0;

    void ShowError(const char* t) override { Messages.push_back(t); }
    void SetProgressText(const char* f, const char* p) override {
        std::string s(f);
        s.replace(s.find("%s"), 2, p);
        Texts.push_back(s);
    }
    void SetProgressBar(int percent) override { Percents.push_back(percent); }
    bool IsRemovableDrive(int) override { return Removable; }
    bool AskForNextVolume(const char*, const char*) override {
        return ++VolumeRequests <= RetriesAllowed;
    }
    void TellFatal(const char* t) override { Fatal.push_back(t); }
};
