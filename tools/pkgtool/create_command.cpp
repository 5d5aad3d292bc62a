// pkgtool create: builds a package from files and folders.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "tools/pkgtool/codepage.h"
#include "tools/pkgtool/commands.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pkgtool create [options] ARCHIVE PATH...\n"
                 "  Each PATH (a file, or a folder with everything in it) is stored under its\n"
                 "  last name component; DIR/. stores what DIR holds at the top.\n"
                 "  --method store|1.5|2.0   compression method (default 2.0)\n"
                 "  --level 1..5             speed against size (default 3)\n"
                 "  --solid                  one compressed stream through all entries\n"
                 "  --multimedia auto|on|off multimedia blocks for sampled data (default auto)\n"
                 "  --volume-size BYTES      split into volumes of at most BYTES (k/m suffix allowed)\n"
                 "  --numbered-volumes       name volumes data1.pkg, data2.pkg, ...\n"
                 "  --sfx STUB               put STUB in front of the archive\n"
                 "  --old-layout             the old archive layout (method 1.5)\n"
                 "  --codepage CP            code page of the stored names (default 1251)\n");
    return 64;
}

bool ParseSize(const char* text, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text) return false;
    uint64_t scale = 1;
    if (*end == 'k' || *end == 'K') scale = 1024, ++end;
    else if (*end == 'm' || *end == 'M') scale = 1024 * 1024, ++end;
    if (*end != 0) return false;
    *out = uint64_t(v) * scale;
    return true;
}

// A bar on standard error, only on a terminal and only once a run has taken a
// moment, so short runs and scripts stay quiet.
class ProgressBar {
public:
    ProgressBar() : enabled_(isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()) {}
    void Update(uint64_t done, uint64_t total) {
        if (!enabled_ || total == 0) return;
        int percent = int(done * 100 / total);
        if (percent == last_) return;
        auto elapsed = std::chrono::steady_clock::now() - start_;
        if (!shown_ && elapsed < std::chrono::milliseconds(300)) return;
        shown_ = true;
        last_ = percent;
        char bar[41];
        int filled = percent * 40 / 100;
        for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
        bar[40] = 0;
        std::fprintf(stderr, "\rpkgtool create: [%s] %3d%%", bar, percent);
        std::fflush(stderr);
    }
    void End() {
        if (shown_) std::fprintf(stderr, "\n");
    }

private:
    bool enabled_;
    bool shown_ = false;
    int last_ = -1;
    std::chrono::steady_clock::time_point start_;
};

} // namespace

int RunCreate(int argc, char** argv) {
    packer::ArchiveOptions options;
    bool methodGiven = false;
    int codePage = kDefaultCodePage;
    std::vector<const char*> positional;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pkgtool create: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--method") {
            const char* v = value("--method");
            if (!v) return Usage();
            methodGiven = true;
            if (std::strcmp(v, "store") == 0) options.method = packer::Method::kStore;
            else if (std::strcmp(v, "1.5") == 0) options.method = packer::Method::kMethod15;
            else if (std::strcmp(v, "2.0") == 0) options.method = packer::Method::kMethod20;
            else {
                std::fprintf(stderr, "pkgtool create: unknown method %s (store, 1.5 or 2.0)\n", v);
                return 64;
            }
        } else if (a == "--level") {
            const char* v = value("--level");
            if (!v) return Usage();
            if (std::strlen(v) != 1 || v[0] < '1' || v[0] > '5') {
                std::fprintf(stderr, "pkgtool create: the level must be 1 to 5\n");
                return 64;
            }
            options.level = v[0] - '0';
        } else if (a == "--solid") {
            options.solid = true;
        } else if (a == "--multimedia") {
            const char* v = value("--multimedia");
            if (!v) return Usage();
            if (std::strcmp(v, "auto") == 0) options.multimedia = packer::MultimediaChoice::kAuto;
            else if (std::strcmp(v, "on") == 0) options.multimedia = packer::MultimediaChoice::kOn;
            else if (std::strcmp(v, "off") == 0) options.multimedia = packer::MultimediaChoice::kOff;
            else {
                std::fprintf(stderr, "pkgtool create: --multimedia takes auto, on or off\n");
                return 64;
            }
        } else if (a == "--volume-size") {
            const char* v = value("--volume-size");
            if (!v) return Usage();
            if (!ParseSize(v, &options.volumeSize) || options.volumeSize == 0) {
                std::fprintf(stderr, "pkgtool create: bad volume size %s\n", v);
                return 64;
            }
        } else if (a == "--numbered-volumes") {
            options.numberedVolumes = true;
        } else if (a == "--sfx") {
            const char* v = value("--sfx");
            if (!v) return Usage();
            options.sfxStub = v;
        } else if (a == "--old-layout") {
            options.oldLayout = true;
        } else if (a == "--codepage") {
            const char* v = value("--codepage");
            if (!v) return Usage();
            if (!ParseCodePage(v, codePage)) {
                std::fprintf(stderr, "pkgtool create: --codepage needs a code page this machine can "
                                     "convert, such as 1251\n");
                return 64;
            }
        } else if (a.size() > 1 && a[0] == '-' && a != "--") {
            std::fprintf(stderr, "pkgtool create: unknown option %s\n", a.c_str());
            return Usage();
        } else {
            if (a == "--") {
                for (++i; i < argc; ++i) positional.push_back(argv[i]);
                break;
            }
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() < 2) return Usage();
    if (options.oldLayout && !methodGiven) options.method = packer::Method::kMethod15;

    std::vector<packer::SourceEntry> entries;
    for (size_t i = 1; i < positional.size(); ++i) {
        std::string error;
        if (!packer::CollectEntries(positional[i], &entries, &error)) {
            std::fprintf(stderr, "pkgtool create: %s\n", error.c_str());
            return 1;
        }
    }
    // The installer reads stored names in the machine's code page; here they
    // are UTF-8.
    for (packer::SourceEntry& e : entries) {
        std::string bytes;
        if (!Utf8ToCodePage(e.name, codePage, bytes)) {
            std::fprintf(stderr,
                         "pkgtool create: cannot add %s: its name is not UTF-8 or holds a character "
                         "that code page %d cannot hold\n",
                         e.path.c_str(), codePage);
            return 1;
        }
        e.name = bytes;
    }
    options.warning = [](const std::string& message) {
        std::fprintf(stderr, "pkgtool create: warning: %s\n", message.c_str());
    };
    ProgressBar bar;
    options.progress = [&bar](uint64_t done, uint64_t total) { bar.Update(done, total); };
    std::string error;
    bool ok = packer::WriteArchive(positional[0], entries, options, &error);
    bar.End();
    if (!ok) {
        std::fprintf(stderr, "pkgtool create: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
