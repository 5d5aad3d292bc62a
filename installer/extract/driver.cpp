// The extraction driver: opens the archive, walks its headers, selects
// entries, has their folders and output files made (destination.h), runs each
// entry through the stored copy or a decoder and judges its checksum.
#include "installer/extract/driver.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "installer/decode/decode.h"
#include "installer/extract/archive.h"
#include "installer/extract/destination.h"
#include "installer/extract/engine.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/fatal.h"
#include "installer/extract/names.h"
#include "installer/extract/packed_io.h"
#include "installer/extract/volume.h"
#include "installer/format/checksum.h"

namespace {

void ShowMessage(const char* text) {
    if (Engine.Owner) Engine.Owner->ShowError(text);
}

void ReleaseWindow() {
    std::free(UnpackWindow);
    UnpackWindow = nullptr;
}

} // namespace

void DecodeEntry(uint8_t* window, bool solid, bool method20) {
    if (method20)
        DecodeMethod20(window, solid);
    else
        DecodeMethod15(window, solid);
}

void CopyStoredEntry() {
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kStoredCopyBufferSize));
    if (!buffer) FatalExit(kFatalNoMemory, kExitNoMemory);
    Engine.TempBuffer = buffer;
    for (;;) {
        // A held entry's bytes are read where they are held, saving a copy.
        uint8_t* held = HeldOutputSpace(kStoredCopyBufferSize);
        uint8_t* into = held ? held : buffer;
        int32_t n = ReadPackedBytes(into, int32_t(kStoredCopyBufferSize));
        if (n == 0) break;
        // Unsigned comparison: a negative remainder takes all n bytes.
        uint64_t m = uint64_t(n) < uint64_t(RemainingUnpackedSize)
                         ? uint64_t(n)
                         : uint64_t(RemainingUnpackedSize);
        WriteUnpackedBytes(into, int32_t(m));
        if (RemainingUnpackedSize >= 0) RemainingUnpackedSize -= int64_t(m);
    }
    std::free(buffer);
    Engine.TempBuffer = nullptr;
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

// The state of one archive opening.
struct Opening {
    bool Stop = false;    // every mask named an exact entry, and all were met
    int DecodedCount = 0; // entries run through the stored copy or a decoder
    bool FirstEntry = true;
};

// Where the header loop goes after a block.
enum class Next {
    Block,   // on to the next block
    End,     // the archive ends: the window is released and the file closed
    Restart, // the file is closed; open Engine.ArchiveName (a first volume)
    Abandon, // the next volume failed, the file is closed: release the window
};

enum class EntryFate { Extract, SkipWrite, Skip };

// How one file header ended.
enum class EntryEnd {
    Unpacked, // run through the stored copy or a decoder
    Skipped,  // neither extracted nor decoded
    Passed,   // a volume label or a folder entry, the file at the next block
};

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

// The first entry of this opening continues one from an earlier volume of a
// solid set, so the stream cannot start here: restart at the set's first
// volume, or end with the fatal error when there is none.
Next RestartAtFirstVolume(DriverRun& run) {
    CloseArchiveFile();
    if (FindFirstVolume(run)) return Next::Restart;
    FatalExit(kFatalWrongVolume, kExitWrongVolume);
}

void SeekNextBlock() { SeekFile(Reader.ArchiveFile, Reader.NextBlockPos); }

// The per-entry state that the stored copy and the decoders work on.
void PrepareEntry(const std::string& dest, bool toExtract, bool skipWrite) {
    if (Engine.Owner) Engine.Owner->SetProgressText(kMsgCopying, dest.c_str());
    // An extracted entry's temporary file is named there already.
    if (!toExtract || Engine.VerifyOnly) CurrentOutputName[0] = '\0';
    Engine.BytesWritten = 0;
    Engine.RunningChecksum = Reader.Format == kFormatOld ? 0 : 0xFFFFFFFFu;
    Engine.PackedLeft = Reader.File.PackSize;
    RemainingUnpackedSize = Reader.File.UnpSize;
    SkipWrite = skipWrite;
}

