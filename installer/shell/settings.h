// Tolvane.ini: the plain-text settings file of the setup program.
//
// A line is a comment ('#' first), or a key at the very first character, a
// run of '=' and spaces, and the value up to the end of the line. Lookups are
// case-sensitive prefix matches, always from the top of the file, so the
// upper of two matching lines wins. The file is read in text mode: CR LF
// reads as LF and the byte 0x1A ends the file.
//
// The installer only reads; the writer exists for the tools that prepare a
// package's settings.
#pragma once

#include <cstddef>
#include <cstdint>

// A line holds at most this many characters; the rest of a longer line is
// skipped. Writer lines are formed within the same limit.
constexpr size_t kSettingsLineCapacity = 512;

// Capacity of the text fields with their terminator.
constexpr size_t kPathCapacity = 260;
constexpr size_t kLongTextCapacity = 512;

// One shortcut of the settings file.
struct ShortcutEntry {
    char Name[kPathCapacity]; // link file name without ".lnk"
    char File[kPathCapacity]; // target, relative to the install folder
    int32_t Flag;             // non-zero: also a desktop shortcut
};

struct SettingsFile;

// Reader. The file is opened read-only; nullptr when it cannot be opened.
SettingsFile* OpenSettingsFile(const char* fileName);
// Closes a file of the reader or of the writer.
void CloseSettingsFile(SettingsFile* file);

// Looks `key` up; when found copies the value into `dest`, cut to
// `capacity` - 1 characters, and returns true. When missing `dest` is left
// untouched.
bool FindSetting(SettingsFile* file, const char* key, char* dest, size_t capacity);

// 0 when found (value in dest), 1 when missing (dest keeps its content).
int ReadSettingString(SettingsFile* file, const char* key, char* dest, size_t capacity);
template <size_t N>
int ReadSettingString(SettingsFile* file, const char* key, char (&dest)[N]) {
    return ReadSettingString(file, key, dest, N);
}

// The typed getters return `fallback` when the key is missing, so an absent
// key keeps the field's default.
int32_t ReadSettingInt(SettingsFile* file, const char* key, int32_t fallback);
int ReadSettingBool(SettingsFile* file, const char* key, int fallback);
uint32_t ReadSettingColor(SettingsFile* file, const char* key, uint32_t fallback);

// Reads NameLNK_i, FileLNK_i and FlagLNK_i into `entry`. 0 when the entry
// was read, 1 when its name or target key is missing (the name may have been
// filled already). An absent flag key leaves entry->Flag as it was.
int ReadShortcutEntry(SettingsFile* file, int i, ShortcutEntry* entry);

// The value conversions of the typed getters.
int32_t ParseSettingInt(const char* value);
int ParseSettingBool(const char* value);
uint32_t ParseSettingColor(const char* value);

// Writer. Creates or truncates the file; every LF is written as CR LF.
// nullptr when the file cannot be created.
SettingsFile* CreateSettingsFile(const char* fileName);
// Writes `text` exactly (LF as CR LF). False when the write failed.
bool WriteSettingText(SettingsFile* file, const char* text);
// "key = value"; the key "#" makes the comment line "# value".
bool WriteSettingString(SettingsFile* file, const char* key, const char* value);
bool WriteSettingInt(SettingsFile* file, const char* key, int32_t value);
bool WriteSettingColor(SettingsFile* file, const char* key, uint32_t color);
bool WriteSettingBool(SettingsFile* file, const char* key, int flag);
// NameLNK_i, FileLNK_i, FlagLNK_i and an empty line.
bool WriteShortcutEntry(SettingsFile* file, int i, const ShortcutEntry* entry);
// Entries 0 to count - 1, each through WriteShortcutEntry, in that order and
// no other: so entry 1 stands above entries 10 to 19, whose keys extend its
// own, as the prefix rule needs. Stops at the first failed write.
bool WriteShortcutEntries(SettingsFile* file, const ShortcutEntry* entries, int count);
