/*
 * Keeps growable lists of names and decides which archive entries the masks select. EntrySelected
 * walks MaskList through the list's single read position, splits mask and entry into folder and
 * name, matches the names by wildcard and then compares the folders. The comparisons work on
 * case-folded copies, while the wildcard match folds one character at a time. AllNamedMasksDone
 * counts its own calls, so it depends on being called once per finished entry.
 */
#include "installer/extract/names.h"

#include <cstdlib>
#include <cstring>

#include "installer/extract/engine_state.h"
#include "installer/extract/fatal.h"

void NameListAdd(NameList& list, const char* name, size_t limit) {
    if (list.Count == list.Capacity) {
        // Capacity runs 4, 8, 16 and so on; realloc on the initial null pointer acts as malloc.
        // Growth may move the block, so pointers into Names do not survive an add.
        size_t capacity = list.Capacity ? list.Capacity * 2 : 4;
        void* grown = std::realloc(list.Names, capacity * sizeof *list.Names);
        if (!grown) FatalExit(kFatalNoMemory, kExitNoMemory);
        list.Names = static_cast<char(*)[kMaxArchiveName + 1]>(grown);
        list.Capacity = capacity;
    }
    size_t n = std::strlen(name);
    // A slot holds kMaxArchiveName characters plus the terminator, so limit must not exceed
    // kMaxArchiveName.
    if (n > limit) n = limit;
    std::memcpy(list.Names[list.Count], name, n);
    list.Names[list.Count][n] = '\0';
    list.Count++;
}

void NameListRewind(NameList& list) { list.ReadPos = 0; }

bool NameListNext(NameList& list, char* out, size_t outSize) {
    if (list.ReadPos >= list.Count) return false;
    std::strncpy(out, list.Names[list.ReadPos++], outSize - 1);
    out[outSize - 1] = '\0';
    return true;
}

void NameListRelease(NameList& list) {
    std::free(list.Names);
    // Clearing the pointer and counts lets the list be filled again and makes a second release
    // harmless.
    list = NameList{};
}

void MaskListAdd(const char* mask) {
    NameListAdd(MaskList.List, mask, kMaxMask);
    if (std::strpbrk(mask, "*?")) MaskList.WildcardsUsed = true;
}

void MaskListRelease() {
    NameListRelease(MaskList.List);
    MaskList.WildcardsUsed = false;
    MaskList.UsedCount = 0;
}

// Counts calls, not masks met: with two exact masks the second call returns true. A single
// wildcard mask keeps the answer false, because the number of matching entries is not known in
// advance.
bool AllNamedMasksDone() {
    if (MaskList.WildcardsUsed) return false;
    MaskList.UsedCount++;
    return size_t(MaskList.UsedCount) >= MaskList.List.Count;
}

const char* NameStart(const char* path) {
    const char* sep = nullptr;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') sep = p;
    if (sep) return sep + 1;
    if (const char* colon = std::strchr(path, ':')) return colon + 1;
    return path;
}

SplitPath SplitPathName(const char* path, bool skipDrive) {
    if (skipDrive)
        if (const char* colon = std::strchr(path, ':')) path = colon + 1;
    const char* name = NameStart(path);
    SplitPath s;
    s.Folder.assign(path, size_t(name - path));
    s.Name = name;
    s.HasWildcards = std::strpbrk(path, "*?") != nullptr;
    return s;
}

namespace {

std::string Folded(const char* s) {
    std::string f(s, strnlen(s, kCompareLimit));
    for (char& c : f) c = FoldCase(c);
    return f;
}

} // namespace

int CompareNoCase(const char* a, const char* b) {
    return std::strcmp(Folded(a).c_str(), Folded(b).c_str());
}

int CompareNoCasePrefix(const char* a, const char* b, size_t length) {
    return std::strncmp(Folded(a).c_str(), Folded(b).c_str(), length);
}

bool MatchWildcard(const char* mask, const char* name) {
    for (;;) {
        char m = FoldCase(*mask++);
        char n = FoldCase(*name);
        if (m == '\0') return n == '\0';
        if (m == '?') {
            if (n == '\0') return false;
            name++;
            continue;
        }
        if (m == '*') {
            if (*mask == '\0') return true;
            if (*mask == '.') {
                // So "*.*" also takes a name without any dot, such as "readme".
                if (std::strcmp(mask, ".*") == 0) return true;
                const char* dot = std::strchr(name, '.');
                // "*." : names without an extension, or with an empty one.
                if (std::strcmp(mask, ".") == 0) return dot == nullptr || dot[1] == '\0';
                if (dot) {
                    // A plain extension against the name's only extension.
                    if (!std::strpbrk(mask, "*?[") && !std::strchr(dot + 1, '.'))
                        return CompareNoCase(mask + 1, dot + 1) == 0;
                    // Moves to the first dot and lets the loop below try each later position:
                    // "*.txt" against "a.b.txt" fails at ".b.txt" and matches at ".txt".
                    name = dot;
                }
            }
            for (; *name; name++)
                if (MatchWildcard(mask, name)) return true;
            return false;
        }
        if (m == n) {
            name++;
            continue;
        }
        // A trailing dot (or dot and star) matches a name without an extension.
        if (m == '.' && n == '\0') return MatchWildcard(mask, name);
        return false;
    }
}

bool EntrySelected(const char* entryName) {
    SplitPath entry = SplitPathName(entryName, true);
    NameListRewind(MaskList.List);
    char mask[kMaxArchiveName + 1];
    while (NameListNext(MaskList.List, mask, sizeof mask)) {
        SplitPath m = SplitPathName(mask, true);
        if (!MatchWildcard(m.Name.c_str(), entry.Name.c_str())) continue;
        if (CompareNoCase(m.Folder.c_str(), entry.Folder.c_str()) == 0) return true;
        // A wildcard mask also reaches into subfolders: "src\*.c" selects "src\lib\a.c" because
        // "src\" is a prefix of "src\lib\". An exact mask needs the same folder.
        if (m.HasWildcards &&
            CompareNoCasePrefix(entry.Folder.c_str(), m.Folder.c_str(), m.Folder.size()) == 0)
            return true;
    }
    return false;
}

int PathDrive(const char* path) {
    char c = path[0];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter || path[1] != ':') return -1;
    return FoldCase(c) - 'A';
}

// The extension is passed without its dot: "data.pkg" or "data" with "p00" becomes "data.p00".
void ReplaceExtension(std::string& path, const char* extension) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        path += '.';
    else
        path.erase(dot + 1);
    path += extension;
}
