// The extraction driver: opens the archive, walks its headers, selects
// entries, makes folders and output files, runs each entry through the stored
// copy or a decoder and judges its checksum.
#include "installer/extract/driver.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "installer/decode/decode.h"
#include "installer/extract/archive.h"
#include "installer/extract/checksum.h"
#include "installer/extract/engine.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/fatal.h"
#include "installer/extract/names.h"
#include "installer/extract/packed_io.h"
#include "installer/extract/volume.h"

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

namespace {

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// How many leading bytes of `path` are the destination folder: the part that
// is the user's choice, where a link is followed.
size_t TrustedLength(const char* path) {
    size_t n = std::strlen(Engine.DestFolder);
    return std::strncmp(path, Engine.DestFolder, n) == 0 ? n : 0;
}

// A temporary name beside `path`, in its folder: "~" and six letters or
// digits, then ".tmp". Names vary from call to call and from run to run; the
// exclusive create tells whether one is free.
std::string TemporaryNameBeside(const char* path) {
    static uint32_t state = 0;
    if (state == 0) {
        auto seed = uintptr_t(&state) ^ uintptr_t(std::time(nullptr)) ^ uintptr_t(std::clock());
        state = uint32_t(seed ^ (uint64_t(seed) >> 32)) | 1u;
    }
    std::string name(path, size_t(NameStart(path) - path));
    name += '~';
    for (int i = 0; i < 6; i++) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        name += "0123456789abcdefghijklmnopqrstuvwxyz"[state % 36];
    }
    return name + ".tmp";
}

// Creates the temporary file that is to replace `path`, recording its name in
// CurrentOutputName. Null when the folder is missing or refuses it.
FILE* CreateTemporaryBeside(const char* path, CreateFileResult* result) {
    for (int attempt = 0; attempt < 64; attempt++) {
        std::string name = TemporaryNameBeside(path);
        if (name.size() >= sizeof CurrentOutputName) break;
        FILE* f = nullptr;
        *result = CreateNewFile(name.c_str(), TrustedLength(path), &f);
        if (*result == kFileExists) continue;
        if (*result == kFileCreated) std::memcpy(CurrentOutputName, name.c_str(), name.size() + 1);
        return f;
    }
    *result = kFileFailed;
    return nullptr;
}

} // namespace

bool PathHasLink(const char* path, size_t from) {
    std::string p(path);
    for (size_t i = from + 1; i <= p.size(); i++)
        if ((i == p.size() || IsSeparator(p[i])) && !IsSeparator(p[i - 1]) &&
            IsLink(p.substr(0, i).c_str()))
            return true;
    return false;
}

FILE* CreateOutputFile(const char* path) {
    CreateFileResult result;
    FILE* f = CreateTemporaryBeside(path, &result);
    if (f || result != kFilePathMissing) return f;
    CreateParentFolders(path);
    // A folder made in between may not be a link either.
    if (PathHasLink(path, TrustedLength(path))) return nullptr;
    return CreateTemporaryBeside(path, &result);
}

MakeDirectoryResult MakeFolder(const char* path, uint32_t attributes) {
    MakeDirectoryResult r = MakeDirectory(path);
    if (r == kDirMade) SetFolderAttributes(path, attributes);
    return r;
}

