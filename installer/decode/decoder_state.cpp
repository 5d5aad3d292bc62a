#include "installer/decode/decoder_state.h"

#include "installer/decode/packed_io.h"
#include "installer/decode/stall_guard.h"

namespace decode {

DecoderState Decoder;

namespace {

// The window reads as zeros before an entry's first byte. Every byte written
// since the last clear was flushed, and FlushWindow moved WindowDirtyEnd past
// it, so clearing below WindowDirtyEnd is enough: a run of small entries
// clears what each wrote, not the whole 1 MiB each time.
void ClearWindow() {
    uint32_t dirty =
        Decoder.ClearedWindow == Decoder.UnpackWindow ? Decoder.WindowDirtyEnd : kWindowSize;
    std::memset(Decoder.UnpackWindow, 0, dirty);
    Decoder.ClearedWindow = Decoder.UnpackWindow;
    Decoder.WindowDirtyEnd = 0;
}

} // namespace

void ResetDecoderState(bool solid) {
    Decoder.InPos = 0;
    Decoder.BitOffset = 0;
    Decoder.ReadPastInput = false;
    ResetStallGuard();
    if (solid) return;
    Decoder.CurrentChannel = 0;
    Decoder.CrossDelta = 0;
    std::memset(Decoder.ChannelPredictors, 0, sizeof Decoder.ChannelPredictors);
    std::memset(Decoder.RecentDistances, 0, sizeof Decoder.RecentDistances);
    Decoder.RecentIndex = 0;
    Decoder.PrevMatchLength = 0;
    Decoder.PrevMatchDistance = 0;
    ClearWindow();
    std::memset(Decoder.SavedLengths, 0, sizeof Decoder.SavedLengths);
    Decoder.FlushedPos = 0;
    Decoder.OutPos = 0;
}

void FillInput(bool first) {
    if (first) {
        int32_t got = ReadPackedBytes(Decoder.InputBuffer, int32_t(kInputSize));
        Decoder.InputEnd = got > 0 ? uint32_t(got) : 0;
        Decoder.InPos = 0;
        Decoder.InputExhausted = false;
        if (got > 0) ++Decoder.InputGeneration;
        return;
    }
    std::memmove(Decoder.InputBuffer, Decoder.InputBuffer + kInputRefill, kInputCarry);
    Decoder.InPos -= kInputRefill;
    int32_t got = ReadPackedBytes(Decoder.InputBuffer + kInputCarry, int32_t(kInputRefill));
    if (got > 0) {
        Decoder.InputEnd = uint32_t(got) + kInputCarry;
        Decoder.InputExhausted = false;
        ++Decoder.InputGeneration;
    } else {
        // InputEnd moves down with InPos. Below 8160 it would fall before the
        // buffer: InPos was above 8162 and so already past it, and 0 keeps it
        // behind InPos (at least 3 after a refill).
        Decoder.InputEnd = Decoder.InputEnd >= kInputRefill ? Decoder.InputEnd - kInputRefill : 0;
        Decoder.InputExhausted = true;
    }
}

void FlushWindow() {
    uint8_t* window = Decoder.UnpackWindow;
    if (Decoder.OutPos < Decoder.FlushedPos)
        Decoder.WindowDirtyEnd = kWindowSize;
    else if (Decoder.OutPos > Decoder.WindowDirtyEnd)
        Decoder.WindowDirtyEnd = Decoder.OutPos;
    if (Decoder.OutPos < Decoder.FlushedPos) {
        WriteUnpackedBytes(window + Decoder.FlushedPos, int32_t(kWindowSize - Decoder.FlushedPos));
        WriteUnpackedBytes(window, int32_t(Decoder.OutPos));
    } else {
        WriteUnpackedBytes(window + Decoder.FlushedPos,
                           int32_t(Decoder.OutPos - Decoder.FlushedPos));
    }
    Decoder.FlushedPos = Decoder.OutPos;
}

uint32_t CopyInWindow(uint8_t* window, uint32_t dst, uint32_t distance, uint32_t length) {
    uint32_t src = (dst - distance) & kWindowMask;
    uint32_t gap = distance & kWindowMask;
    if (dst + length <= kWindowSize && src + length <= kWindowSize) {
        // Neither side wraps: the copy is linear in memory.
        if (gap == 0) return dst + length; // every byte copied onto itself
        uint8_t* d = window + dst;
        const uint8_t* s = window + src;
        if (src > dst || gap >= length) {
            // Reading ahead of the writes, or no overlap: the bytes read are
            // the original ones, as in the byte-by-byte copy.
            std::memmove(d, s, length);
        } else if (gap == 1) {
            std::memset(d, *s, length);
        } else if (gap >= 8) {
            return CopyMatch(window, dst, distance, length);
        } else {
            for (uint32_t i = 0; i < length; ++i) d[i] = s[i];
        }
        return dst + length;
    }
    for (uint32_t i = 0; i < length; ++i) {
        window[dst] = window[src];
        dst = (dst + 1) & kWindowMask;
        src = (src + 1) & kWindowMask;
    }
    return dst;
}

void CopyFromWindow(uint32_t distance, uint32_t length) {
    RemainingUnpackedSize -= length;
    if (length == 0) return;
    Decoder.OutPos =
        CopyInWindow(Decoder.UnpackWindow, Decoder.OutPos & kWindowMask, distance, length) &
        kWindowMask;
}

} // namespace decode

bool DecodeReadPastInput() { return decode::Decoder.ReadPastInput; }
