// The extraction driver: opens the archive, walks its headers, selects
// entries, makes folders and output files, runs each entry through the stored
// copy or a decoder and judges its checksum.
#include "installer/extract/driver.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "installer/decode/decode.h"
#include "installer/extract/archive.h"
#include "installer/extract/checksum.h"
#include "installer/extract/engine.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/fatal.h"
#include "installer/extract/masks.h"
#include "installer/extract/packed_io.h"
#include "installer/extract/volume.h"

EngineState Engine;
char CurrentOutputName[kMaxDestPath + 1];
uint8_t* UnpackWindow = nullptr;

bool OpenArchiveFile() {
    if (std::strlen(Engine.ArchiveName) > kMaxArchiveName) return false;
    Reader.ArchiveFile = OpenFileForReading(Engine.ArchiveName);
    return Reader.ArchiveFile != nullptr;
}

void CloseArchiveFile() {
    if (!Reader.ArchiveFile) return;
    FILE* f = Reader.ArchiveFile;
    Reader.ArchiveFile = nullptr;
    if (std::fclose(f) != 0) FatalExit(kFatalClose, kExitClose);
}

namespace {

void ShowMessage(const char* text) {
    if (Engine.Owner) Engine.Owner->ShowError(text);
}

void ReleaseWindow() {
    std::free(UnpackWindow);
    UnpackWindow = nullptr;
}

bool OnlyDotsAndSpaces(const std::string& component) {
    return !component.empty() && component.find_first_not_of(". ") == std::string::npos;
}

} // namespace

std::string RelativeEntryName(const char* name) {
    const char* p = name;
    if (p[0] && p[1] == ':') p += 2;
    if (p[0] == '.' && p[1] == '\\') p += 1;
    else if (p[0] == '.' && p[1] == '.' && p[2] == '\\') p += 2;
    if (p[0] == '\\') p += 1;

    std::string out;
    const char* start = p;
    for (;;) {
        const char* end = std::strchr(start, '\\');
        std::string component(start, end ? size_t(end - start) : std::strlen(start));
        if (!component.empty() && !OnlyDotsAndSpaces(component)) {
            if (!out.empty()) out += '\\';
            out += component;
        }
        if (!end) break;
        start = end + 1;
    }
    return out;
}

void DecodeEntry(uint8_t* window, bool solid, bool method20) {
    if (method20) DecodeMethod20(window, solid);
    else DecodeMethod15(window, solid);
}

void CopyStoredEntry() {
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kStoredCopyBufferSize));
    if (!buffer) FatalExit(kFatalNoMemory, kExitNoMemory);
    Engine.TempBuffer = buffer;
    for (;;) {
        int32_t n = ReadPackedBytes(buffer, int32_t(kStoredCopyBufferSize));
        if (n == 0) break;
        // Unsigned comparison: a negative remainder takes all n bytes.
        uint64_t m = uint64_t(n) < uint64_t(RemainingUnpackedSize) ? uint64_t(n)
                                                                   : uint64_t(RemainingUnpackedSize);
        WriteUnpackedBytes(buffer, int32_t(m));
        if (RemainingUnpackedSize >= 0) RemainingUnpackedSize -= int64_t(m);
    }
    std::free(buffer);
    Engine.TempBuffer = nullptr;
}

FILE* CreateOutputFile(const char* path) {
    FILE* f = OpenFileForWriting(path);
    if (f) return f;
    CreateParentFolders(path);
    return OpenFileForWriting(path);
}

MakeDirectoryResult MakeFolder(const char* path, uint32_t attributes) {
    MakeDirectoryResult r = MakeDirectory(path);
    if (r == kDirMade) SetFolderAttributes(path, attributes);
    return r;
}

void CreateParentFolders(const char* path) {
    std::string p(path);
    for (size_t i = 0; i < p.size(); i++)
        if ((p[i] == '\\' || p[i] == '/') && i > 0) MakeDirectory(p.substr(0, i).c_str());
}

void ExtractInit(ExtractHost* owner, int progressFlag) {
    Engine.Owner = owner;
    Engine.ProgressFlag = progressFlag;
    BuildCrcTable();
    CurrentOutputName[0] = '\0';
    Reader.ArchiveFile = nullptr;
    Engine.OutputFile = nullptr;
}

