/*
 * Decodes methods 2.0 and 1.5 in a plain way, to give the tests something to compare the
 * installer's decoders with. Both entry points reset the state, fill the input buffer and then
 * loop: refill, flush the window when space runs short, decode one step. Steps take bits with Peek
 * and Skip and put bytes in the circular window, from which Flush writes them out.
 * RemainingUnpackedSize ends the loop. All state is in S and outlives the call, as a solid entry
 * goes on from it.
 */
#include "tests/support/reference_decoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "installer/decode/packed_io.h"

namespace ref {
namespace {

constexpr uint32_t kWin = 1u << 20;
constexpr uint32_t kMask = kWin - 1;

// Unproductive steps in a row, after the packed data ran out, at which the
// reference gives up.
uint64_t GiveUp = 50000000;

Trace* Tr = nullptr;
// Below 0 the input buffer keeps its old content; otherwise the first Fill sets it to this byte,
// which makes reads beyond the packed data predictable.
int InputFill = -1;

void Count(StepKind kind) {
    if (Tr) ++Tr->Steps[kind];
}

// A prefix code ordered by length. LengthLimit[l] is the first left-aligned 16-bit value above the
// codes of up to l bits, and FirstPosition[l] is where the symbols of length l begin in
// SymbolList.
struct Table {
    uint32_t SymbolCount;
    uint32_t LengthLimit[16];
    uint32_t FirstPosition[16];
    uint32_t SymbolList[298];
};

struct Predictor {
    int32_t W[5];
    int32_t D1, D2, D3, D4;
    int32_t PrevDelta;
    uint32_t Sums[11];
    uint32_t Count;
    int32_t Last;
};

struct State {
    uint8_t* Window;
    uint32_t OutPos, FlushedPos;
    uint8_t In[8192];
    uint32_t InPos, Bit;
    int64_t InEnd; // moves down by 8160 at every refill that brings nothing, below 0 if need be
    // A ring of the last four distances; RecentIndex names the slot to be written next.
    uint32_t Recent[4];
    uint32_t RecentIndex;
    uint32_t PrevLen, PrevDist;
    uint8_t Saved[1028];
    bool Mm;
    uint32_t Channels, Channel;
    Table Pre, Main, Dist, Rep, Audio[4];
    Predictor P[4];
    int32_t Cross;
    // method 1.5
    uint32_t FlagByte;
    int32_t FlagBitsLeft;
    bool RunMode;
    uint32_t RepeatCount, Streak, Adjust, ShortAvg, LongAvg, ZeroAvg, LitAvg, DistAvg, Threshold,
        LongPri, LitPri;
    // In Lit, LongD and Flag the high byte of an entry is the symbol and the low byte its group
    // number. LitS, LongDS and FlagS give, for each group number, the place where that group now
    // starts. Short holds plain distances.
    uint32_t Lit[256], LitS[256], Short[256], LongD[256], LongDS[256], Flag[256], FlagS[256];
    // bookkeeping of the reference only
    bool Exhausted;
    bool ReadPast;
};

State S;
uint64_t Idle;

void Fail(const char* what) {
    std::fprintf(stderr, "reference decoder: %s\n", what);
    std::abort();
}

// Gives the next 16 bits from any bit offset, which takes three bytes. Skip does not check the
// position, so callers must refill in time or this aborts.
uint32_t Peek() {
    if (S.InPos + 2 >= 8192) Fail("peek outside the input buffer");
    uint32_t v =
        (uint32_t(S.In[S.InPos]) << 16) | (uint32_t(S.In[S.InPos + 1]) << 8) | S.In[S.InPos + 2];
    return (v >> (8 - S.Bit)) & 0xFFFF;
}

void Skip(uint32_t n) {
    if (Tr) Tr->BitsUsed += n;
    S.Bit += n;
    S.InPos += S.Bit / 8;
    S.Bit %= 8;
}

void Fill(bool first) {
    if (first) {
        if (InputFill >= 0) std::memset(S.In, InputFill, sizeof S.In);
        if (Tr) *Tr = Trace{};
        int32_t r = ReadPackedBytes(S.In, 8192);
        S.InEnd = r;
        S.InPos = 0;
        S.Exhausted = false;
        return;
    }
    // The last 32 bytes move to the front so that a code may cross the refill. InPos must be at
    // least 8160 here, or the subtraction would wrap; the callers refill only above 8162.
    for (int i = 0; i < 32; ++i) S.In[i] = S.In[8160 + i];
    S.InPos -= 8160;
    int32_t r = ReadPackedBytes(S.In + 32, 8160);
    if (r > 0) {
        S.InEnd = r + 32;
        S.Exhausted = false;
    } else {
        S.InEnd -= 8160;
        S.Exhausted = true;
    }
}

void Flush() {
    // Pending bytes that wrap round the end need two writes: from 0xFFF00 to 0x100 these are 256
    // bytes at the end and 256 at the start.
    if (S.OutPos < S.FlushedPos) {
        WriteUnpackedBytes(S.Window + S.FlushedPos, int32_t(kWin - S.FlushedPos));
        WriteUnpackedBytes(S.Window, int32_t(S.OutPos));
    } else {
        WriteUnpackedBytes(S.Window + S.FlushedPos, int32_t(S.OutPos - S.FlushedPos));
    }
    S.FlushedPos = S.OutPos;
}

void Copy(uint32_t dist, uint32_t len) {
    RemainingUnpackedSize -= len;
    // The loop runs while RemainingUnpackedSize >= 0 after taking one off.
    if (Tr && RemainingUnpackedSize < -1) Tr->Overran = true;
    // Bytes go one at a time because source and target may overlap: distance 1 with length 5
    // repeats the last byte five times. A match is not cut at the entry's size, so it can take
    // RemainingUnpackedSize below -1.
    for (uint32_t i = 0; i < len; ++i) {
        S.Window[S.OutPos] = S.Window[(S.OutPos - dist) & kMask];
        S.OutPos = (S.OutPos + 1) & kMask;
    }
}

void Reset(bool solid) {
    S.InPos = 0;
    S.Bit = 0;
    S.ReadPast = false;
    // A solid entry starts on a new byte of input but keeps window, distances and predictors,
    // since its matches may reach into the entries before it.
    if (solid) return;
    S.Channel = 0;
    S.Cross = 0;
    std::memset(S.P, 0, sizeof S.P);
    std::memset(S.Recent, 0, sizeof S.Recent);
    S.RecentIndex = 0;
    S.PrevLen = 0;
    S.PrevDist = 0;
    std::memset(S.Window, 0, kWin);
    std::memset(S.Saved, 0, sizeof S.Saved);
    S.FlushedPos = 0;
    S.OutPos = 0;
}

// ---- method 2.0 ----

void Build(const uint8_t* lengths, uint32_t count, Table& t) {
    uint32_t c[16] = {};
    for (uint32_t i = 0; i < count; ++i) c[lengths[i] % 16]++;
    t.LengthLimit[0] = 0;
    t.FirstPosition[0] = 0;
    uint64_t n = 0;
    for (uint32_t l = 1; l <= 15; ++l) {
        // Lengths 1, 2, 2 give n = 2 and the limit 0x8000 for one bit, then n = 8 and 65536 for
        // two bits, which is clamped to 65535. The clamp loses nothing, as Symbol compares values
        // of at most 0xFFFE.
        n = 2 * (n + c[l]);
        uint64_t lim = n << (15 - l);
        t.LengthLimit[l] = lim > 65535 ? 65535 : uint32_t(lim);
        t.FirstPosition[l] = t.FirstPosition[l - 1] + (l - 1 == 0 ? 0 : c[l - 1]);
    }
    uint32_t fill[16];
    for (uint32_t l = 0; l < 16; ++l) fill[l] = t.FirstPosition[l];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t l = lengths[i] % 16;
        if (l > 0) t.SymbolList[fill[l]++] = i;
    }
    t.SymbolCount = count;
}

uint32_t Symbol(const Table& t) {
    // Codes have at most 15 bits, so the lowest bit is cleared. With lengths 1, 2, 2 the value
    // 0xC000 is not below 0x8000, so l is 2 and the position is 1 + (0x4000 >> 14) = 2.
    uint32_t v = Peek() & 0xFFFE;
    uint32_t l = 15;
    for (uint32_t k = 1; k <= 14; ++k) {
        if (v < t.LengthLimit[k]) {
            l = k;
            break;
        }
    }
    Skip(l);
    uint32_t p = t.FirstPosition[l] + ((v - t.LengthLimit[l - 1]) >> (16 - l));
    // A code that is not full can lead beyond the alphabet; position 0 then keeps the read inside
    // the table.
    if (p >= t.SymbolCount) p = 0;
    return t.SymbolList[p];
}

uint32_t Bits(uint32_t n) {
    if (n == 0) return 0;
    uint32_t v = Peek() >> (16 - n);
    Skip(n);
    return v;
}

void TableBlock() {
    if (S.InPos > 8167) Fill(false);
    uint32_t b = Peek();
    S.Mm = (b & 0x8000) != 0;
    // The new lengths are coded as differences from the saved ones. When this bit is clear they
    // start from zero.
    if (!(b & 0x4000)) std::memset(S.Saved, 0, 1028);
    Skip(2);
    uint32_t count;
    if (S.Mm) {
        S.Channels = ((b >> 12) & 3) + 1;
        // The new block may have fewer channels than the last, and the index must stay inside
        // them.
        if (S.Channel >= S.Channels) S.Channel = 0;
        Skip(2);
        count = 257 * S.Channels;
    } else {
        // 298 main, 48 distance and 28 repeat lengths, in the order in which they are split below.
        count = 374;
    }
    uint8_t pre[19];
    for (int i = 0; i < 19; ++i) {
        pre[i] = uint8_t(Peek() >> 12);
        Skip(4);
    }
    Build(pre, 19, S.Pre);
    uint8_t nl[1028];
    std::memset(nl, 0, sizeof nl);
    uint32_t i = 0;
    while (i < count) {
        // The check is repeated for each symbol because the lengths can outrun the buffer. From
        // 8187, a code of 15 bits moves InPos to 8189 at most, and the Peek for the repeat count
        // then ends at byte 8191.
        if (S.InPos > 8187) Fill(false);
        uint32_t p = Symbol(S.Pre);
        if (p <= 15) {
            // Sums wrap at 16: a saved 14 and a difference of 3 give 1.
            nl[i] = uint8_t((p + S.Saved[i]) % 16);
            i++;
        } else if (p == 16) {
            uint32_t n = (Peek() >> 14) + 3;
            Skip(2);
            // A repeat at the very start has no length before it and writes zeros. Runs are also
            // cut at `count`, so they cannot leave the array.
            uint8_t prev = i == 0 ? 0 : nl[i - 1];
            while (n > 0 && i < count) {
                nl[i++] = prev;
                n--;
            }
        } else if (p == 17) {
            uint32_t n = (Peek() >> 13) + 3;
            Skip(3);
            while (n > 0 && i < count) {
                nl[i++] = 0;
                n--;
            }
        } else if (p == 18) {
            uint32_t n = (Peek() >> 9) + 11;
            Skip(7);
            while (n > 0 && i < count) {
                nl[i++] = 0;
                n--;
            }
        } else {
            Fail("pre-code symbol above 18");
        }
    }
    // If the input ended inside the block, the lengths are not real. The decoding tables and the
    // saved lengths then stay as they were.
    if (int64_t(S.InPos) > S.InEnd) return;
    if (S.Mm) {
        for (uint32_t ch = 0; ch < S.Channels; ++ch) Build(nl + 257 * ch, 257, S.Audio[ch]);
    } else {
        Build(nl, 298, S.Main);
        Build(nl + 298, 48, S.Dist);
        Build(nl + 346, 28, S.Rep);
    }
    std::memcpy(S.Saved, nl, 1028);
}

void Emit(uint32_t len, uint32_t dist) {
    S.Recent[S.RecentIndex % 4] = dist;
    // The index may grow without bound here, since 2^32 is a multiple of 4 and the slot stays
    // right even when it wraps.
    S.RecentIndex += 1;
    S.PrevDist = dist;
    S.PrevLen = len;
    Copy(dist, len);
}

const uint32_t LBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                            24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint32_t LBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const uint32_t DBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
uint32_t DBits(uint32_t d) {
    static const uint32_t b[34] = {0, 0, 0, 0, 1, 1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,
                                   7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15};
    // From index 34 on the bases are 65536 apart, which takes 16 extra bits.
    return d < 34 ? b[d] : 16;
}
const uint32_t NBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint32_t NBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

uint8_t Audio(uint32_t delta) {
    Predictor& r = S.P[S.Channel];
    r.Count++;
    r.D4 = r.D3;
    r.D3 = r.D2;
    // The order matters: D2 is the change between the last two differences and needs D1 before the
    // next line replaces it.
    r.D2 = r.PrevDelta - r.D1;
    r.D1 = r.PrevDelta;
    // Weights count in eighths, so the last sample is multiplied by 8 and the sum shifted back by
    // 3.
    int32_t s = 8 * r.Last + r.W[0] * r.D1 + r.W[1] * r.D2 + r.W[2] * r.D3 + r.W[3] * r.D4 +
                r.W[4] * S.Cross;
    int32_t pred = (s >> 3) & 0xFF;
    // This can go below 0, as with 5 - 10 = -5, which is written as 251. Last may keep it, because
    // later uses take only the low 8 bits.
    int32_t value = pred - int32_t(delta);
    int32_t e = (delta >= 128 ? int32_t(delta) - 256 : int32_t(delta)) * 8;
    int32_t h[5] = {r.D1, r.D2, r.D3, r.D4, S.Cross};
    r.Sums[0] += Abs(e);
    // Each pair of sums tells how large the error would have been with that weight one lower or
    // one higher.
    for (int k = 0; k < 5; ++k) {
        r.Sums[1 + 2 * k] += Abs(e - h[k]);
        r.Sums[2 + 2 * k] += Abs(e + h[k]);
    }
    int32_t d = value - r.Last;
    d &= 0xFF;
    if (d >= 128) d -= 256;
    r.PrevDelta = d;
    // The next call uses this, so with several channels it carries over the change of the channel
    // just decoded.
    S.Cross = d;
    r.Last = value;
    // Every 32 samples the smallest sum wins, and a tie goes to the lower index. Index 0 means no
    // change; 1 and 2 lower or raise W[0], 3 and 4 W[1], and so on. The checks let a weight run
    // from -17 to 16.
    if (r.Count % 32 == 0) {
        uint32_t min = r.Sums[0];
        int idx = 0;
        r.Sums[0] = 0;
        for (int k = 1; k <= 10; ++k) {
            if (r.Sums[k] < min) {
                min = r.Sums[k];
                idx = k;
            }
            r.Sums[k] = 0;
        }
        if (idx > 0) {
            int32_t& w = r.W[(idx - 1) / 2];
            if (idx % 2 == 1) {
                if (w >= -16) w--;
            } else {
                if (w < 16) w++;
            }
        }
    }
    return uint8_t(value & 0xFF);
}

// ---- method 1.5 ----

struct Code {
    uint32_t Start;
    uint32_t Limits[12];
    uint32_t Starts[13];
};
const Code LenA = {
    2,
    {0x8000, 0xA000, 0xC000, 0xD000, 0xE000, 0xEA00, 0xEE00, 0xF000, 0xF200, 0xF200, 0xFFFF},
    {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32}};
const Code LenB = {3,
                   {0xA000, 0xC000, 0xD000, 0xE000, 0xEA00, 0xEE00, 0xF000, 0xF200, 0xF240, 0xFFFF},
                   {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36}};
const Code Pl0 = {4,
                  {0x8000, 0xC000, 0xE000, 0xF200, 0xF200, 0xF200, 0xF200, 0xF200, 0xFFFF},
                  {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33}};
const Code Pl1 = {5,
                  {0x2000, 0xC000, 0xE000, 0xF000, 0xF200, 0xF200, 0xF7E0, 0xFFFF},
                  {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127}};
const Code Pl2 = {5,
                  {0x1000, 0x2400, 0x8000, 0xC000, 0xFA00, 0xFFFF, 0xFFFF, 0xFFFF},
                  {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0}};
const Code Pl3 = {6,
                  {0x0800, 0x2400, 0xEE00, 0xFE80, 0xFFFF, 0xFFFF, 0xFFFF},
                  {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0}};
const Code Pl4 = {
    8, {0xFF00, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}};

uint32_t Place(uint32_t bits, const Code& c) {
    // Codes have at most 12 bits, so the low four are cleared. That also ends the search, as
    // 0xFFF0 is below the closing 0xFFFF. With Pl0, 0x8800 passes the first limit, so n is 5 and
    // the result is (0x0800 >> 11) + 8 = 9.
    uint32_t v = bits & 0xFFF0;
    uint32_t n = c.Start;
    int i = 0;
    while (c.Limits[i] <= v) {
        i++;
        n++;
    }
    Skip(n);
    return ((v - (i == 0 ? 0 : c.Limits[i - 1])) >> (16 - n)) + c.Starts[n];
}

void Rescale(uint32_t* t, uint32_t* s) {
    // Splits the table into eight groups of 32 without moving a symbol: places 0 to 31 get group
    // 7, the last 32 get group 0. The starts match: group 6 begins at 32 and group 0 at 224.
    for (int p = 0; p < 256; ++p) t[p] = (t[p] & 0xFFFFFF00u) | uint32_t(7 - p / 32);
    for (int u = 0; u < 256; ++u) s[u] = 0;
    for (int u = 0; u <= 6; ++u) s[u] = uint32_t((7 - u) * 32);
}

// Moves a used symbol towards the front: it swaps with the first entry of its group and joins the
// next higher group. Just after Rescale, place 40 is in group 6, so it swaps with place 32,
// becomes group 7, and group 6 then starts at 33.
uint32_t Promote(uint32_t* t, uint32_t* s, uint32_t p, bool literal) {
    for (;;) {
        uint32_t x = t[p];
        uint32_t n = s[x & 0xFF];
        s[x & 0xFF] += 1;
        x += 1;
        // For literals the limit is 0xA1; elsewhere the low byte has wrapped to 0 and the carry
        // would have changed the symbol. Rescale renumbers the table, so the entry is read again.
        bool test = literal ? (x & 0xFF) > 0xA1 : (x & 0xFF) == 0;
        if (test) {
            Rescale(t, s);
            continue;
        }
        if (n > 255) Fail("group start outside the table");
        t[p] = t[n];
        t[n] = x;
        return x;
    }
}

void ReadFlag() {
    Count(kStepFlagByte);
    uint32_t p = Place(Peek(), Pl2) & 0xFF;
    S.FlagByte = S.Flag[p] >> 8;
    Promote(S.Flag, S.FlagS, p, false);
}

void Record(uint32_t len, uint32_t dist) {
    S.Recent[S.RecentIndex % 4] = dist;
    S.RecentIndex = (S.RecentIndex + 1) % 4;
    S.PrevLen = len;
    S.PrevDist = dist;
    Copy(dist, len);
}

void Literal() {
    uint32_t b = Peek();
    // LitAvg follows the places of recent literals, scaled by 256: small places choose the code
    // that is short for them. The starting value 0x3500 chooses Pl1.
    const Code* c = S.LitAvg > 0x75FF   ? &Pl4
                    : S.LitAvg > 0x5DFF ? &Pl3
                    : S.LitAvg > 0x35FF ? &Pl2
                    : S.LitAvg > 0x0DFF ? &Pl1
                                        : &Pl0;
    int32_t p = int32_t(Place(b, *c) & 0xFF);
    if (S.RunMode) {
        // In run mode places are one lower, to make room for an escape at 0. A decoded 256 was
        // masked to 0 as well; the bits above 0x0FFF tell it apart, and it becomes place 255.
        if (p == 0 && b > 0x0FFF) p = 256;
        p -= 1;
        if (p == -1) {
            uint32_t b2 = Peek();
            Skip(1);
            if (b2 & 0x8000) {
                Count(kStepRunEnd);
                S.RunMode = false;
                S.Streak = 0;
                return;
            }
            uint32_t len = (b2 & 0x4000) ? 4 : 3;
            Skip(1);
            // The distance is a coded part times 32 plus five plain bits: 3 and 9 give 105. It
            // goes straight to Copy, so run matches do not change the recent distances or the
            // previous match.
            uint32_t d = Place(Peek(), Pl2);
            uint32_t dist = d * 32 + (Peek() >> 11);
            Skip(5);
            Count(kStepRunMatch);
            Copy(dist, len);
            return;
        }
        Count(kStepRunLiteral);
    } else {
        // The switch waits until the flag byte is used up, since run mode reads no flags. This
        // literal is still an ordinary one.
        if (S.Streak >= 16 && S.FlagBitsLeft == 0) S.RunMode = true;
        S.Streak += 1;
        Count(kStepLiteral);
    }
    S.LitAvg += uint32_t(p);
    S.LitAvg -= S.LitAvg >> 8;
    // LitPri and LongPri weigh literals against long matches. When one overflows it drops to 0x90
    // and the other is halved, and DecodeMethod15 gives the shorter flag to the one ahead.
    S.LitPri += 16;
    if (S.LitPri > 0xFF) {
        S.LitPri = 0x90;
        S.LongPri >>= 1;
    }
    S.Window[S.OutPos] = uint8_t((S.Lit[p] >> 8) & 0xFF);
    S.OutPos += 1;
    RemainingUnpackedSize -= 1;
    Promote(S.Lit, S.LitS, uint32_t(p), true);
}

void LongMatch() {
    Count(kStepLong);
    S.Streak = 0;
    S.LongPri += 16;
    if (S.LongPri > 0xFF) {
        S.LongPri = 0x90;
        S.LitPri >>= 1;
    }
    uint32_t a2 = S.LongAvg;
    uint32_t b = Peek();
    uint32_t l;
    if (S.LongAvg >= 122) {
        l = Place(b, LenB);
    } else if (S.LongAvg >= 64) {
        // Below an average of 64 the length is the number of zero bits before the first 1: 0x2000
        // gives 2 and uses 3 bits. With eight or more zeros the 16 bits are the length itself.
        l = Place(b, LenA);
    } else if (b < 0x100) {
        l = b;
        Skip(16);
    } else {
        l = 0;
        while (!(b & (0x8000u >> l))) l++;
        Skip(l + 1);
    }
    S.LongAvg += l;
    S.LongAvg -= S.LongAvg >> 5;
    b = Peek();
    const Code* c = S.DistAvg > 0x28FF ? &Pl2 : S.DistAvg > 0x06FF ? &Pl1 : &Pl0;
    uint32_t p = Place(b, *c) & 0xFF;
    S.DistAvg += p;
    S.DistAvg -= S.DistAvg >> 8;
    uint32_t x = Promote(S.LongD, S.LongDS, p, false);
    // Eight bits are joined to the symbol, but the shift drops the lowest, so only seven are used
    // up: symbol 0x12 and bits 0x34 give 0x1234 >> 1 = 0x91A.
    uint32_t dist = ((x & 0xFF00) | (Peek() >> 8)) >> 1;
    Skip(7);
    // The rules below need the average and the threshold as they were before this match, so both
    // are saved first.
    uint32_t a3 = S.ZeroAvg;
    uint32_t th = S.Threshold;
    if (l != 1 && l != 4) {
        if (l == 0 && dist <= th) {
            S.ZeroAvg += 1;
            S.ZeroAvg -= S.ZeroAvg >> 8;
        } else if (S.ZeroAvg > 0) {
            S.ZeroAvg -= 1;
        }
    }
    // With l = 0, distance 100 and threshold 0x2001 the length is 0 + 3 + 8 = 11.
    uint32_t len = l + 3;
    if (dist >= th) len += 1;
    if (dist <= 256) len += 8;
    if (a3 > 0xB0 || (S.LitAvg >= 0x2A00 && a2 < 0x40))
        S.Threshold = 0x7F00;
    else
        S.Threshold = 0x2001;
    Record(len, dist);
}

// The width 99 is a placeholder, which ShortMatch replaces by 3 or 4 on its copy, depending on
// Adjust.
const uint32_t SBits1[15] = {1, 99, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4};
const uint32_t SPat1[15] = {0x00, 0xA0, 0xD0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE,
                            0xFF, 0xC0, 0x80, 0x90, 0x98, 0x9C, 0xB0};
const uint32_t SBits2[15] = {2, 3, 3, 99, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4};
const uint32_t SPat2[15] = {0x00, 0x40, 0x60, 0xA0, 0xD0, 0xE0, 0xF0, 0xF8,
                            0xFC, 0xC0, 0x80, 0x90, 0x98, 0x9C, 0xB0};

void ShortMatch() {
    S.Streak = 0;
    uint32_t b = Peek();
    // After two repeats in a row one bit decides on another. If it is 0, the bit is shifted out of
    // `b` and normal decoding goes on.
    if (S.RepeatCount == 2) {
        Skip(1);
        if (b >= 0x8000) {
            Count(kStepRepeatBit);
            Copy(S.PrevDist, S.PrevLen);
            return;
        }
        b = b * 2;
        S.RepeatCount = 0;
    }
    b = (b >> 8) & 0xFF;
    uint32_t bits[15];
    const uint32_t* pat;
    if (S.ShortAvg < 37) {
        std::memcpy(bits, SBits1, sizeof bits);
        bits[1] = 3 + S.Adjust;
        pat = SPat1;
    } else {
        std::memcpy(bits, SBits2, sizeof bits);
        bits[3] = 3 + S.Adjust;
        pat = SPat2;
    }
    uint32_t k = 0;
    while (k < 15) {
        // Keeps the top bits[k] bits of the byte: for 3 bits, 0xFF00 >> 3 leaves 0xE0.
        uint32_t mask = (0xFF00u >> bits[k]) & 0xFF;
        if ((b & mask) == (pat[k] & mask)) break;
        k++;
    }
    if (k == 15) Fail("no short code matched");
    Skip(bits[k]);
    if (k == 9) {
        Count(kStepRepeat);
        S.RepeatCount += 1;
        Copy(S.PrevDist, S.PrevLen);
    } else if (k == 14) {
        Count(kStepFar);
        S.RepeatCount = 0;
        uint32_t len = Place(Peek(), LenB) + 5;
        // Far distances run from 0x8000 to 0xFFFF, just above what LongMatch can reach. They
        // become the previous match but do not enter the recent distances.
        uint32_t dist = (Peek() >> 1) | 0x8000;
        Skip(15);
        S.PrevLen = len;
        S.PrevDist = dist;
        Copy(dist, len);
    } else if (k >= 10) {
        S.RepeatCount = 0;
        uint32_t dist = S.Recent[(S.RecentIndex - (k - 9)) % 4];
        uint32_t len = Place(Peek(), LenA) + 2;
        // This length with the newest distance is not a match: it switches the width of one short
        // code between 3 and 4 bits.
        if (len == 257 && k == 10) {
            Count(kStepToggle);
            S.Adjust ^= 1;
            return;
        }
        Count(kStepRecent);
        if (dist > 256) len++;
        if (dist >= S.Threshold) len++;
        Record(len, dist);
    } else {
        Count(kStepShort);
        S.RepeatCount = 0;
        S.ShortAvg += k;
        S.ShortAvg -= S.ShortAvg >> 4;
        uint32_t p = Place(Peek(), Pl2) & 0xFF;
        uint32_t d = S.Short[p];
        // A used distance moves up by just one place; this table has no groups. `d` was read
        // before the swap.
        if (p > 0) {
            uint32_t t = S.Short[p];
            S.Short[p] = S.Short[p - 1];
            S.Short[p - 1] = t;
        }
        Record(k + 2, d + 1);
    }
}

uint32_t NextFlag() {
    S.FlagBitsLeft -= 1;
    if (S.FlagBitsLeft < 0) {
        ReadFlag();
        // Seven, because the flag returned now is the first of the eight.
        S.FlagBitsLeft = 7;
    }
    uint32_t f = (S.FlagByte >> 7) & 1;
    S.FlagByte <<= 1;
    return f;
}

// The top of a step: refill, then end the entry if the bits read so far
// reach beyond the last packed byte.
bool StepStart() {
    // At 8162 or below, at least 30 bytes of the buffer lie ahead, enough for the codes of one
    // step.
    if (S.InPos > 8162) Fill(false);
    if (int64_t(S.InPos) > S.InEnd) {
        S.ReadPast = true;
        return false;
    }
    return true;
}

// Counts unproductive steps once the input has run out.
bool GaveUp(int64_t before) {
    if (RemainingUnpackedSize != before || !S.Exhausted) {
        Idle = 0;
        return false;
    }
    return ++Idle >= GiveUp;
}

} // namespace

