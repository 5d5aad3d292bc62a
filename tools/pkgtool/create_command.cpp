// pkgtool create: builds a package from files and folders.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "tools/pkgtool/codepage.h"
#include "tools/pkgtool/commands.h"
#include "tools/pkgtool/create_progress.h"

namespace {

int Usage() {
    CreateUsage(stderr);
    return kUsageStatus;
}

} // namespace

// DescribeDefaultCodePage fills the one %s in the text, so a literal percent sign added to this
// string must be written as %%.
void CreateUsage(std::FILE* to) {
    std::fprintf(
        to,
        "usage: pkgtool create [options] ARCHIVE PATH...\n"
        "  Each PATH (a file, or a folder with everything in it) is stored under its\n"
        "  last name component; DIR/. stores what DIR holds at the top.\n"
        "  --method store|1.5|2.0   compression method (default 2.0)\n"
        "  --level 1..5             speed against size (default 3)\n"
        "  --solid                  one compressed stream through all entries\n"
        "  --multimedia auto|on|off multimedia blocks for sampled data (default auto)\n"
        "  --volume-size BYTES      volumes of at most BYTES each (suffix k or m allowed)\n"
        "  --numbered-volumes       name volumes data1.pkg, data2.pkg, ...\n"
        "  --sfx STUB               put STUB in front of the archive\n"
        "  --old-layout             the old archive layout (method 1.5)\n"
        "  --codepage CP            code page of the stored names (default %s)\n"
        "  --quiet                  no progress bar and no summary line\n"
        "On a terminal a bar shows the progress; at the end one line sums the run up.\n"
        "Exit status: 0 the package was made; 1 it was not, and nothing of it is left;\n"
        "64 usage error.\n",
        DescribeDefaultCodePage().c_str());
}