namespace {

// The state of one ExtractPackage call.
struct DriverRun {
    int ExtractedCount = 0;
    // Names already tried when a solid set was opened at a later volume, so
    // that the search for its first volume cannot go round in circles.
    std::set<std::string> RestartNames;
};

enum class EntryFate { Extract, SkipWrite, Skip };

// Opened at a later volume of a solid set: look for the set's first volume
// beside it, with the extension "rar", then "exe". False when none is left.
bool FindFirstVolume(DriverRun& run) {
    std::string closed = Engine.ArchiveName;
    const char* dot = std::strrchr(closed.c_str(), '.');
    bool isRar = dot && CompareNoCase(dot + 1, "rar") == 0;
    for (const char* ext : {"rar", "exe"}) {
        if (isRar && ext[0] == 'r') continue;
        std::string candidate = closed;
        ReplaceExtension(candidate, ext);
        if (candidate == closed || run.RestartNames.count(candidate)) continue;
        if (candidate.size() > kMaxArchiveName || !FileExists(candidate.c_str())) continue;
        run.RestartNames.insert(candidate);
        std::memcpy(Engine.ArchiveName, candidate.c_str(), candidate.size() + 1);
        return true;
    }
    return false;
}

void SeekNextBlock() { SeekFile(Reader.ArchiveFile, Reader.NextBlockPos); }

// A folder entry: made with its stored attributes, its missing parents first.
// A folder that cannot be made, or whose path is too long, is passed over
// without a message.
void MakeFolderEntry(const std::string& dest, bool destFits) {
    if (!destFits || Engine.VerifyOnly) return;
    if (MakeFolder(dest.c_str(), Reader.File.FileAttr) == kDirPathMissing) {
        CreateParentFolders(dest.c_str());
        MakeFolder(dest.c_str(), Reader.File.FileAttr);
    }
}

// Opens the entry's output file. A path over the limit is refused, never
// cut: a cut path names a different file.
bool OpenEntryOutput(const std::string& dest, bool destFits) {
    if (Engine.VerifyOnly) return true;
    if (destFits) Engine.OutputFile = CreateOutputFile(dest.c_str());
    return Engine.OutputFile != nullptr;
}

// Prepares the per-entry state, runs the stored copy or the decoder, and for
// an extracted entry judges the checksum and closes (or deletes) the file.
// Returns the all-named-masks-done answer for an extracted entry.
bool UnpackEntry(const std::string& dest, bool toExtract, bool skipWrite, int decodedCount) {
    if (toExtract && Engine.OutputFile && IsCharacterDevice(Engine.OutputFile))
        FatalExit(kFatalWrite, kExitWrite);
    if (Engine.Owner) Engine.Owner->SetProgressText(kMsgCopying, dest.c_str());
    if (toExtract && !Engine.VerifyOnly) std::memcpy(CurrentOutputName, dest.c_str(), dest.size() + 1);
    else CurrentOutputName[0] = '\0';
    Engine.BytesWritten = 0;
    Engine.RunningChecksum = Reader.Format == kFormatOld ? 0 : 0xFFFFFFFFu;
    Engine.PackedLeft = Reader.File.PackSize;
    RemainingUnpackedSize = Reader.File.UnpSize;
    SkipWrite = skipWrite;

    if (Reader.File.Method == kMethodStored) CopyStoredEntry();
    else if (Reader.File.UnpVer > 15)
        DecodeEntry(UnpackWindow, (Reader.File.Flags & kEntrySolid) != 0, true);
    else DecodeEntry(UnpackWindow, decodedCount > 1 && Reader.Solid, false);

    bool stop = toExtract && AllNamedMasksDone();
    if (Reader.ArchiveFile) SeekNextBlock();

    if (toExtract) {
        bool match = Reader.Format == kFormatOld ? Engine.RunningChecksum == Reader.File.FileCrc
                                                 : Engine.RunningChecksum == ~Reader.File.FileCrc;
        if (!match) ShowMessage(kMsgCrcError);
        if (FILE* f = Engine.OutputFile) {
            Engine.OutputFile = nullptr;
            if (std::fclose(f) != 0) FatalExit(kFatalClose, kExitClose);
            if (!match) RemoveFile(CurrentOutputName);
        }
    }
    CurrentOutputName[0] = '\0';
    SkipWrite = false;
    return stop;
}

// One opening of an archive: from opening the file to its end. Returns true
// to restart with Engine.ArchiveName (a solid set's first volume).
bool ProcessArchive(DriverRun& run) {
    MaskList.UsedCount = 0;
    bool stop = false;
    int decodedCount = 0;
    bool firstEntry = true;

    if (!OpenArchiveFile()) return false;
    if (!LocateArchive()) {
        ShowMessage(kMsgBadFormat);
        CloseArchiveFile();
        return false;
    }
    UnpackWindow = static_cast<uint8_t*>(std::calloc(kUnpackWindowSize, 1));
    if (!UnpackWindow) FatalExit(kFatalNoMemory, kExitNoMemory);
    SkipInFile(Reader.ArchiveFile, int64_t(Reader.Archive.HeadSize) - Reader.ConsumedHeaderBytes);
    Engine.ContinuesInNext = false;

    for (;;) {
        int n = NextBlock(true);
        if (n == 0 && !Engine.ContinuesInNext) break;
        if (Reader.Block.HeadType == kBlockSub) {
            SeekNextBlock();
            continue;
        }
        if (stop) break;

        std::string relative = RelativeEntryName(Reader.Name);
        std::memcpy(Reader.Name, relative.c_str(), relative.size() + 1);

        if ((Reader.File.Flags & kEntryFromPrevious) && Reader.Solid && firstEntry) {
            CloseArchiveFile();
            if (FindFirstVolume(run)) {
                ReleaseWindow();
                return true;
            }
            FatalExit(kFatalWrongVolume, kExitWrongVolume);
        }
        firstEntry = false;

        if (Engine.ContinuesInNext && n == 0) {
            if (!ContinueInNextVolume()) {
                CloseArchiveFile();
                ReleaseWindow();
                return false;
            }
        }
        Engine.ContinuesInNext = (Reader.File.Flags & kEntryToNext) != 0;
        SeekFile(Reader.ArchiveFile, PackedDataStart());

        EntryFate fate = EntryFate::Extract;
        if (!EntrySelected(Reader.Name) || (Reader.File.Flags & kEntryFromPrevious))
            fate = Reader.Solid ? EntryFate::SkipWrite : EntryFate::Skip;

        bool skipped = false;
        if (fate == EntryFate::Skip) {
            skipped = true;
        } else {
            std::string dest = std::string(Engine.DestFolder) + Reader.Name;
            bool destFits = dest.size() <= kMaxDestPath;
            bool toExtract = fate == EntryFate::Extract;

            if (Reader.File.UnpVer < kMinUnpackVersion || Reader.File.UnpVer > kMaxUnpackVersion) {
                ShowMessage(kMsgBadFormat);
                toExtract = false;
            }
            if (Reader.File.FileAttr & kAttrVolumeLabel) {
                SeekNextBlock();
                continue;
            }
            if (Reader.File.FileAttr & kAttrDirectory) {
                if (fate != EntryFate::SkipWrite) {
                    run.ExtractedCount++;
                    MakeFolderEntry(dest, destFits);
                }
                SeekNextBlock();
                continue;
            }

            if (toExtract && !OpenEntryOutput(dest, destFits)) {
                ShowMessage(kMsgCannotCreate);
                toExtract = false;
                stop = AllNamedMasksDone();
            }
            bool skipWrite = !toExtract && Reader.Solid;
            if (!toExtract && !skipWrite) {
                skipped = true;
            } else {
                if (toExtract) run.ExtractedCount++;
                decodedCount++;
                if (UnpackEntry(dest, toExtract, skipWrite, decodedCount)) stop = true;
            }
        }

        // After the entry.
        if (!Reader.ArchiveFile) {
            ReleaseWindow();
            return false;
        }
        if (skipped && !Reader.Solid) SeekNextBlock();
        if (stop) break;
    }
    ReleaseWindow();
    CloseArchiveFile();
    return false;
}

} // namespace

