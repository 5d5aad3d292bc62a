// The extraction driver's own steps beside its public operations (engine.h):
// the dispatch to a decoder and the stored copy.
#pragma once

#include <cstdint>

// Runs the decoder of the entry over `window`: method 2.0 (with its
// multimedia mode) or method 1.5.
void DecodeEntry(uint8_t* window, bool solid, bool method20);

// Copies the current entry's packed bytes to the output unchanged.
void CopyStoredEntry();
