#include "installer/shell/settings.h"

#include <cstdio>
#include <cstring>

#include "installer/shell/settings_file.h"

// The file is opened in binary mode (settings_file.h) and the text-mode
// rules (CR LF as LF, 0x1A as the end) are applied here, so that the same
// bytes read the same on every system. Reads go through a small buffer because every lookup rescans
// the whole file character by character.
struct SettingsFile {
    int fd;
    unsigned char buffer[512];
    int next;
    int count;
    bool ended; // 0x1A met or the underlying file exhausted
};

namespace {

constexpr int kEnd = -1;
constexpr unsigned char kEndOfFileMark = 0x1A;

bool Refill(SettingsFile* f) {
    if (f->ended) return false;
    int n = static_cast<int>(ReadSettingsBytes(f->fd, f->buffer, sizeof f->buffer));
    if (n <= 0) { // a read error counts as the end of the file
        f->ended = true;
        return false;
    }
    f->next = 0;
    f->count = n;
    return true;
}

int PeekRaw(SettingsFile* f) {
    if (f->next >= f->count && !Refill(f)) return kEnd;
    return f->buffer[f->next];
}

// One character of the text-mode view of the file, or kEnd.
int ReadChar(SettingsFile* f) {
    int c = PeekRaw(f);
    if (c == kEnd) return kEnd;
    if (c == kEndOfFileMark) {
        f->ended = true;
        f->next = f->count;
        return kEnd;
    }
    ++f->next;
    if (c == '\r' && PeekRaw(f) == '\n') {
        ++f->next;
        return '\n';
    }
    return c;
}

void Rewind(SettingsFile* f) {
    RewindSettingsBytes(f->fd);
    f->next = 0;
    f->count = 0;
    f->ended = false;
}

void CopyCut(char* dest, size_t capacity, const char* src) {
    if (capacity == 0) return;
    size_t n = std::strlen(src);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool WriteRaw(SettingsFile* f, const char* data, size_t size) {
    while (size > 0) {
        long n = WriteSettingsBytes(f->fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes one formatted line. A line that does not fit the line buffer is cut
// so that it still ends with its LF; otherwise the next line would be glued
// onto it and its key could no longer be found.
bool WriteLine(SettingsFile* f, const char* format, const char* key, const char* value) {
    char line[kSettingsLineCapacity];
    int n = std::snprintf(line, sizeof line, format, key, value);
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= sizeof line) {
        line[sizeof line - 2] = '\n';
        line[sizeof line - 1] = '\0';
    }
    return WriteSettingText(f, line);
}

} // namespace

SettingsFile* OpenSettingsFile(const char* fileName) {
    int fd = OpenSettingsBytes(fileName);
    if (fd < 0) return nullptr;
    auto* f = new SettingsFile{};
    f->fd = fd;
    return f;
}

void CloseSettingsFile(SettingsFile* file) {
    if (!file) return;
    CloseSettingsBytes(file->fd);
    delete file;
}

bool FindSetting(SettingsFile* file, const char* key, char* dest, size_t capacity) {
    Rewind(file);
    const size_t keyLength = std::strlen(key);
    char line[kSettingsLineCapacity];
    for (;;) {
        int c = ReadChar(file);
        if (c == kEnd) return false;
        if (c == '#') {
            while (c != kEnd && c != '\n') c = ReadChar(file);
            continue;
        }
        size_t length = 0;
        while (c != kEnd && c != '\n') {
            // Characters beyond the line buffer are read and dropped.
            if (length < sizeof line - 1) line[length++] = static_cast<char>(c);
            c = ReadChar(file);
        }
        line[length] = '\0';
        if (length < keyLength || std::memcmp(line, key, keyLength) != 0) continue;
        const char* value = line + keyLength;
        while (*value == '=' || *value == ' ') ++value;
        CopyCut(dest, capacity, value);
        return true;
    }
}

int ReadSettingString(SettingsFile* file, const char* key, char* dest, size_t capacity) {
    return FindSetting(file, key, dest, capacity) ? 0 : 1;
}

int32_t ParseSettingInt(const char* value) {
    const char* p = value;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulated modulo 2^32, so an over-long number gives a defined value.
    uint32_t n = 0;
    while (IsDigit(*p)) n = n * 10u + static_cast<uint32_t>(*p++ - '0');
    if (negative) n = 0u - n;
    return static_cast<int32_t>(n);
}

int ParseSettingBool(const char* value) {
    static const char kYes[] = "yes";
    for (int i = 0; i < 3; ++i) {
        char c = value[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kYes[i]) return 0; // also stops at the terminator
    }
    return 1;
}

uint32_t ParseSettingColor(const char* value) {
    uint32_t parts[3] = {0, 0, 0}; // a component without its digit run is 0
    int count = 0;
    for (const char* p = value; *p && count < 3;) {
        if (!IsDigit(*p)) {
            ++p;
            continue;
        }
        // Only the low 8 bits are kept, so the run may be of any length.
        uint32_t n = 0;
        while (IsDigit(*p)) n = (n * 10u + static_cast<uint32_t>(*p++ - '0')) & 0xFFu;
        parts[count++] = n;
    }
    return parts[0] | parts[1] << 8 | parts[2] << 16;
}

int32_t ReadSettingInt(SettingsFile* file, const char* key, int32_t fallback) {
    char value[kSettingsLineCapacity];
    return FindSetting(file, key, value, sizeof value) ? ParseSettingInt(value) : fallback;
}

int ReadSettingBool(SettingsFile* file, const char* key, int fallback) {
    char value[kSettingsLineCapacity];
    return FindSetting(file, key, value, sizeof value) ? ParseSettingBool(value) : fallback;
}

uint32_t ReadSettingColor(SettingsFile* file, const char* key, uint32_t fallback) {
    char value[kSettingsLineCapacity];
    return FindSetting(file, key, value, sizeof value) ? ParseSettingColor(value) : fallback;
}

int ReadShortcutEntry(SettingsFile* file, int i, ShortcutEntry* entry) {
    char nameKey[32], fileKey[32], flagKey[32];
    std::snprintf(nameKey, sizeof nameKey, "NameLNK_%i", i);
    std::snprintf(fileKey, sizeof fileKey, "FileLNK_%i", i);
    std::snprintf(flagKey, sizeof flagKey, "FlagLNK_%i", i);
    if (ReadSettingString(file, nameKey, entry->Name) != 0) return 1;
    if (ReadSettingString(file, fileKey, entry->File) != 0) return 1;
    entry->Flag = ReadSettingInt(file, flagKey, entry->Flag);
    return 0;
}

SettingsFile* CreateSettingsFile(const char* fileName) {
    int fd = CreateSettingsBytes(fileName);
    if (fd < 0) return nullptr;
    auto* f = new SettingsFile{};
    f->fd = fd;
    return f;
}

bool WriteSettingText(SettingsFile* file, const char* text) {
    // Text mode: each LF goes out as CR LF, everything else unchanged.
    const char* start = text;
    for (const char* p = text; *p; ++p) {
        if (*p != '\n') continue;
        if (!WriteRaw(file, start, static_cast<size_t>(p - start)) || !WriteRaw(file, "\r\n", 2))
            return false;
        start = p + 1;
    }
    return WriteRaw(file, start, std::strlen(start));
}

bool WriteSettingString(SettingsFile* file, const char* key, const char* value) {
    if (std::strcmp(key, "#") == 0) return WriteLine(file, "%s %s\n", key, value);
    return WriteLine(file, "%s = %s\n", key, value);
}

bool WriteSettingInt(SettingsFile* file, const char* key, int32_t value) {
    char number[16];
    std::snprintf(number, sizeof number, "%i", static_cast<int>(value));
    return WriteLine(file, "%s = %s\n", key, number);
}

bool WriteSettingColor(SettingsFile* file, const char* key, uint32_t color) {
    char parts[32];
    std::snprintf(parts, sizeof parts, "(%i, %i, %i)", static_cast<int>(color & 0xFF),
                  static_cast<int>(color >> 8 & 0xFF), static_cast<int>(color >> 16 & 0xFF));
    return WriteLine(file, "%s = %s\n", key, parts);
}

bool WriteSettingBool(SettingsFile* file, const char* key, int flag) {
    return WriteLine(file, "%s = %s\n", key, flag ? "yes" : "no");
}

bool WriteShortcutEntry(SettingsFile* file, int i, const ShortcutEntry* entry) {
    char key[32];
    std::snprintf(key, sizeof key, "NameLNK_%i", i);
    if (!WriteSettingString(file, key, entry->Name)) return false;
    std::snprintf(key, sizeof key, "FileLNK_%i", i);
    if (!WriteSettingString(file, key, entry->File)) return false;
    std::snprintf(key, sizeof key, "FlagLNK_%i", i);
    if (!WriteSettingInt(file, key, entry->Flag)) return false;
    return WriteSettingText(file, "\n");
}

bool WriteShortcutEntries(SettingsFile* file, const ShortcutEntry* entries, int count) {
    for (int i = 0; i < count; ++i)
        if (!WriteShortcutEntry(file, i, &entries[i])) return false;
    return true;
}
