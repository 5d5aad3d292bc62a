// pkgtool list: one line per entry and part, following an entry into later
// volumes; the engine walks the headers (ExtractList), this file prints them.
#include <cstdio>
#include <string>
#include <vector>

#include "installer/extract/engine.h"
#include "tools/pkgtool/commands.h"
#include "tools/pkgtool/host_names.h"

namespace {

// The listing as a table on standard output, its problems on standard error.
class TablePrinter : public ListVisitor {
public:
    TablePrinter(const char* userPath, const NameOptions& names) : userPath_(userPath), names_(names) {}

    void PrintHeading() {
        std::printf("%-40s %12s %12s %-8s %6s %8s\n", "name", "unpacked", "packed", "method", "flags",
                    "checksum");
    }

    void OnVolume(const ListedVolume& v) override {
        std::printf("-- %s (%s layout%s)\n", Display(v.Name), v.OldLayout ? "old" : "new",
                    v.Solid ? ", solid" : "");
    }

    void OnEntry(const ListedEntry& e) override {
        std::printf("%-40s %12u %12u %-8s %6.4X %08X%s\n", Display(e.Name), e.UnpackedSize, e.PackedSize,
                    MethodName(e).c_str(), e.Flags, e.Checksum, e.Folder ? " folder" : "");
    }

    void OnProblem(ListStatus status, const char* volumeName) override {
        switch (status) {
        // The archive as the user named it.
        case kListCannotOpen: std::fprintf(stderr, "cannot open %s\n", userPath_); break;
        case kListVolumeMissing: std::fprintf(stderr, "volume missing: %s\n", Display(volumeName)); break;
        case kListNotAnArchive: std::fprintf(stderr, "%s: not an archive\n", Display(volumeName)); break;
        case kListCutHeader:
            std::fprintf(stderr, "%s: the file ends inside a header: cut short\n", Display(volumeName));
            break;
        case kListNoNextVolumeName: std::fprintf(stderr, "no name for the next volume\n"); break;
        case kListComplete: break;
        }
    }

private:
    // The stored bytes for the console; valid until the next call.
    const char* Display(const char* bytes) {
        shown_ = DisplayName(bytes, names_);
        return shown_.c_str();
    }

    static std::string MethodName(const ListedEntry& e) {
        if (e.Stored) return "stored";
        char text[16];
        std::snprintf(text, sizeof text, "m%c/v%d", e.Method, e.UnpackVersion);
        return text;
    }

    const char* userPath_;
    NameOptions names_;
    std::string shown_;
};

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
    TablePrinter printer(path, names);
    printer.PrintHeading();
    return ExtractList(archive.c_str(), &printer) == kListComplete ? 0 : 1;
}
