/*
 * Runs one packed entry through the installer's decoder or the reference decoder over the same
 * packed I/O in memory, so that tests can compare the results. Each side has its own window and
 * state, which last from call to call for solid entries until ResetEverything zeroes them. A call
 * empties the output, sets input and size, and only then decodes.
 */
#include "tests/support/decode_entry.h"

#include <cstring>

#include "installer/decode/decode.h"
#include "installer/decode/decoder_state.h"
#include "tests/support/memory_packed_io.h"
#include "tests/support/reference_decoder.h"

namespace testing_decode {

uint8_t* Window() {
    static std::vector<uint8_t> window(kWindowSize);
    return window.data();
}

namespace {
// Kept apart from Window(), so that neither decoder can copy bytes the other one wrote.
uint8_t* RefWindow() {
    static std::vector<uint8_t> window(kWindowSize);
    return window.data();
}
} // namespace

void ResetEverything() {
    std::memset(&decode::Decoder, 0, sizeof decode::Decoder);
    ref::ResetAll();
    std::memset(Window(), 0, kWindowSize);
    std::memset(RefWindow(), 0, kWindowSize);
    memory_io::Clear();
    SkipWrite = false;
}

std::vector<uint8_t> DecodeEntry(Method method, const std::vector<uint8_t>& packed, int64_t size,
                                 bool solid, int32_t readChunk) {
    // Output() gathers across calls; clearing it makes the result this entry's bytes alone.
    memory_io::Output().clear();
    memory_io::SetInput(packed, readChunk);
    RemainingUnpackedSize = size;
    if (method == Method::M20)
        DecodeMethod20(Window(), solid);
    else
        DecodeMethod15(Window(), solid);
    return memory_io::Output();
}

std::vector<uint8_t> DecodeEntryRef(Method method, const std::vector<uint8_t>& packed, int64_t size,
                                    bool solid, bool* finished, int32_t readChunk) {
    memory_io::Output().clear();
    memory_io::SetInput(packed, readChunk);
    RemainingUnpackedSize = size;
    bool ok = method == Method::M20 ? ref::DecodeMethod20(RefWindow(), solid)
                                    : ref::DecodeMethod15(RefWindow(), solid);
    if (finished) *finished = ok;
    return memory_io::Output();
}

} // namespace testing_decode
