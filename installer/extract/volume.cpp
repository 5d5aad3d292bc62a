/*
 * Carries an entry that is split across volumes from one archive file to the next. It derives the
 * next name, opens that file, prompting on removable drives, and reloads the reader and the packed
 * byte count from its headers.
 */
#include "installer/extract/volume.h"

#include <cstring>
#include <string>

#include "installer/extract/archive.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/file_system.h"
#include "installer/extract/names.h"
#include "installer/format/volume_name.h"

bool MakeNextVolumeName(bool numericTail) {
    std::string name = Engine.ArchiveName;
    if (!NextVolumeName(name, numericTail)) return false;
    // Leaves room for the terminator; on failure ArchiveName keeps the current volume's name.
    if (name.size() >= sizeof Engine.ArchiveName) return false;
    std::memcpy(Engine.ArchiveName, name.c_str(), name.size() + 1);
    return true;
}

bool IsRemovableDrive(int drive) { return Engine.Owner && Engine.Owner->IsRemovableDrive(drive); }

bool ContinueInNextVolume() {
    // Taken before LocateArchive reads the next volume's header, since the volume being left
    // decides the naming.
    bool numericTail =
        Reader.Format == kFormatNew && (Reader.Archive.Flags & kArchiveNumberedVolumes);
    CloseArchiveFile();
    // Set again below when the next volume turns out to be cut.
    Reader.CutHeader = false;
    if (!MakeNextVolumeName(numericTail)) return false;

    while (!OpenArchiveFile()) {
        if (!IsRemovableDrive(Engine.ArchiveDrive)) return false;
        // Owner is not null here: IsRemovableDrive returns false without one.
        if (!Engine.Owner->AskForNextVolume(kMsgInsertVolume, Engine.ArchiveName)) return false;
    }
    if (!LocateArchive()) {
        CloseArchiveFile();
        return false;
    }
    // Skips the unread rest of the archive header: HeadSize 20 with 7 bytes consumed moves on 13.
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