void CreateParentFolders(const char* path) {
    std::string p(path);
    size_t trusted = TrustedLength(path);
    for (size_t i = 0; i < p.size(); i++) {
        if (!IsSeparator(p[i]) || i == 0) continue;
        std::string folder = p.substr(0, i);
        // Below the destination folder, nothing is made through a link.
        if (i > trusted && IsLink(folder.c_str())) return;
        MakeDirectory(folder.c_str());
    }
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
// A folder that cannot be made, whose path is too long, or that is a link or
// lies below one, is passed over without a message.
void MakeFolderEntry(const std::string& dest, bool destFits) {
    if (!destFits || Engine.VerifyOnly) return;
    if (PathHasLink(dest.c_str(), TrustedLength(dest.c_str()))) return;
    if (MakeFolder(dest.c_str(), Reader.File.FileAttr) == kDirPathMissing) {
        CreateParentFolders(dest.c_str());
        MakeFolder(dest.c_str(), Reader.File.FileAttr);
    }
}

// Opens the entry's output file: a temporary file beside the destination
// path, renamed over it once the entry is verified. Refused, before anything
// is decoded: a path over the limit (a cut path names a different file), a
// path through a link or naming one, and an old file that cannot be replaced.
// A character device is the fatal write error, as writing to it would be.
bool OpenEntryOutput(const std::string& dest, bool destFits) {
    if (Engine.VerifyOnly) return true;
    if (!destFits || PathHasLink(dest.c_str(), TrustedLength(dest.c_str()))) return false;
    switch (ExistingFileAt(dest.c_str())) {
    case kNotReplaceable: return false;
    case kCharacterDevice: FatalExit(kFatalWrite, kExitWrite);
    default: break;
    }
    Engine.OutputFile = CreateOutputFile(dest.c_str());
    return Engine.OutputFile != nullptr;
}

// Closes the output file of an extracted entry; a verified one replaces the
// file at `dest`, a damaged one is deleted. Until then CurrentOutputName names
// the temporary file, so a fatal error deletes it and the old file stays.
void FinishEntryOutput(const std::string& dest, bool verified) {
    FILE* f = Engine.OutputFile;
    if (!f) return;
    Engine.OutputFile = nullptr;
    if (std::fclose(f) != 0) FatalExit(kFatalClose, kExitClose);
    if (verified && RenameOverFile(CurrentOutputName, dest.c_str(), TrustedLength(dest.c_str()))) return;
    RemoveFile(CurrentOutputName);
    // Checked before decoding; this is an old file that changed meanwhile.
    if (verified) ShowMessage(kMsgCannotCreate);
}

// Prepares the per-entry state, runs the stored copy or the decoder, and for
// an extracted entry judges the checksum and closes (or deletes) the file.
// Returns the all-named-masks-done answer for an extracted entry.
bool UnpackEntry(const std::string& dest, bool toExtract, bool skipWrite, int decodedCount) {
    if (Engine.Owner) Engine.Owner->SetProgressText(kMsgCopying, dest.c_str());
    // An extracted entry's temporary file is named there already.
    if (!toExtract || Engine.VerifyOnly) CurrentOutputName[0] = '\0';
    Engine.BytesWritten = 0;
    Engine.RunningChecksum = Reader.Format == kFormatOld ? 0 : 0xFFFFFFFFu;
    Engine.PackedLeft = Reader.File.PackSize;
    RemainingUnpackedSize = Reader.File.UnpSize;
    SkipWrite = skipWrite;

    // A decoder that read past the entry's packed data decoded something
    // else than the entry: damaged, whatever the checksum says.
    bool readPast = false;
    if (Reader.File.Method == kMethodStored) {
        CopyStoredEntry();
    } else {
        if (Reader.File.UnpVer > 15)
            DecodeEntry(UnpackWindow, (Reader.File.Flags & kEntrySolid) != 0, true);
        else DecodeEntry(UnpackWindow, decodedCount > 1 && Reader.Solid, false);
        readPast = DecodeReadPastInput();
    }

    bool stop = toExtract && AllNamedMasksDone();
    if (Reader.ArchiveFile) SeekNextBlock();

    if (toExtract) {
        bool match = Reader.Format == kFormatOld ? Engine.RunningChecksum == Reader.File.FileCrc
                                                 : Engine.RunningChecksum == ~Reader.File.FileCrc;
        bool verified = match && !readPast;
        if (!verified) ShowMessage(kMsgCrcError);
        FinishEntryOutput(dest, verified);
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
        // The file ends inside a header: the archive is cut, not at its end.
        if (n == 0 && Reader.CutHeader) {
            ShowMessage(kMsgBadFormat);
            break;
        }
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
                if (Reader.CutHeader) ShowMessage(kMsgBadFormat);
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

        // After the entry. The next volume failed to open, perhaps because it
        // is cut inside a header.
        if (!Reader.ArchiveFile) {
            if (Reader.CutHeader) ShowMessage(kMsgBadFormat);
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
