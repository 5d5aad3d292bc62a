// The decoders the driver dispatches to. Each reads through ReadPackedBytes,
// writes through WriteUnpackedBytes and counts down RemainingUnpackedSize.
#pragma once

#include <cstdint>

// Method 2.0 (unpack version above 15), with its multimedia mode. `solid`:
// continue the window, codes and predictor state of the previous entry.
void DecodeMethod20(uint8_t* window, bool solid);

// Method 1.5 (unpack versions 13 to 15). `solid`: continue the previous stream.
void DecodeMethod15(uint8_t* window, bool solid);

// True when the decoder of the last entry read beyond the last packed byte of
// that entry. Such an entry is damaged whatever its checksum says: streams
// that an encoder writes never read past their end.
bool DecodeReadPastInput();
