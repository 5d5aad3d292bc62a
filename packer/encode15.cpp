// The method 1.5 encoder as the archive writer calls it; the work is done in
// encode15_core.cpp.
#include "packer/encode15.h"

#include "packer/encode15_core.h"

Encode15State::Encode15State() : impl(std::make_unique<Impl>()) {}
Encode15State::~Encode15State() = default;

std::vector<uint8_t> EncodeMethod15(Encode15State& state, const uint8_t* data, size_t size, int level,
                                    bool solid) {
    return state.impl->Encode(data, size, level, solid);
}
