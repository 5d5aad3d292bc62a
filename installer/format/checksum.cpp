#include "installer/format/checksum.h"

#include <cstring>

#include "installer/format/little_endian.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define CRC_HAVE_CLMUL 1
#endif

namespace {

// CrcTables[0] is the byte table; CrcTables[k][n] is the CRC of byte n
// followed by k zero bytes, which lets the update fold eight bytes per step
// ("slicing by eight") with results identical to the byte-wise loop.
uint32_t CrcTables[8][256];
bool CrcTablesBuilt = false;

#ifdef CRC_HAVE_CLMUL
// Carry-less multiplication folds 64 bytes per step. The constants are powers
// of x modulo the reflected polynomial: x^(4*128+32) and x^(4*128-32) to fold
// four lanes over 512 bits, x^(128+32) and x^(128-32) to fold one lane over
// 128 bits, x^64 for the last 64 bits, then the Barrett constants (floor of
// x^64 / P and P itself) reduce to 32 bits. Needs at least 64 bytes; takes a
// multiple of 16 and returns how many bytes it consumed.
#define CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

CLMUL_TARGET inline __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Multiplies both halves by their constants and adds them: one fold step.
CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

CLMUL_TARGET size_t Crc32Clmul(uint32_t& value, const uint8_t* data, size_t length) {
    const __m128i kFold4 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i kFold1 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i kFold64 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i kBarrett = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);
    const __m128i kLow32 = _mm_set_epi32(0, 0, 0, -1);

    const uint8_t* p = data;
    size_t left = length & ~size_t(15);
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(value)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    left -= 64;
    while (left >= 64) {
        x0 = _mm_xor_si128(fold(x0, kFold4), load(p));
        x1 = _mm_xor_si128(fold(x1, kFold4), load(p + 16));
        x2 = _mm_xor_si128(fold(x2, kFold4), load(p + 32));
        x3 = _mm_xor_si128(fold(x3, kFold4), load(p + 48));
        p += 64;
        left -= 64;
    }
    x0 = _mm_xor_si128(fold(x0, kFold1), x1);
    x0 = _mm_xor_si128(fold(x0, kFold1), x2);
    x0 = _mm_xor_si128(fold(x0, kFold1), x3);
    while (left >= 16) {
        x0 = _mm_xor_si128(fold(x0, kFold1), load(p));
        p += 16;
        left -= 16;
    }
    // 128 bits to 64.
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, kFold1, 0x10), _mm_srli_si128(x0, 8));
    // 64 bits to 32 plus the 32 to reduce.
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, kLow32), kFold64, 0x00),
                       _mm_srli_si128(x0, 4));
    // Barrett reduction to the 32-bit remainder.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, kLow32), kBarrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, kLow32), kBarrett, 0x00);
    value = uint32_t(_mm_extract_epi32(_mm_xor_si128(t, x0), 1));
    return size_t(p - data);
}

bool HaveClmul() {
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}
#endif

} // namespace

void BuildCrcTable() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t v = n;
        for (int i = 0; i < 8; i++) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        CrcTables[0][n] = v;
    }
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t v = CrcTables[0][n];
        for (int k = 1; k < 8; k++) {
            v = CrcTables[0][v & 0xFF] ^ (v >> 8);
            CrcTables[k][n] = v;
        }
    }
    CrcTablesBuilt = true;
}

uint32_t Crc32Update(uint32_t value, const uint8_t* data, size_t length) {
    if (!CrcTablesBuilt) BuildCrcTable();
#ifdef CRC_HAVE_CLMUL
    if (length >= 64 && HaveClmul()) {
        size_t done = Crc32Clmul(value, data, length);
        data += done;
        length -= done;
    }
#endif
    while (length >= 8) {
        uint32_t lo = GetLe32(data) ^ value;
        uint32_t hi = GetLe32(data + 4);
        value = CrcTables[7][lo & 0xFF] ^ CrcTables[6][(lo >> 8) & 0xFF] ^
                CrcTables[5][(lo >> 16) & 0xFF] ^ CrcTables[4][lo >> 24] ^ CrcTables[3][hi & 0xFF] ^
                CrcTables[2][(hi >> 8) & 0xFF] ^ CrcTables[1][(hi >> 16) & 0xFF] ^
                CrcTables[0][hi >> 24];
        data += 8;
        length -= 8;
    }
    while (length-- > 0) value = CrcTables[0][(value ^ *data++) & 0xFF] ^ (value >> 8);
    return value;
}

uint16_t Checksum16Update(uint16_t value, const uint8_t* data, size_t length) {
    uint32_t v = value;
    for (size_t i = 0; i < length; i++) {
        v = (v + data[i]) & 0xFFFF;
        v = ((v << 1) | (v >> 15)) & 0xFFFF;
    }
    return uint16_t(v);
}

uint32_t ChecksumUpdate(uint32_t value, const uint8_t* data, size_t length, int kind) {
    if (kind == kChecksum16) return Checksum16Update(uint16_t(value & 0xFFFF), data, length);
    return Crc32Update(value, data, length);
}