namespace {

// Reads decimal digits and at most one suffix letter, then insists that the text ends there: "64k"
// gives 64 * 1024 = 65536, while "64kb" fails because the b is left over. On failure `out` is not
// written.
bool ParseSize(const char* text, uint64_t* out) {
    char* end = nullptr;
    // strtoull reports a number out of range through errno and does not clear it on success, so an
    // old value would make a good number look bad.
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    // `end` still at the start means that no digit was read, which refuses an empty text and a
    // bare "k".
    if (errno != 0 || end == text) return false;
    uint64_t scale = 1;
    if (*end == 'k' || *end == 'K')
        scale = 1024, ++end;
    else if (*end == 'm' || *end == 'M')
        scale = 1024 * 1024, ++end;
    if (*end != 0) return false;
    *out = uint64_t(v) * scale;
    return true;
}

// ---------------------------------------------------------------------------
// Arguments
// ---------------------------------------------------------------------------

// What the command line asks for.
struct CreateRequest {
    packer::ArchiveOptions options;
    // Set by an explicit --method, even one that names the default. ParseArguments needs the
    // difference when it picks the method for --old-layout.
    bool methodGiven = false;
    bool quiet = false;
    int codePage = DefaultCodePage();
    // These point into argv and are not copies, so argv has to outlive the request.
    std::vector<const char*> positional; // the archive, then the paths to store
};

// Options without a value; false when `a` is none of them.
bool TakeFlag(const std::string& a, CreateRequest& r) {
    if (a == "--solid")
        r.options.solid = true;
    else if (a == "--numbered-volumes")
        r.options.numberedVolumes = true;
    else if (a == "--old-layout")
        r.options.oldLayout = true;
    else if (a == "--quiet")
        r.quiet = true;
    else
        return false;
    return true;
}

// Options with a value: each returns 0 when it took the value, else the exit
// status, its message printed.
int TakeMethod(const char* v, CreateRequest& r) {
    r.methodGiven = true;
    if (std::strcmp(v, "store") == 0)
        r.options.method = packer::Method::kStore;
    else if (std::strcmp(v, "1.5") == 0)
        r.options.method = packer::Method::kMethod15;
    else if (std::strcmp(v, "2.0") == 0)
        r.options.method = packer::Method::kMethod20;
    else {
        std::fprintf(stderr, "pkgtool create: unknown method %s (store, 1.5 or 2.0)\n", v);
        return kUsageStatus;
    }
    return 0;
}

int TakeLevel(const char* v, CreateRequest& r) {
    // The length test makes v[0] the whole value, so "" and "10" are both refused. Comparing
    // single characters works only while both limits are one digit; the message and the usage text
    // spell the range out and must change along with the constants.
    if (std::strlen(v) != 1 || v[0] < '0' + packer::kMinLevel || v[0] > '0' + packer::kMaxLevel) {
        std::fprintf(stderr, "pkgtool create: the level must be 1 to 5\n");
        return kUsageStatus;
    }
    r.options.level = v[0] - '0';
    return 0;
}

int TakeMultimedia(const char* v, CreateRequest& r) {
    if (std::strcmp(v, "auto") == 0)
        r.options.multimedia = packer::MultimediaChoice::kAuto;
    else if (std::strcmp(v, "on") == 0)
        r.options.multimedia = packer::MultimediaChoice::kOn;
    else if (std::strcmp(v, "off") == 0)
        r.options.multimedia = packer::MultimediaChoice::kOff;
    else {
        std::fprintf(stderr, "pkgtool create: --multimedia takes auto, on or off\n");
        return kUsageStatus;
    }
    return 0;
}

int TakeVolumeSize(const char* v, CreateRequest& r) {
    // The size goes straight into the options, even when it is then refused for being 0; that does
    // no harm because the nonzero status ends the run.
    if (!ParseSize(v, &r.options.volumeSize) || r.options.volumeSize == 0) {
        std::fprintf(stderr, "pkgtool create: bad volume size %s\n", v);
        return kUsageStatus;
    }
    return 0;
}

// Only records the name; nothing here looks at the file. The result is 0 for every value, and the
// status is there to fit the signature the option table asks for.
int TakeSfx(const char* v, CreateRequest& r) {
    r.options.sfxStub = v;
    return 0;
}

int TakeCodePage(const char* v, CreateRequest& r) {
    if (!ParseCodePage(v, r.codePage)) {
        std::fprintf(stderr, "pkgtool create: --codepage needs a code page this machine can "
                             "convert, such as 1251\n");
        return kUsageStatus;
    }
    return 0;
}

// One row ties an option's spelling to the function that takes its value. A new option with a
// value needs such a function and a row here; the argument loop stays as it is, but CreateUsage
// lists the options by hand.
struct ValueOption {
    const char* name;
    int (*take)(const char* value, CreateRequest& r);
};
constexpr ValueOption kValueOptions[] = {
    {"--method", TakeMethod},          {"--level", TakeLevel}, {"--multimedia", TakeMultimedia},
    {"--volume-size", TakeVolumeSize}, {"--sfx", TakeSfx},     {"--codepage", TakeCodePage},
};

// Matches the whole argument, so "--level=3" is not found here and ends up as an unknown option;
// the value has to be the next argument. The pointer returned leads into the constant table and
// stays valid.
const ValueOption* FindValueOption(const std::string& a) {
    for (const ValueOption& o : kValueOptions)
        if (a == o.name) return &o;
    return nullptr;
}

// Fills `r` from the arguments; 0 when the run can go on, else the exit status.
int ParseArguments(int argc, char** argv, CreateRequest& r) {
    // Counting starts at 0, so argv must begin with the first argument of the command, not with
    // the program or command name.
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (TakeFlag(a, r)) continue;
        if (const ValueOption* o = FindValueOption(a)) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pkgtool create: %s needs a value\n", o->name);
                return Usage();
            }
            // The next argument is the value whatever it looks like: "--sfx --quiet" takes
            // "--quiet" as the stub. The take function has already printed its message, so the
            // usage text is not added.
            if (int status = o->take(argv[++i], r)) return status;
            continue;
        }
        // Whatever follows "--" is positional, which is how a path that starts with a dash can be
        // given.
        if (a == "--") {
            for (++i; i < argc; ++i) r.positional.push_back(argv[i]);
            break;
        }
        // A lone "-" is not an option and falls through to the positional arguments.
        if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "pkgtool create: unknown option %s\n", a.c_str());
            return Usage();
        }
        r.positional.push_back(argv[i]);
    }
    // The archive and at least one path to store.
    if (r.positional.size() < 2) return Usage();
    // Decided after the loop, so the order of --old-layout and --method does not matter. An
    // explicit method is kept even beside --old-layout; only the default gives way to 1.5.
    if (r.options.oldLayout && !r.methodGiven) r.options.method = packer::Method::kMethod15;
    return 0;
}

