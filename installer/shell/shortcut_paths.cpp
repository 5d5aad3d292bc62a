/*
 * Joins folder and file names into Windows paths and turns the install state into an ordered list
 * of links to make. Nothing here touches the disk. The composers write their output even when they
 * report failure, so a caller has to test the result before using the string.
 */
#include "installer/shell/shortcut_paths.h"

namespace {

bool Fits(const std::string& path) { return path.size() < kPathCapacity; }

} // namespace

bool ComposeGroupFolder(const char* programsFolder, const char* startMenuFolder, std::string* out) {
    *out = std::string(programsFolder) + "\\" + startMenuFolder;
    return Fits(*out);
}

bool ComposeTarget(const char* installPath, const char* file, std::string* out) {
    *out = std::string(installPath) + file;
    return Fits(*out);
}

bool ComposeLinkFile(const char* folder, const char* name, std::string* out) {
    *out = std::string(folder) + "\\" + name + ".lnk";
    return Fits(*out);
}

std::string WorkingFolderOf(const std::string& target) {
    size_t at = target.rfind('\\');
    return at == std::string::npos ? std::string() : target.substr(0, at);
}

ShortcutPlan PlanShortcuts(const InstallState& s, const char* desktopFolder,
                           const char* programsFolder) {
    ShortcutPlan plan;
    bool startMenu = false;
    if (s.CreateStartMenu && programsFolder &&
        ComposeGroupFolder(programsFolder, s.StartMenuFolder, &plan.groupFolder)) {
        plan.makeGroupFolder = true;
        startMenu = true;
    }
    for (int i = 0; i < s.ShortcutCount && i < kMaxShortcuts; ++i) {
        const ShortcutEntry& e = s.Shortcuts[i];
        ShellLinkJob job;
        if (!ComposeTarget(s.InstallPath, e.File, &job.target)) continue;
        job.workingFolder = WorkingFolderOf(job.target);
        // One job serves both links: push_back stores a copy, so the desktop branch can overwrite
        // linkFile.
        if (startMenu && ComposeLinkFile(plan.groupFolder.c_str(), e.Name, &job.linkFile))
            plan.links.push_back(job);
        if (e.Flag != 0 && s.CreateDesktopLinks && desktopFolder &&
            ComposeLinkFile(desktopFolder, e.Name, &job.linkFile))
            plan.links.push_back(job);
    }
    return plan;
}
