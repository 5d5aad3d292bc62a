#include "installer/extract/volume.h"

#include <cstring>
#include <string>

#include "installer/extract/archive.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/file_system.h"
#include "installer/extract/names.h"

namespace {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsExtension(const std::string& ext, const char* what) {
    return CompareNoCase(ext.c_str(), what) == 0;
}

// Numeric tail: the nearest digit left of the dot counts up, carrying leftwards;
// a carry out of the leading digit inserts a '1'.
bool IncrementNumericTail(std::string& name, size_t dot) {
    size_t i = dot;
    while (i > 0 && !IsDigit(name[i - 1])) i--;
    if (i == 0) return false;
    size_t pos = i - 1;
    for (;;) {
        if (name[pos] != '9') {
            name[pos]++;
            return true;
        }
        name[pos] = '0';
        if (pos == 0 || !IsDigit(name[pos - 1])) {
            name.insert(pos, 1, '1');
            return true;
        }
        pos--;
    }
}

// Extension counter: "pkg" -> "p00" -> "p01" ... ; "r99" -> "s00"; "999" -> "A00".
void IncrementExtension(std::string& name, size_t dot) {
    size_t e = dot + 1;
    if (name.size() >= e + 3 && IsDigit(name[e + 1]) && IsDigit(name[e + 2])) {
        for (size_t k = e + 2;; k--) {
            if (name[k] != '9') {
                name[k]++;
                return;
            }
            if (k == e) {
                name[k] = 'A';
                return;
            }
            name[k] = '0';
        }
    }
    name.erase(e + 1);
    name += "00";
}

} // namespace

bool NextVolumeNameOf(std::string& name, bool numericTail) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        dot = name.size();
        name += ".rar";
    } else {
        std::string ext = name.substr(dot + 1);
        if (ext.empty() || IsExtension(ext, "exe") || IsExtension(ext, "sfx")) {
            name.erase(dot + 1);
            name += "rar";
        }
    }
    if (numericTail) return IncrementNumericTail(name, dot);
    IncrementExtension(name, dot);
    return true;
}

bool MakeNextVolumeName(bool numericTail) {
    std::string name = Engine.ArchiveName;
    if (!NextVolumeNameOf(name, numericTail)) return false;
    if (name.size() >= sizeof Engine.ArchiveName) return false;
    std::memcpy(Engine.ArchiveName, name.c_str(), name.size() + 1);
    return true;
}

bool IsRemovableDrive(int drive) {
    return Engine.Owner && Engine.Owner->IsRemovableDrive(drive);
}

bool ContinueInNextVolume() {
    bool numericTail = Reader.Format == kFormatNew && (Reader.Archive.Flags & kArchiveNumberedVolumes);
    CloseArchiveFile();
    // Set again below when the next volume turns out to be cut.
    Reader.CutHeader = false;
    if (!MakeNextVolumeName(numericTail)) return false;

    while (!OpenArchiveFile()) {
        if (!IsRemovableDrive(Engine.ArchiveDrive)) return false;
        if (!Engine.Owner->AskForNextVolume(kMsgInsertVolume, Engine.ArchiveName)) return false;
    }
    if (!LocateArchive()) {
        CloseArchiveFile();
        return false;
    }
    SkipInFile(Reader.ArchiveFile, int64_t(Reader.Archive.HeadSize) - Reader.ConsumedHeaderBytes);
    // The first file header of the volume continues the current entry.
    if (NextBlock(false) == 0) {
        CloseArchiveFile();
        return false;
    }
    Engine.ContinuesInNext = (Reader.File.Flags & kEntryToNext) != 0;
    SeekFile(Reader.ArchiveFile, PackedDataStart());
    Engine.PackedLeft = Reader.File.PackSize;
    return true;
}
