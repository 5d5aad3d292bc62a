// One-call decoding of an entry through the installer's decoders and through
// the reference decoder, both over the packed I/O in memory: for the decoder
// tests and the encoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_decode {

enum class Method { M15, M20 };

// The 1 MiB window shared by all decodes of a test.
uint8_t* Window();

// Back to process start: DecoderState all zero, the reference's state too,
// both windows zero, memory I/O cleared.
void ResetEverything();

// Decodes one entry: `packed` as its packed data, `size` unpacked bytes.
// Returns the bytes written by this entry.
std::vector<uint8_t> DecodeEntry(Method method, const std::vector<uint8_t>& packed, int64_t size,
                                 bool solid, int32_t readChunk = 0);

// The same through the reference decoder (its own state and window).
// `finished` is false when the reference gave up on an endless decode.
std::vector<uint8_t> DecodeEntryRef(Method method, const std::vector<uint8_t>& packed, int64_t size,
                                    bool solid, bool* finished = nullptr, int32_t readChunk = 0);

} // namespace testing_decode
