// The method 1.5 encoder, as the archive writer calls it.
//
// The writer owns one Encode15State per archive and hands every method 1.5
// entry to EncodeMethod15 in archive order. The returned bytes are the entry's
// complete packed data; the writer splits them over volumes by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What a method 1.5 stream carries from one entry of a solid set to the next:
// the window history and the adaptive state, kept exactly as the decoder keeps
// them. Its contents are private to the encoder.
class Encode15State {
public:
    Encode15State();
    ~Encode15State();
    Encode15State(const Encode15State&) = delete;
    Encode15State& operator=(const Encode15State&) = delete;

    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Compresses `size` bytes at `data` into one entry's packed data.
//   level: 1 (fastest) to 5 (smallest); the writer records it in the method
//          byte as '1' + level - 1.
//   solid: false starts a fresh stream (the decoder resets its state, as for
//          the first entry decoded from an archive); true continues the stream
//          of the previous call with the same state (the decoder is called with
//          its solid flag set, as for every later entry of a solid archive).
// The decoder stops after exactly `size` bytes, so the stream must not produce
// more. Throws std::runtime_error when the data cannot be encoded.
std::vector<uint8_t> EncodeMethod15(Encode15State& state, const uint8_t* data, size_t size,
                                    int level, bool solid);

// The same stream without holding the entry or its packed data whole: `read`
// is asked for the entry's bytes in order, in pieces that together make
// exactly `size` bytes; `write` gets the packed bytes as they are made. The
// bytes written are exactly those EncodeMethod15 would return.
void EncodeMethod15(Encode15State& state, uint64_t size,
                    const std::function<void(uint8_t* dst, size_t n)>& read,
                    const std::function<void(const uint8_t* bytes, size_t n)>& write, int level,
                    bool solid);
