// Placeholder until the method 1.5 encoder lands: every call fails cleanly.
#include "packer/encode15.h"

#include <stdexcept>

struct Encode15State::Impl {};

Encode15State::Encode15State() : impl(std::make_unique<Impl>()) {}
Encode15State::~Encode15State() = default;

std::vector<uint8_t> EncodeMethod15(Encode15State&, const uint8_t*, size_t, int, bool) {
    throw std::runtime_error("the method 1.5 encoder is not available in this build");
}
