// Which shortcut files to make, and the paths they are made from.
#pragma once

#include <string>
#include <vector>

#include "installer/shell/install_state.h"

// Each path fits a buffer of kPathCapacity characters with its terminator. A
// composition that would not fit fails: the path is never cut, since a cut
// path would name some other file.
bool ComposeGroupFolder(const char* programsFolder, const char* startMenuFolder, std::string* out);
bool ComposeTarget(const char* installPath, const char* file, std::string* out);
bool ComposeLinkFile(const char* folder, const char* name, std::string* out);
// The target up to, not including, its last backslash.
std::string WorkingFolderOf(const std::string& target);

struct ShellLinkJob {
    std::string target;
    std::string linkFile;
    std::string workingFolder;
};

struct ShortcutPlan {
    bool makeGroupFolder = false;
    std::string groupFolder;
    std::vector<ShellLinkJob> links; // in the order they are made
};

// The folder and links that CreateShortcuts makes for `state`. A special
// folder that could not be found is passed as nullptr; its links are left
// out, like every link whose paths would be too long.
ShortcutPlan PlanShortcuts(const InstallState& state, const char* desktopFolder,
                           const char* programsFolder);
