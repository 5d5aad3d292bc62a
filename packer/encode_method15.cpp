// The method 1.5 encoder as the archive writer calls it; the work is done in
// encode_method15_core.cpp.
#include "packer/encode_method15.h"

#include "packer/encode_method15_core.h"

Encode15State::Encode15State() : impl(std::make_unique<Impl>()) {}
Encode15State::~Encode15State() = default;

#include <cstring>

std::vector<uint8_t> EncodeMethod15(Encode15State& state, const uint8_t* data, size_t size,
                                    int level, bool solid) {
    size_t at = 0;
    // Hands out the buffer front to back. Encode asks for `size` bytes in total, so `at` stops at
    // the end.
    auto read = [&](uint8_t* dst, size_t n) {
        std::memcpy(dst, data + at, n);
        at += n;
    };
    // Without a writer, Encode gathers the whole packed entry and returns it.
    return state.impl->Encode(size, read, nullptr, level, solid);
}

void EncodeMethod15(Encode15State& state, uint64_t size,
                    const std::function<void(uint8_t* dst, size_t n)>& read,
                    const std::function<void(const uint8_t* bytes, size_t n)>& write, int level,
                    bool solid) {
    // With a writer set, the returned vector is empty, so it is dropped.
    state.impl->Encode(size, read, write, level, solid);
}