void ExtractPackage(const char* archiveName, const char* destFolder, const char* mask) {
    std::strncpy(Engine.ArchiveName, archiveName, sizeof Engine.ArchiveName - 1);
    Engine.ArchiveName[sizeof Engine.ArchiveName - 1] = '\0';
    std::strncpy(Engine.DestFolder, destFolder, sizeof Engine.DestFolder - 1);
    Engine.DestFolder[sizeof Engine.DestFolder - 1] = '\0';
    MaskListAdd(mask);

    // A name without an extension that does not exist as given gets ".rar".
    if (!std::strchr(NameStart(Engine.ArchiveName), '.') && !FileExists(Engine.ArchiveName) &&
        std::strlen(Engine.ArchiveName) + 4 < sizeof Engine.ArchiveName)
        std::strcat(Engine.ArchiveName, ".rar");

    int drive = PathDrive(Engine.ArchiveName);
    Engine.ArchiveDrive = drive >= 0 ? drive : CurrentDrive();

    NameListAdd(ArchiveList, Engine.ArchiveName, sizeof Engine.ArchiveName - 1);
    DriverRun run;
    NameListRewind(ArchiveList);
    while (NameListNext(ArchiveList, Engine.ArchiveName, sizeof Engine.ArchiveName)) {
        while (ProcessArchive(run)) {
        }
    }
    NameListRelease(ArchiveList);

    if (run.ExtractedCount == 0) ShowMessage(kMsgNothingInstalled);
}

void ExtractVerifyOnly(bool on) { Engine.VerifyOnly = on; }

void ExtractRelease(int flags) {
    if (flags & kReleaseFiles) {
        if (Reader.ArchiveFile) std::fclose(Reader.ArchiveFile);
        Reader.ArchiveFile = nullptr;
        if (Engine.OutputFile) std::fclose(Engine.OutputFile);
        Engine.OutputFile = nullptr;
        if (CurrentOutputName[0]) RemoveFile(CurrentOutputName);
        CurrentOutputName[0] = '\0';
    }
    if (flags & kReleaseBuffers) {
        ReleaseWindow();
        std::free(Engine.TempBuffer);
        Engine.TempBuffer = nullptr;
        MaskListRelease();
        NameListRelease(ArchiveList);
    }
}