// Clears the decoding state only; the give-up limit, the trace and the input fill stay as set.
void ResetAll() { std::memset(&S, 0, sizeof S); }

void SetGiveUp(uint64_t steps) { GiveUp = steps; }

void SetTrace(Trace* trace) { Tr = trace; }

void SetInputFill(int fill) { InputFill = fill; }

bool ReadPastInput() { return S.ReadPast; }

bool DecodeMethod20(uint8_t* window, bool solid) {
    S.Window = window;
    Reset(solid);
    Fill(true);
    // A solid entry starts without a table block: it uses the tables in memory, which the end of
    // the entry before may have renewed.
    if (!solid) TableBlock();
    // With one taken off, the loop runs while the count is 0 or more: size 1 decodes one literal,
    // and size 0 does nothing.
    RemainingUnpackedSize -= 1;
    bool ok = true;
    Idle = 0;
    while (RemainingUnpackedSize >= 0) {
        S.OutPos %= kWin;
        if (!StepStart()) break;
        // Less than 270 bytes ahead lie bytes not yet written out, which the next match could
        // overwrite. The longest match here is 224 + 3 + 31 + 2 = 260. Equal positions mean that
        // nothing is pending.
        if (((S.FlushedPos - S.OutPos) & kMask) < 270 && S.FlushedPos != S.OutPos) Flush();
        int64_t before = RemainingUnpackedSize;
        if (S.Mm) {
            uint32_t d = Symbol(S.Audio[S.Channel]);
            if (d == 256) {
                TableBlock();
            } else {
                S.Window[S.OutPos] = Audio(d);
                S.OutPos += 1;
                S.Channel = (S.Channel + 1) % S.Channels;
                RemainingUnpackedSize -= 1;
            }
        } else {
            uint32_t s = Symbol(S.Main);
            if (s < 256) {
                S.Window[S.OutPos] = uint8_t(s);
                S.OutPos += 1;
                RemainingUnpackedSize -= 1;
            } else if (s >= 270) {
                uint32_t k = s - 270;
                uint32_t len = LBase[k] + 3 + Bits(LBits[k]);
                uint32_t d = Symbol(S.Dist);
                uint32_t dist = DBase[d] + 1 + Bits(DBits(d));
                // Far matches get a longer length than coded, one more from each of the two
                // distance bounds.
                if (dist >= 0x2000) len += 1;
                if (dist >= 0x40000) len += 1;
                Emit(len, dist);
            } else if (s == 269) {
                TableBlock();
            } else if (s == 256) {
                Emit(S.PrevLen, S.PrevDist);
            } else if (s <= 260) {
                uint32_t dist = S.Recent[(S.RecentIndex - (s - 256)) % 4];
                uint32_t k = Symbol(S.Rep);
                uint32_t len = LBase[k] + 2 + Bits(LBits[k]);
                if (dist >= 0x101) len += 1;
                if (dist >= 0x2000) len += 1;
                if (dist >= 0x40000) len += 1;
                Emit(len, dist);
            } else {
                // These eight symbols stand for matches of two bytes, at distances from 1 to 192 +
                // 1 + 63 = 256.
                uint32_t n = s - 261;
                uint32_t dist = NBase[n] + 1 + Bits(NBits[n]);
                Emit(2, dist);
            }
        }
        if (GaveUp(before)) {
            ok = false;
            RemainingUnpackedSize = -1;
            break;
        }
    }
    // With at least five bytes left, the symbol after the last byte is read too: it may announce
    // the tables that a following solid entry needs.
    if (S.InEnd >= int64_t(S.InPos) + 5) {
        if (S.Mm) {
            if (Symbol(S.Audio[S.Channel]) == 256) TableBlock();
        } else {
            if (Symbol(S.Main) == 269) TableBlock();
        }
    }
    Flush();
    return ok;
}

