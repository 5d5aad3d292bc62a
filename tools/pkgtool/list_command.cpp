// pkgtool list: one line per entry, following an entry into later volumes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "installer/extract/archive.h"
#include "installer/extract/checksum.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/file_system.h"
#include "installer/extract/volume.h"
#include "tools/pkgtool/commands.h"
#include "tools/pkgtool/host_names.h"

namespace {

const char* MethodName(const FileHeader& h) {
    static char text[16];
    if (h.Method == kMethodStored) return "stored";
    std::snprintf(text, sizeof text, "m%c/v%d", h.Method, h.UnpVer);
    return text;
}

} // namespace

int RunList(int argc, char** argv) {
    NameOptions names;
    std::vector<const char*> args;
    if (!TakeNameOptions(argc, argv, &names, &args)) return 64;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pkgtool list [--codepage CP | --raw-names] ARCHIVE\n");
        return 64;
    }
    const char* path = args[0];
    std::string archive;
    if (!EnginePath(path, names, &archive)) return 64;
    UseHostNames(names);
    BuildCrcTable();
    std::strncpy(Engine.ArchiveName, archive.c_str(), sizeof Engine.ArchiveName - 1);
    std::printf("%-40s %12s %12s %-8s %6s %8s\n", "name", "unpacked", "packed", "method", "flags",
                "checksum");
    int volumes = 0;
    bool continues = true;
    while (continues) {
        continues = false;
        if (!OpenArchiveFile()) {
            if (volumes == 0) {
                std::fprintf(stderr, "cannot open %s\n", path);
                return 1;
            }
            std::fprintf(stderr, "volume missing: %s\n", DisplayName(Engine.ArchiveName, names).c_str());
            return 1;
        }
        if (!LocateArchive()) {
            std::fprintf(stderr, "%s: not an archive\n", DisplayName(Engine.ArchiveName, names).c_str());
            CloseArchiveFile();
            return 1;
        }
        volumes++;
        std::printf("-- %s (%s layout%s)\n", DisplayName(Engine.ArchiveName, names).c_str(),
                    Reader.Format == kFormatOld ? "old" : "new", Reader.Solid ? ", solid" : "");
        SkipInFile(Reader.ArchiveFile, int64_t(Reader.Archive.HeadSize) - Reader.ConsumedHeaderBytes);
        while (NextBlock(false) > 0) {
            const FileHeader& h = Reader.File;
            std::printf("%-40s %12u %12u %-8s %6.4X %08X%s\n", DisplayName(Reader.Name, names).c_str(), h.UnpSize, h.PackSize,
                        MethodName(h), h.Flags, h.FileCrc,
                        (h.FileAttr & kAttrDirectory) ? " folder" : "");
            continues = (h.Flags & kEntryToNext) != 0;
            SeekFile(Reader.ArchiveFile, Reader.NextBlockPos);
        }
        bool numeric = Reader.Format == kFormatNew && (Reader.Archive.Flags & kArchiveNumberedVolumes);
        bool cut = Reader.CutHeader;
        CloseArchiveFile();
        if (cut) {
            std::fprintf(stderr, "%s: the file ends inside a header: cut short\n",
                         DisplayName(Engine.ArchiveName, names).c_str());
            return 1;
        }
        if (continues && !MakeNextVolumeName(numeric)) {
            std::fprintf(stderr, "no name for the next volume\n");
            return 1;
        }
    }
    return 0;
}
