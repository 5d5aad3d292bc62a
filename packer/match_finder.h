// The history the method 2.0 encoder searches for matches: a sliding buffer of
// the stream (the last window's worth of bytes plus the bytes still to be
// parsed) and the indexes over it.
//
// Two index kinds: hash buckets (the faster levels: the recent positions that
// share a 4-byte hash, a short hash chain kept in one cache line) and binary
// trees (the strongest level: every position roots a tree of earlier
// positions ordered by their following bytes, so one walk yields the best
// match of every length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "installer/format/method_tables.h"

namespace packer {

struct Match {
    uint32_t length;
    uint32_t distance;
};

// Shortest length a match at `distance` can be sent with: the format adds one
// byte to matches from 8 KiB and another from 256 KiB on, and only distances
// up to 256 have length-2 forms.
inline uint32_t MinMatchLength(uint32_t distance) {
    if (distance <= 256) return 2;
    if (distance < kLongDistance1) return 3;
    if (distance < kLongDistance2) return 4;
    return 5;
}

class MatchFinder {
public:
    // kHashBuckets: each hash keeps its most recent `depth` positions in one
    //   cache line, so all candidates can be fetched at the same time (depth
    //   a power of two, at most 16; a bucket keeps at least 4).
    // kBinaryTree: every position roots a tree of earlier positions ordered by
    //   their following bytes, so one walk finds the best match of every length.
    enum class Kind { kHashBuckets, kBinaryTree };
    // depth: candidates examined per position; niceLength: a match this long
    // ends the search.
    // shortMatches: also look for length 2 and 3 matches (at short distances)
    // through tables of their own; costs time, gains a little.
    // sizeHint: the bytes the finder will be given in all, or 0 when not
    // known. The buffer and the hash tables are sized to them, so a small
    // input costs no large tables; the buffer grows should more come.
    MatchFinder(Kind kind, int depth, uint32_t niceLength, bool shortMatches,
                uint64_t sizeHint = 0);

    // Candidates examined per position from now on.
    void SetDepth(int depth) { depth_ = depth; }
    int Depth() const { return depth_; }

    // Forgets the history: the next byte appended starts a fresh stream.
    void Reset();

    // Makes room for `n` more bytes, sliding the buffer if needed, and returns
    // where they go. Commit(n) after filling them.
    uint8_t* AppendSpace(size_t n);
    void Commit(size_t n) { end_ += static_cast<uint32_t>(n); }

    // Buffer positions: Pos() is the next position to parse; End() is one past
    // the last byte appended.
    uint32_t Pos() const { return pos_; }
    uint32_t End() const { return end_; }
    const uint8_t* Data() const { return buf_.Data(); }
    // Bytes before Pos() that may be referred to.
    uint32_t History() const { return pos_ - start_; }

    // Finds matches at Pos() no longer than maxLength, appends them to `out`
    // with strictly increasing lengths (each with the smallest distance the
    // search met for that length; only lengths the format can send at that
    // distance), indexes Pos() and advances it by one. Returns the count;
    // `out` needs room for maxLength entries.
    int FindMatches(uint32_t maxLength, Match* out);
    // Indexes Pos() and advances, without searching.
    void Skip(uint32_t count);
    // Advances without indexing: for bytes that will never be searched.
    void SkipUnindexed(uint32_t count) { pos_ += count; }

    // Largest distance a match may have.
    static constexpr uint32_t kMaxDistance = kWindowSize - 1;

private:
    // A table that starts as all zeros: its memory comes zeroed from the
    // system, page by page as it is first touched, so the part a small input
    // never reaches costs nothing.
    template <typename T>
    class ZeroedArray {
    public:
        void Allocate(size_t n) {
            data_.reset(static_cast<T*>(std::calloc(n, sizeof(T))));
            if (!data_ && n != 0) throw std::bad_alloc();
            size_ = n;
        }
        T* Data() const { return data_.get(); }
        T& operator[](size_t i) const { return data_[i]; }
        size_t Size() const { return size_; }
        T* begin() const { return data_.get(); }
        T* end() const { return data_.get() + size_; }

    private:
        struct Free {
            void operator()(T* p) const { std::free(p); }
        };
        std::unique_ptr<T[], Free> data_;
        size_t size_ = 0;
    };

    void Slide();
    void Grow();
    uint32_t BucketOf(uint32_t v) const;
    uint32_t TagOf(uint32_t v) const;
    uint32_t Hash4(uint32_t p) const;
    int FindTree(uint32_t maxLength, Match* out, bool search);
    int FindBucket(uint32_t maxLength, Match* out);
    void InsertBucket(uint32_t p);
    void InsertBucket(uint32_t p, uint32_t bucket, uint32_t tag);

    Kind kind_;
    int depth_;
    int ways_ = 0; // kHashBuckets: positions kept per hash
    uint32_t nice_;
    bool short_;
    ZeroedArray<uint8_t> buf_;
    uint32_t capacity_ = 0; // bytes buf_ holds, less the slack at its end
    uint32_t start_ = 0;    // first position of the current stream; older ones are never matched
    uint32_t pos_ = 0;
    uint32_t end_ = 0;
    uint64_t base_ = 0;    // stream offset of buf_[0], so indexes mod 2^20 stay stable over slides
    uint32_t streams_ = 0; // streams begun (Reset calls)
    uint32_t streamTag_ = 0; // what this stream's bucket tags are flipped by

    // Positions are stored plus one, so 0 means "none". Each table only
    // where its kind or shortMatches uses it.
    int hash4Bits_, hash3Bits_, bucketBits_;
    ZeroedArray<uint32_t> head4_;     // kBinaryTree
    ZeroedArray<uint32_t> head3_;     // shortMatches
    ZeroedArray<uint32_t> head2_;     // shortMatches
    ZeroedArray<uint32_t> left_;      // the trees' left children
    ZeroedArray<uint32_t> right_;     // the trees' right children
    ZeroedArray<uint32_t> buckets_;   // kHashBuckets: depth_ positions per hash
    ZeroedArray<uint8_t> bucketNext_; // next slot to fill in each bucket
};

} // namespace packer
