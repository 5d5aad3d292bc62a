// Names: the lists of names (the masks and the archives), entry selection by
// mask, the wildcard comparison with its dot rules, the case-insensitive
// comparisons and the small path helpers.
#pragma once

#include <cstddef>
#include <string>

#include "installer/extract/constants.h"

// A growing list of fixed-capacity names with a read position.
struct NameList {
    char (*Names)[kMaxArchiveName + 1] = nullptr;
    size_t Count = 0;
    size_t Capacity = 0;
    size_t ReadPos = 0;
};

// The masks that select entries; its one instance, MaskList, is in
// engine_state.h beside ArchiveList.
struct MaskListState {
    NameList List;
    bool WildcardsUsed = false;
    int UsedCount = 0; // entries extracted, or failed to be created, since the archive was opened
};

// Adds a name (cut to `limit` characters); allocation failure is fatal.
void NameListAdd(NameList& list, const char* name, size_t limit);
void NameListRewind(NameList& list);
bool NameListNext(NameList& list, char* out, size_t outSize);
void NameListRelease(NameList& list);

void MaskListAdd(const char* mask);
void MaskListRelease();
// After each extracted entry (or output file that failed to be created): yes
// when every mask named an exact entry and all have been met.
bool AllNamedMasksDone();

bool EntrySelected(const char* entryName);
bool MatchWildcard(const char* mask, const char* name);

struct SplitPath {
    std::string Folder; // up to and including the last separator, or empty
    std::string Name;
    bool HasWildcards = false;
};
SplitPath SplitPathName(const char* path, bool skipDrive);

// Position just after the last backslash or slash; without one, just after the
// first ':'; without that, the start.
const char* NameStart(const char* path);

// Compare the first 512 characters of each string after folding a-z to upper
// case; 0 when equal, otherwise the byte order.
int CompareNoCase(const char* a, const char* b);
int CompareNoCasePrefix(const char* a, const char* b, size_t length);

inline char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The drive a path names (A = 0), or -1 when it does not start with a letter and ':'.
int PathDrive(const char* path);

// Replaces the text after the last '.' by `extension`, or appends '.' and it.
void ReplaceExtension(std::string& path, const char* extension);