bool DecodeMethod15(uint8_t* window, bool solid) {
    S.Window = window;
    Reset(solid);
    // Flag bits and run mode belong to the bit stream of one entry, so they start afresh even in a
    // solid one. The averages and tables below are kept.
    S.FlagBitsLeft = 0;
    S.FlagByte = 0;
    S.RunMode = false;
    S.RepeatCount = 0;
    if (!solid) {
        S.Streak = 0;
        S.Adjust = 0;
        S.ShortAvg = 0;
        S.LongAvg = 0;
        S.ZeroAvg = 0;
        S.LitAvg = 0x3500;
        S.DistAvg = 0;
        S.Threshold = 0x2001;
        S.LongPri = 0x80;
        S.LitPri = 0x80;
    }
    Fill(true);
    if (!solid) {
        for (uint32_t p = 0; p < 256; ++p) {
            S.Lit[p] = p * 256;
            S.LongD[p] = p * 256;
            S.Short[p] = p;
            S.Flag[p] = ((256 - p) % 256) * 256;
            S.LitS[p] = 0;
            S.LongDS[p] = 0;
            S.FlagS[p] = 0;
        }
        // Only the long-distance table starts out in groups; the literal and flag tables start
        // with everything in group 0.
        Rescale(S.LongD, S.LongDS);
        S.OutPos = 0;
    } else {
        S.OutPos = S.FlushedPos;
    }
    RemainingUnpackedSize -= 1;
    if (RemainingUnpackedSize >= 0) {
        ReadFlag();
        // Eight, not seven as in NextFlag, because none of these flags has been used yet.
        S.FlagBitsLeft = 8;
    }
    bool ok = true;
    Idle = 0;
    while (RemainingUnpackedSize >= 0) {
        S.OutPos %= kWin;
        if (!StepStart()) break;
        if (((S.FlushedPos - S.OutPos) & kMask) < 270 && S.FlushedPos != S.OutPos) Flush();
        int64_t before = RemainingUnpackedSize;
        if (S.RunMode) {
            Literal();
        } else {
            // Flag 1 means the kind that is ahead, 01 the other one and 00 a short match. Both
            // priorities start at 0x80, and a tie puts literals first.
            bool longFirst = S.LongPri > S.LitPri;
            if (NextFlag()) {
                if (longFirst)
                    LongMatch();
                else
                    Literal();
            } else if (NextFlag()) {
                if (longFirst)
                    Literal();
                else
                    LongMatch();
            } else {
                ShortMatch();
            }
        }
        if (GaveUp(before)) {
            ok = false;
            RemainingUnpackedSize = -1;
            break;
        }
    }
    Flush();
    return ok;
}

} // namespace ref