// Runs the stored copy or the entry's decoder. True when the decoder read
// past the entry's packed data: it decoded something else than the entry,
// which is damaged then, whatever the checksum says.
bool RunEntry(int decodedCount) {
    if (Reader.File.Method == kMethodStored) {
        CopyStoredEntry();
        return false;
    }
    if (Reader.File.UnpVer > kUnpackVersion15)
        DecodeEntry(UnpackWindow, (Reader.File.Flags & kEntrySolid) != 0, true);
    else
        DecodeEntry(UnpackWindow, decodedCount > 1 && Reader.Solid, false);
    return DecodeReadPastInput();
}

// Judges an extracted entry by its checksum and keeps or deletes its file.
void JudgeEntry(const std::string& dest, bool readPast) {
    bool match = Reader.Format == kFormatOld ? Engine.RunningChecksum == Reader.File.FileCrc
                                             : Engine.RunningChecksum == ~Reader.File.FileCrc;
    bool verified = match && !readPast;
    if (!verified) ShowMessage(kMsgCrcError);
    if (!FinishEntryOutput(dest, verified)) ShowMessage(kMsgCannotCreate);
}

// Prepares, unpacks and (when extracted) judges one entry. Returns the
// all-named-masks-done answer for an extracted entry.
bool UnpackEntry(const std::string& dest, bool toExtract, bool skipWrite, int decodedCount) {
    PrepareEntry(dest, toExtract, skipWrite);
    bool readPast = RunEntry(decodedCount);
    bool stop = toExtract && AllNamedMasksDone();
    if (Reader.ArchiveFile) SeekNextBlock();
    if (toExtract) JudgeEntry(dest, readPast);
    CurrentOutputName[0] = '\0';
    SkipWrite = false;
    return stop;
}

// Opens Engine.ArchiveName, finds the archive in it, allocates the window and
// moves to the first block. False when there is nothing to walk.
bool BeginArchive() {
    if (!OpenArchiveFile()) return false;
    if (!LocateArchive()) {
        ShowMessage(kMsgBadFormat);
        CloseArchiveFile();
        return false;
    }
    UnpackWindow = static_cast<uint8_t*>(std::calloc(kWindowSize, 1));
    if (!UnpackWindow) FatalExit(kFatalNoMemory, kExitNoMemory);
    SkipInFile(Reader.ArchiveFile, int64_t(Reader.Archive.HeadSize) - Reader.ConsumedHeaderBytes);
    Engine.ContinuesInNext = false;
    return true;
}

// Selected entries are extracted; the others, and an entry's part continued
// from a volume before this opening, are skipped, or in a solid archive
// decoded without being written to keep the stream in step.
EntryFate ChooseFate() {
    if (EntrySelected(Reader.Name) && !(Reader.File.Flags & kEntryFromPrevious))
        return EntryFate::Extract;
    return Reader.Solid ? EntryFate::SkipWrite : EntryFate::Skip;
}

// A volume label is passed over. A folder entry is made, unless it is only
// decoded for a solid stream (a folder has nothing to decode).
void PassLabelOrFolder(DriverRun& run, EntryFate fate, const std::string& dest, bool destFits) {
    if (!(Reader.File.FileAttr & kAttrVolumeLabel) && fate != EntryFate::SkipWrite) {
        run.ExtractedCount++;
        MakeFolderEntry(dest, destFits, Reader.File.FileAttr);
    }
    SeekNextBlock();
}

// The current file header: its folder or output file, and its unpacking.
EntryEnd HandleEntry(DriverRun& run, Opening& opening) {
    EntryFate fate = ChooseFate();
    if (fate == EntryFate::Skip) return EntryEnd::Skipped;
    std::string dest = std::string(Engine.DestFolder) + Reader.Name;
    bool destFits = dest.size() <= kMaxDestPath;
    bool toExtract = fate == EntryFate::Extract;

    if (Reader.File.UnpVer < kMinUnpackVersion || Reader.File.UnpVer > kMaxUnpackVersion) {
        ShowMessage(kMsgBadFormat);
        toExtract = false;
    }
    if (Reader.File.FileAttr & (kAttrVolumeLabel | kAttrDirectory)) {
        PassLabelOrFolder(run, fate, dest, destFits);
        return EntryEnd::Passed;
    }
    if (toExtract && !OpenEntryOutput(dest, destFits, Reader.File.UnpSize)) {
        ShowMessage(kMsgCannotCreate);
        toExtract = false;
        opening.Stop = AllNamedMasksDone();
    }
    bool skipWrite = !toExtract && Reader.Solid;
    if (!toExtract && !skipWrite) return EntryEnd::Skipped;
    if (toExtract) run.ExtractedCount++;
    opening.DecodedCount++;
    if (UnpackEntry(dest, toExtract, skipWrite, opening.DecodedCount)) opening.Stop = true;
    return EntryEnd::Unpacked;
}

