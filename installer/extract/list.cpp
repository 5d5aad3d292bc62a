// The listing: every volume's headers walked as the driver walks them, but
// without a host, a window or a decoder, so that a tool can show what a
// package holds and where it is damaged.
#include <cstring>

#include "installer/extract/archive.h"
#include "installer/extract/engine.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/file_system.h"
#include "installer/extract/volume.h"

namespace {

ListedEntry CurrentEntry() {
    const FileHeader& h = Reader.File;
    ListedEntry e;
    e.Name = Reader.Name;
    e.VolumeName = Engine.ArchiveName;
    e.UnpackedSize = h.UnpSize;
    e.PackedSize = h.PackSize;
    e.Method = h.Method;
    e.UnpackVersion = h.UnpVer;
    e.Flags = h.Flags;
    e.Checksum = h.FileCrc;
    e.Attributes = h.FileAttr;
    e.Stored = h.Method == kMethodStored;
    e.Folder = (h.FileAttr & kAttrDirectory) != 0;
    return e;
}

ListStatus Stop(ListVisitor* visitor, ListStatus status) {
    visitor->OnProblem(status, Engine.ArchiveName);
    return status;
}

// Lists the volume just opened, from its archive header to its end, and
// closes it. `continues` tells whether its last entry goes on in the next one.
ListStatus ListVolume(ListVisitor* visitor, bool* continues) {
    if (!LocateArchive()) {
        Stop(visitor, kListNotAnArchive);
        CloseArchiveFile();
        return kListNotAnArchive;
    }
    visitor->OnVolume({Engine.ArchiveName, Reader.Format == kFormatOld, Reader.Solid});
    SkipInFile(Reader.ArchiveFile, int64_t(Reader.Archive.HeadSize) - Reader.ConsumedHeaderBytes);
    while (NextBlock(false) > 0) {
        visitor->OnEntry(CurrentEntry());
        *continues = (Reader.File.Flags & kEntryToNext) != 0;
        SeekFile(Reader.ArchiveFile, Reader.NextBlockPos);
    }
    bool cut = Reader.CutHeader;
    CloseArchiveFile();
    return cut ? Stop(visitor, kListCutHeader) : kListComplete;
}

} // namespace

ListStatus ExtractList(const char* archiveName, ListVisitor* visitor) {
    std::strncpy(Engine.ArchiveName, archiveName, sizeof Engine.ArchiveName - 1);
    Engine.ArchiveName[sizeof Engine.ArchiveName - 1] = '\0';
    bool continues = true;
    for (int volumes = 0; continues; volumes++) {
        continues = false;
        if (!OpenArchiveFile())
            return Stop(visitor, volumes == 0 ? kListCannotOpen : kListVolumeMissing);
        ListStatus status = ListVolume(visitor, &continues);
        if (status != kListComplete) return status;
        // Decided by the header of the volume being left, as the driver does.
        bool numericTail =
            Reader.Format == kFormatNew && (Reader.Archive.Flags & kArchiveNumberedVolumes);
        if (continues && !MakeNextVolumeName(numericTail))
            return Stop(visitor, kListNoNextVolumeName);
    }
    return kListComplete;
}
