// Page captions: a fixed format with one %s, filled with the product name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Captions fit a buffer of this many UTF-16 units with the terminator.
constexpr size_t kCaptionCapacity = 128;

// Replaces the first %s of `format` with `name`. When the result would not
// fit kCaptionCapacity - 1 units, the name is cut so that the rest of the
// format (the step number) stays whole; the cut never splits a surrogate pair.
std::u16string FormatCaption(std::u16string_view format, std::u16string_view name);
