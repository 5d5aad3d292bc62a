#include "installer/decode/stall_guard.h"

#include <cstring>

#include "installer/decode/decoder_state.h"
#include "installer/decode/packed_io.h"

namespace decode {
namespace {

// Unproductive steps in a row before the search starts; honest streams and
// exhausted ones that still produce bytes rarely get that far, so the
// snapshots cost nothing there.
constexpr uint64_t kSearchDelay = 64;

// Every count is 64-bit: a cycle can be longer than 2^32 steps, and a 32-bit
// Power would wrap to 0 before Brent's search reached it.
struct StallGuard {
    bool InRun;             // counting an unproductive run
    bool HaveSnapshot;      // Snapshot holds a state of this run
    int64_t RunRemaining;   // RemainingUnpackedSize during the run
    uint64_t RunGeneration; // InputGeneration during the run
    uint64_t Steps;         // unproductive steps before the search started
    uint64_t RunLength;     // unproductive steps so far in the run
    uint64_t StalledRun;    // RunLength at the last stall found
    uint64_t Power, Lambda; // Brent's search
    DecoderState Snapshot;
};

StallGuard Guard;

void TakeSnapshot() { std::memcpy(&Guard.Snapshot, &Decoder, sizeof(DecoderState)); }

bool SameAsSnapshot() {
    const DecoderState& s = Guard.Snapshot;
    // The fields that move in every step first, then everything.
    if (s.InPos != Decoder.InPos || s.BitOffset != Decoder.BitOffset) return false;
    return std::memcmp(&s, &Decoder, sizeof(DecoderState)) == 0;
}

} // namespace

void ResetStallGuard() {
    Guard.InRun = false;
    Guard.HaveSnapshot = false;
    Guard.StalledRun = 0;
}

uint64_t LastStallRunLength() { return Guard.StalledRun; }

bool StallDetected() {
    if (!Decoder.InputExhausted) {
        Guard.InRun = false;
        return false;
    }
    if (!Guard.InRun || Guard.RunRemaining != RemainingUnpackedSize ||
        Guard.RunGeneration != Decoder.InputGeneration) {
        Guard.InRun = true;
        Guard.HaveSnapshot = false;
        Guard.RunRemaining = RemainingUnpackedSize;
        Guard.RunGeneration = Decoder.InputGeneration;
        Guard.Steps = 0;
        Guard.RunLength = 1;
        return false;
    }
    ++Guard.RunLength;
    if (!Guard.HaveSnapshot) {
        if (++Guard.Steps >= kSearchDelay) {
            TakeSnapshot();
            Guard.HaveSnapshot = true;
            Guard.Power = 1;
            Guard.Lambda = 0;
        }
        return false;
    }
    if (SameAsSnapshot()) {
        Guard.StalledRun = Guard.RunLength;
        return true;
    }
    if (++Guard.Lambda == Guard.Power) {
        TakeSnapshot();
        Guard.Power *= 2;
        Guard.Lambda = 0;
    }
    return false;
}

} // namespace decode