// ---------------------------------------------------------------------------
// The package
// ---------------------------------------------------------------------------

// The entries of every path, their names converted from host text to the
// code page the installer reads them in; 0 or the exit status.
int CollectNamedEntries(const CreateRequest& r, std::vector<packer::SourceEntry>& entries) {
    // Index 0 is the archive, so the paths start at 1. CollectEntries gets the same vector for
    // each path, and the first path that fails ends the run.
    for (size_t i = 1; i < r.positional.size(); ++i) {
        std::string error;
        if (!packer::CollectEntries(r.positional[i], &entries, &error)) {
            std::fprintf(stderr, "pkgtool create: %s\n", error.c_str());
            return 1;
        }
    }
    // Where the code page keeps the ASCII characters as they are (as every
    // Windows ANSI code page does), a name of ASCII only stays as it is,
    // without a conversion of its own: most names of a large tree are such.
    std::string ascii, asciiConverted;
    // All 127 characters from 0x01 to 0x7F go through one conversion. If it fails or changes even
    // one of them, the shortcut is off and each name is converted by itself.
    for (int c = 1; c < 0x80; ++c) ascii += char(c);
    const bool keepsAscii =
        HostToCodePage(ascii, r.codePage, asciiConverted) && asciiConverted == ascii;
    // Plain char may be signed, and then a byte such as 0xE9 is negative and would pass as ASCII
    // without the cast.
    auto isAscii = [](const std::string& name) {
        for (char c : name)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    };
    // Only `name` is replaced by code-page bytes. `path` stays host text, which is why the message
    // below can print it as it is.
    for (packer::SourceEntry& e : entries) {
        if (keepsAscii && isAscii(e.name)) continue;
        std::string bytes;
        if (!HostToCodePage(e.name, r.codePage, bytes)) {
            std::fprintf(stderr,
                         "pkgtool create: cannot add %s: its name is not %s or holds a character "
                         "that code page %d cannot hold\n",
                         e.path.c_str(), HostTextName(), r.codePage);
            return 1;
        }
        e.name = bytes;
    }
    return 0;
}

// Writes the archive, with warnings and the progress bar on standard error
// and the summary on standard output; the exit status.
int WritePackage(CreateRequest& r, const std::vector<packer::SourceEntry>& entries) {
    // The callbacks set below hold a reference to this local object and stay in r.options, so
    // those options must not be used for another run after this function returns.
    CreateProgress progress(r.quiet);
    r.options.warning = [&progress](const std::string& message) { progress.Warn(message); };
    r.options.progress = [&progress](uint64_t done, uint64_t total) {
        progress.Update(done, total);
    };
    std::string error;
    std::vector<std::string> written;
    bool ok = packer::WriteArchive(r.positional[0], entries, r.options, &error, &written);
    // Comes before either outcome is printed, so that the error message or the summary does not
    // land on the line of the bar.
    progress.End();
    if (!ok) {
        std::fprintf(stderr, "pkgtool create: %s\n", error.c_str());
        return 1;
    }
    // This is the number of collected entries; Summarize itself takes off those that a warning
    // reported as left out.
    progress.Summarize(entries.size(), written);
    return 0;
}

} // namespace

// Every path is walked and every name converted before WritePackage starts, so a missing path or a
// name the code page cannot hold stops the run before WriteArchive is called.
int RunCreate(int argc, char** argv) {
    CreateRequest request;
    if (int status = ParseArguments(argc, argv, request)) return status;
    std::vector<packer::SourceEntry> entries;
    if (int status = CollectNamedEntries(request, entries)) return status;
    return WritePackage(request, entries);
}
