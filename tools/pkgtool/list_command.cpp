// pkgtool list: one line per entry and part, following an entry into later
// volumes; the engine walks the headers (ExtractList), this file prints them,
// as a table for people or as JSON lines for scripts.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "installer/extract/engine.h"
#include "tools/pkgtool/commands.h"
#include "tools/pkgtool/host_names.h"

namespace {

// What both printers say on standard error when the listing stops early.
void ReportProblem(ListStatus status, const char* userPath, const std::string& volume) {
    switch (status) {
    // The archive as the user named it.
    case kListCannotOpen: std::fprintf(stderr, "cannot open %s\n", userPath); break;
    case kListVolumeMissing: std::fprintf(stderr, "volume missing: %s\n", volume.c_str()); break;
    case kListNotAnArchive: std::fprintf(stderr, "%s: not an archive\n", volume.c_str()); break;
    case kListCutHeader:
        std::fprintf(stderr, "%s: the file ends inside a header: cut short\n", volume.c_str());
        break;
    case kListNoNextVolumeName: std::fprintf(stderr, "no name for the next volume\n"); break;
    case kListComplete: break;
    }
}

// The listing as a table on standard output, its problems on standard error.
class TablePrinter : public ListVisitor {
public:
    TablePrinter(const char* userPath, const NameOptions& names)
        : userPath_(userPath), names_(names) {}

    void PrintHeading() {
        std::printf("%-40s %12s %12s %-8s %6s %8s\n", "name", "unpacked", "packed", "method",
                    "flags", "checksum");
    }

    void OnVolume(const ListedVolume& v) override {
        std::printf("-- %s (%s layout%s)\n", DisplayPath(v.Name, names_).c_str(),
                    v.OldLayout ? "old" : "new", v.Solid ? ", solid" : "");
    }

    void OnEntry(const ListedEntry& e) override {
        std::printf("%-40s %12u %12u %-8s %6.4X %08X%s\n", Display(e.Name), e.UnpackedSize,
                    e.PackedSize, MethodName(e).c_str(), e.Flags, e.Checksum,
                    e.Folder ? " folder" : "");
    }

    void OnProblem(ListStatus status, const char* volumeName) override {
        ReportProblem(status, userPath_, DisplayPath(volumeName, names_));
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

// A JSON string: UTF-8 as it is, with the quote, the backslash and the
// control characters escaped.
std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// The listing as JSON lines on standard output: one object per entry and
// part, in the order of the table, with the names in UTF-8 whatever the host.
// Problems go to standard error as with the table.
class JsonPrinter : public ListVisitor {
public:
    JsonPrinter(const char* userPath, const NameOptions& names)
        : userPath_(userPath), names_(names) {}

    void OnVolume(const ListedVolume&) override {}

    void OnEntry(const ListedEntry& e) override {
        const char method[2] = {char(e.Method), '\0'};
        std::printf("{\"name\":%s,\"volume\":%s,\"folder\":%s,\"stored\":%s,\"method\":%s,"
                    "\"unpack_version\":%u,\"unpacked_size\":%u,\"packed_size\":%u,\"flags\":%u,"
                    "\"attributes\":%u,\"checksum\":%u}\n",
                    JsonString(CodePageToUtf8(e.Name, names_.codePage)).c_str(),
                    JsonString(CodePageToUtf8(e.VolumeName, EnginePathCodePage(names_))).c_str(),
                    e.Folder ? "true" : "false", e.Stored ? "true" : "false",
                    JsonString(method).c_str(), unsigned(e.UnpackVersion), unsigned(e.UnpackedSize),
                    unsigned(e.PackedSize), unsigned(e.Flags), unsigned(e.Attributes),
                    unsigned(e.Checksum));
    }

    void OnProblem(ListStatus status, const char* volumeName) override {
        ReportProblem(status, userPath_, DisplayPath(volumeName, names_));
    }

private:
    const char* userPath_;
    NameOptions names_;
};

} // namespace

void ListUsage(std::FILE* to) {
    std::fprintf(
        to, "usage: pkgtool list [--json] [--codepage CP | --raw-names] ARCHIVE\n"
            "Lists every entry of ARCHIVE, and each part of an entry that goes on into the\n"
            "next volume, volume after volume, without decoding anything.\n"
            "  --json          for scripts: one JSON object per line for each entry and part,\n"
            "                  with name, volume, folder, stored, method, unpack_version,\n"
            "                  unpacked_size, packed_size, flags, attributes and checksum;\n"
            "                  names in UTF-8 from the code page (so not with --raw-names)\n");
    PrintNameOptions(to);
    std::fprintf(to,
                 "Exit status: 0 the listing reached the end of the last volume; 1 the archive\n"
                 "cannot be opened, holds no archive, is cut inside a header or a volume is\n"
                 "missing; 64 usage error.\n");
}

int RunList(int argc, char** argv) {
    NameOptions names;
    bool json = false;
    std::vector<const char*> args, positional;
    if (!TakeNameOptions(argc, argv, &names, &args)) return kUsageStatus;
    for (size_t i = 0; i < args.size(); i++) {
        if (std::strcmp(args[i], "--") == 0) {
            positional.insert(positional.end(), args.begin() + i + 1, args.end());
            break;
        }
        if (std::strcmp(args[i], "--json") == 0) {
            json = true;
        } else if (RefuseUnknownOption("list", args[i])) {
            ListUsage(stderr);
            return kUsageStatus;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 1) {
        ListUsage(stderr);
        return kUsageStatus;
    }
    if (json && names.raw) {
        std::fprintf(stderr,
                     "pkgtool list: --json gives names as text, converted from the code page; "
                     "it does not go with --raw-names\n");
        return kUsageStatus;
    }
    const char* path = positional[0];
    std::string archive;
    if (!EnginePath(path, names, &archive)) return kUsageStatus;
    UseHostNames(names);
    if (json) {
        JsonPrinter printer(path, names);
        return ExtractList(archive.c_str(), &printer) == kListComplete ? 0 : 1;
    }
    TablePrinter printer(path, names);
    printer.PrintHeading();
    return ExtractList(archive.c_str(), &printer) == kListComplete ? 0 : 1;
}
