// Placeholder until the real decoders land: consumes nothing, produces
// nothing, so a compressed entry fails its checksum.
#include "installer/decode/decode.h"

void DecodeMethod20(uint8_t*, bool) {}
void DecodeMethod15(uint8_t*, bool) {}
