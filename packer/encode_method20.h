// The method 2.0 encoder: LZ77 over a 1 MiB window with transmitted prefix
// codes, and the multimedia mode for sampled data.
//
// Entries are fed in archive order. An entry that is not solid starts a fresh
// stream (the decoder resets everything for it); a solid entry continues the
// stream of the entry before it. Packed data of an entry becomes available
// once the encoder knows how the stream goes on after it, because the end of
// an entry may have to carry the table block the next entry starts with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace packer {

enum class MultimediaChoice {
    kAuto, // per stretch of data, whichever of plain and multimedia coding is smaller;
           // multimedia is tried where a quick test finds sampled data likely
    kOn,   // multimedia blocks throughout, with the channel count that codes smallest
    kOff,  // never multimedia
};

// Compression levels of both methods; the writer records the level in the
// method byte (kMethodFirstLevel + level - 1).
inline constexpr int kMinLevel = 1;
inline constexpr int kMaxLevel = 5;

struct Encode20Options {
    int level = 3; // kMinLevel (fastest) to kMaxLevel (smallest)
    MultimediaChoice multimedia = MultimediaChoice::kAuto;
    // Non-zero: make random (valid) choices wherever the format offers several
    // ways to code the same data, seeded with this value. For property tests.
    uint64_t randomSeed = 0;
    // The bytes the encoder will be given over its life, or 0 when not known:
    // its match finder's buffer and tables are sized to them, so that a small
    // input does not pay for large tables. More input than this still works.
    uint64_t sizeHint = 0;
};

// Counts of what the encoder produced, over the encoder's whole life.
struct Encode20Stats {
    uint64_t literals = 0;
    uint64_t repeatLast = 0;  // symbol 256
    uint64_t recent[4] = {};  // symbols 257..260
    uint64_t nearMatches = 0; // symbols 261..268
    uint64_t matches = 0;     // symbols 270..297
    uint64_t tableBlocks = 0;
    uint64_t deltaTables = 0;          // table blocks sent as differences
    uint64_t trailingTables = 0;       // table blocks at the end of an entry, for the next one
    uint64_t multimediaBlocks[5] = {}; // by channel count
    uint64_t multimediaBytes = 0;
    uint64_t sparseBytes = 0; // parsed sparsely, after a segment that did not compress
};

class Encoder20 {
public:
    explicit Encoder20(const Encode20Options& options);
    ~Encoder20();
    Encoder20(const Encoder20&) = delete;
    Encoder20& operator=(const Encoder20&) = delete;

    // Starts an entry of `size` bytes. The first entry must not be solid.
    void BeginEntry(uint64_t size, bool solid);
    // Bytes of the current entry, in order, in pieces of any size.
    void Write(const uint8_t* data, size_t size);
    // All bytes of the current entry have been written.
    void EndEntry();
    // No further entry continues this stream.
    void Finish();

    // Takes the packed data of the next finished entry, in entry order.
    bool PopFinished(std::vector<uint8_t>* packed);

    // Takes the packed bytes made so far, in stream order, without waiting
    // for entries to finish: `piece` gets the next bytes of the oldest entry
    // whose data has not all been taken, and `entryDone` tells whether they
    // end it. False when nothing is ready. Use this or PopFinished, not both.
    bool TakePacked(std::vector<uint8_t>* piece, bool* entryDone);

    const Encode20Stats& Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One entry on its own (not solid).
std::vector<uint8_t> EncodeMethod20(const uint8_t* data, size_t size,
                                    const Encode20Options& options);

} // namespace packer
