#include "installer/extract/destination.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "installer/extract/engine_state.h"
#include "installer/extract/fatal.h"
#include "installer/extract/names.h"
#include "installer/extract/packed_io.h"

namespace {

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool OnlyDotsAndSpaces(const std::string& component) {
    return !component.empty() && component.find_first_not_of(". ") == std::string::npos;
}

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
        *result = CreateReplacementFile(path, name.c_str(), TrustedLength(path), &f);
        if (*result == kFileExists) continue;
        if (*result == kFileCreated) std::memcpy(CurrentOutputName, name.c_str(), name.size() + 1);
        return f;
    }
    *result = kFileFailed;
    return nullptr;
}

// Holds the bytes of the new file `path` in memory, if it is small enough and
// the buffer is there.
bool HoldOutput(const std::string& path, uint32_t size) {
    if (size > kHeldOutputLimit || path.size() >= sizeof Engine.HeldPath) return false;
    if (!Engine.HeldOutput) {
        // Without the buffer the file is made at once, as a larger one is.
        Engine.HeldOutput = static_cast<uint8_t*>(std::malloc(kHeldOutputLimit));
        if (!Engine.HeldOutput) return false;
    }
    std::memcpy(Engine.HeldPath, path.c_str(), path.size() + 1);
    Engine.HeldSize = 0;
    Engine.Holding = true;
    return true;
}

// The held bytes go to a temporary file after all, which the entry goes on
// writing. False when it cannot be made: the rest of the entry is decoded
// and dropped, and the entry is not extracted.
bool SpillHeldOutput() {
    Engine.Holding = false;
    Engine.OutputFile = CreateOutputFile(Engine.HeldPath);
    if (!Engine.OutputFile) {
        Engine.OutputLost = true;
        return false;
    }
    if (Engine.HeldSize > 0)
        WriteOutputBytes(Engine.OutputFile, Engine.HeldOutput, int32_t(Engine.HeldSize));
    return true;
}

enum class HeldWrite { kWritten, kNameTaken, kFailed };

// Makes the verified entry's new file with an exclusive create that follows
// no link, and writes the held bytes into it. While they are written,
// CurrentOutputName names it, so a fatal write error deletes it.
HeldWrite WriteHeldFile(const char* path) {
    const size_t trusted = TrustedLength(path);
    FILE* f = nullptr;
    CreateFileResult r = CreateNewFile(path, trusted, &f);
    if (r == kFilePathMissing) {
        // The folder went away since the entry started.
        CreateParentFolders(path);
        if (PathHasLink(path, trusted)) return HeldWrite::kFailed;
        r = CreateNewFile(path, trusted, &f);
    }
    if (r == kFileExists) return HeldWrite::kNameTaken;
    if (r != kFileCreated) return HeldWrite::kFailed;
    std::memcpy(CurrentOutputName, path, std::strlen(path) + 1);
    Engine.OutputFile = f;
    if (Engine.HeldSize > 0) WriteOutputBytes(f, Engine.HeldOutput, int32_t(Engine.HeldSize));
    Engine.OutputFile = nullptr;
    if (std::fclose(f) != 0) FatalExit(kFatalClose, kExitClose);
    CurrentOutputName[0] = '\0';
    return HeldWrite::kWritten;
}

} // namespace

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

std::string RelativeEntryName(const char* name) {
    const char* p = name;
    if (p[0] && p[1] == ':') p += 2;
    if (p[0] == '.' && p[1] == '\\')
        p += 1;
    else if (p[0] == '.' && p[1] == '.' && p[2] == '\\')
        p += 2;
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

void MakeFolderEntry(const std::string& dest, bool destFits, uint32_t attributes) {
    if (!destFits || Engine.VerifyOnly) return;
    if (PathHasLink(dest.c_str(), TrustedLength(dest.c_str()))) return;
    if (MakeFolder(dest.c_str(), attributes) == kDirPathMissing) {
        CreateParentFolders(dest.c_str());
        MakeFolder(dest.c_str(), attributes);
    }
}

bool OpenEntryOutput(const std::string& dest, bool destFits, uint32_t size) {
    if (Engine.VerifyOnly) return true;
    if (!destFits || OutputPathHasLink(dest.c_str(), TrustedLength(dest.c_str()))) return false;
    switch (ExistingFileAt(dest.c_str())) {
    case kNotReplaceable: return false;
    case kCharacterDevice: FatalExit(kFatalWrite, kExitWrite);
    case kNoFile:
        if (HoldOutput(dest, size)) return true;
        break;
    default: break;
    }
    Engine.OutputFile = CreateOutputFile(dest.c_str());
    return Engine.OutputFile != nullptr;
}

uint8_t* HeldOutputSpace(size_t count) {
    if (!Engine.Holding || count > kHeldOutputLimit - Engine.HeldSize) return nullptr;
    return Engine.HeldOutput + Engine.HeldSize;
}

void WriteEntryOutput(const uint8_t* buffer, int32_t count) {
    if (Engine.Holding) {
        // Read in place by the stored copy.
        if (buffer == Engine.HeldOutput + Engine.HeldSize &&
            size_t(count) <= kHeldOutputLimit - Engine.HeldSize) {
            Engine.HeldSize += size_t(count);
            return;
        }
        if (size_t(count) <= kHeldOutputLimit - Engine.HeldSize) {
            std::memcpy(Engine.HeldOutput + Engine.HeldSize, buffer, size_t(count));
            Engine.HeldSize += size_t(count);
            return;
        }
        if (!SpillHeldOutput()) return;
    }
    if (Engine.OutputFile) WriteOutputBytes(Engine.OutputFile, buffer, count);
}

bool FinishEntryOutput(const std::string& dest, bool verified) {
    if (Engine.Holding) {
        Engine.Holding = false;
        if (!verified) return true;
        switch (WriteHeldFile(dest.c_str())) {
        case HeldWrite::kWritten: return true;
        case HeldWrite::kFailed: return false;
        // Something took the name after it was checked: it is replaced, as
        // an old file is, by a temporary file renamed over it.
        case HeldWrite::kNameTaken:
            if (!SpillHeldOutput()) return false;
            break;
        }
    }
    if (Engine.OutputLost) {
        Engine.OutputLost = false;
        return !verified;
    }
    FILE* f = Engine.OutputFile;
    if (!f) return true;
    Engine.OutputFile = nullptr;
    if (std::fclose(f) != 0) FatalExit(kFatalClose, kExitClose);
    if (verified && RenameOverFile(CurrentOutputName, dest.c_str(), TrustedLength(dest.c_str())))
        return true;
    RemoveFile(CurrentOutputName);
    // Checked before decoding; this is an old file that changed meanwhile.
    return !verified;
}