// One step of the header loop: the next block, and the entry it holds.
Next ProcessBlock(DriverRun& run, Opening& opening) {
    int n = NextBlock(true);
    // The file ends inside a header: the archive is cut, not at its end.
    if (n == 0 && Reader.CutHeader) {
        ShowMessage(kMsgBadFormat);
        return Next::End;
    }
    if (n == 0 && !Engine.ContinuesInNext) return Next::End;
    if (Reader.Block.HeadType == kBlockSub) {
        SeekNextBlock();
        return Next::Block;
    }
    if (opening.Stop) return Next::End;

    std::string relative = RelativeEntryName(Reader.Name);
    std::memcpy(Reader.Name, relative.c_str(), relative.size() + 1);
    if ((Reader.File.Flags & kEntryFromPrevious) && Reader.Solid && opening.FirstEntry)
        return RestartAtFirstVolume(run);
    opening.FirstEntry = false;

    // This volume has ended while its last entry goes on in the next one.
    if (Engine.ContinuesInNext && n == 0 && !ContinueInNextVolume()) {
        if (Reader.CutHeader) ShowMessage(kMsgBadFormat);
        CloseArchiveFile();
        return Next::Abandon;
    }
    Engine.ContinuesInNext = (Reader.File.Flags & kEntryToNext) != 0;
    SeekFile(Reader.ArchiveFile, PackedDataStart());

    EntryEnd end = HandleEntry(run, opening);
    if (end == EntryEnd::Passed) return Next::Block;
    // The next volume failed to open during the entry, perhaps because it is
    // cut inside a header.
    if (!Reader.ArchiveFile) {
        if (Reader.CutHeader) ShowMessage(kMsgBadFormat);
        return Next::Abandon;
    }
    if (end == EntryEnd::Skipped && !Reader.Solid) SeekNextBlock();
    return opening.Stop ? Next::End : Next::Block;
}

// One opening of an archive: from opening the file to its end. Returns true
// to restart with Engine.ArchiveName (a solid set's first volume).
bool ProcessArchive(DriverRun& run) {
    MaskList.UsedCount = 0;
    if (!BeginArchive()) return false;
    Opening opening;
    Next next = Next::Block;
    while (next == Next::Block) next = ProcessBlock(run, opening);
    ReleaseWindow();
    if (next == Next::End) CloseArchiveFile();
    return next == Next::Restart;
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
        while (ProcessArchive(run)) {}
    }
    NameListRelease(ArchiveList);
    CloseOpenFolders();

    if (run.ExtractedCount == 0) ShowMessage(kMsgNothingInstalled);
}

void ExtractVerifyOnly(bool on) { Engine.VerifyOnly = on; }

void ExtractRelease(int flags) {
    if (flags & kReleaseFiles) {
        if (Reader.ArchiveFile) std::fclose(Reader.ArchiveFile);
        Reader.ArchiveFile = nullptr;
        if (Engine.OutputFile) std::fclose(Engine.OutputFile);
        Engine.OutputFile = nullptr;
        Engine.Holding = Engine.OutputLost = false;
        if (CurrentOutputName[0]) RemoveFile(CurrentOutputName);
        CurrentOutputName[0] = '\0';
        CloseOpenFolders();
    }
    if (flags & kReleaseBuffers) {
        ReleaseWindow();
        std::free(Engine.TempBuffer);
        Engine.TempBuffer = nullptr;
        std::free(Engine.HeldOutput);
        Engine.HeldOutput = nullptr;
        Engine.Holding = false;
        MaskListRelease();
        NameListRelease(ArchiveList);
    }
}
