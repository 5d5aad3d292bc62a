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
#include <cstring>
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
    int FindMatches(uint32_t maxLength, Match* out) {
        // The faster levels: the bucket's matches are all there is. Inline
        // where the parser asks, since most positions are settled by a few
        // vector compares (a bucket with no entry of the position's tag).
        if (bucketsOnly_ && maxLength >= 2 && end_ - pos_ >= 4) {
            const int n = FindBucket(maxLength, out);
            ++pos_;
            return n;
        }
        return FindMatchesIn(maxLength, out);
    }
    // Indexes Pos() and advances, without searching.
    void Skip(uint32_t count);
    // Advances without indexing: for bytes that will never be searched.
    void SkipUnindexed(uint32_t count) { pos_ += count; }

    // Largest distance a match may have.
    static constexpr uint32_t kMaxDistance = kWindowSize - 1;

    // Knuth's multiplicative hash: the top bits of the product mix all input bits.
    static constexpr uint32_t kHashMultiplier = 2654435761u;
    // A bucket entry holds a position plus one in its low kPositionBits and,
    // above them, a tag: the bits of the 4-byte hash just below those that
    // chose the bucket. Positions with other first bytes than the one searched
    // mostly show a different tag, so the search passes over them without
    // reading them.
    static constexpr int kPositionBits = 23;
    static constexpr uint32_t kPositionMask = (1u << kPositionBits) - 1;

private:
    // Positions ahead whose bucket InsertBucket asks for.
    static constexpr uint32_t kPrefetchAhead = 8;

    static uint32_t Load32(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // Whether any of the `ways` entries of a bucket (a multiple of 4) carries
    // `tag`: four entries per compare.
    template <int Ways>
    static bool AnyTagIn(const uint32_t* bucket, int ways, uint32_t tag) {
        typedef uint32_t Lanes __attribute__((vector_size(16)));
        const Lanes tags = {tag, tag, tag, tag};
        const Lanes high = {~kPositionMask, ~kPositionMask, ~kPositionMask, ~kPositionMask};
        Lanes any = {0, 0, 0, 0};
        for (int i = 0; i < (Ways > 0 ? Ways : ways); i += 4) {
            Lanes v;
            std::memcpy(&v, bucket + i, sizeof v);
            any |= (Lanes)((v & high) == tags);
        }
        uint64_t half[2];
        std::memcpy(half, &any, sizeof half);
        return (half[0] | half[1]) != 0;
    }
    // The bucket sizes the levels use get loops of a fixed count, which the
    // compiler unrolls: this runs at every position searched.
    static bool AnyTag(const uint32_t* bucket, int ways, uint32_t tag) {
        switch (ways) {
        case 4: return AnyTagIn<4>(bucket, ways, tag);
        case 8: return AnyTagIn<8>(bucket, ways, tag);
        case 16: return AnyTagIn<16>(bucket, ways, tag);
        default: return AnyTagIn<0>(bucket, ways, tag);
        }
    }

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
    // The bucket and the tag of the 4 bytes `v`: the top bits of their hash,
    // and the bits just below those.
    uint32_t BucketOf(uint32_t v) const { return (v * kHashMultiplier) >> bucketShift_; }
    uint32_t TagOf(uint32_t v) const {
        return (((v * kHashMultiplier) >> tagShift_) << kPositionBits) ^ streamTag_;
    }
    uint32_t Hash4(uint32_t p) const;
    int FindTree(uint32_t maxLength, Match* out, bool search);
    // The bucket search at Pos(), which it indexes; pos_ is not advanced.
    int FindBucket(uint32_t maxLength, Match* out) {
        const uint32_t p = pos_;
        const uint32_t v = Load32(buf_.Data() + p);
        const uint32_t h = BucketOf(v), tag = TagOf(v);
        if (!AnyTag(&buckets_[size_t(h) * ways_], ways_, tag)) {
            // No entry starts with these bytes: the common case on data that
            // matches little.
            InsertBucket(p, h, tag);
            return 0;
        }
        return SearchBucket(maxLength, out, h, tag);
    }
    int SearchBucket(uint32_t maxLength, Match* out, uint32_t bucket, uint32_t tag);
    void InsertBucket(uint32_t p) {
        const uint32_t v = Load32(&buf_[p]);
        InsertBucket(p, BucketOf(v), TagOf(v));
    }
    void InsertBucket(uint32_t p, uint32_t h, uint32_t tag) {
        uint32_t* bucket = &buckets_[size_t(h) * ways_];
        uint8_t& next = bucketNext_[h];
        bucket[next] = tag | (p + 1);
        next = uint8_t((next + 1) & (ways_ - 1));
        // The buckets of the next positions are needed soon; start fetching one
        // a few positions ahead, far enough for it to arrive in time.
        if (p + kPrefetchAhead + 4 <= end_) {
            const uint32_t h1 = BucketOf(Load32(&buf_[p + kPrefetchAhead]));
            __builtin_prefetch(&buckets_[size_t(h1) * ways_]);
            __builtin_prefetch(&bucketNext_[h1]);
        }
    }
    // FindMatches for the other kinds and near the end of the input.
    int FindMatchesIn(uint32_t maxLength, Match* out);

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
    // Shifts of the hash to the bucket and to the tag, kept ready since every
    // position needs them.
    int bucketShift_, tagShift_;
    // kHashBuckets without shortMatches: the case FindMatches settles inline.
    bool bucketsOnly_;
    ZeroedArray<uint32_t> head4_;     // kBinaryTree
    ZeroedArray<uint32_t> head3_;     // shortMatches
    ZeroedArray<uint32_t> head2_;     // shortMatches
    ZeroedArray<uint32_t> left_;      // the trees' left children
    ZeroedArray<uint32_t> right_;     // the trees' right children
    ZeroedArray<uint32_t> buckets_;   // kHashBuckets: depth_ positions per hash
    ZeroedArray<uint8_t> bucketNext_; // next slot to fill in each bucket
};

} // namespace packer
