#include "packer/match_finder.h"

#include <algorithm>
#include <cstring>

#include "installer/format/method_tables.h"
#include "packer/byte_compare.h"

namespace packer {

namespace {

constexpr uint32_t kTreeSize = kWindowSize; // one tree node per window position
constexpr uint32_t kTreeMask = kTreeSize - 1;
// Hash table sizes for inputs of unknown or large size; a small input gets
// tables of twice its size in entries (at least the minimum), enough that its
// positions seldom share an entry more than a full table would make them.
constexpr int kHash4Bits = 18;
constexpr int kHash3Bits = 16;
constexpr int kBucketBits = 16;
constexpr int kMinHashBits = 10;
// The buffer keeps one window of history behind the parse position plus room
// for new bytes; sliding moves the history to the front.
constexpr size_t kHistorySize = kWindowSize;
constexpr size_t kBufferSize = kHistorySize + (4u << 20);
// Slack behind the buffer, so 8-byte compares never leave it.
constexpr size_t kSlack = 16;
static_assert(kBufferSize + 16 < MatchFinder::kPositionMask);

// Spreads the stream count over the tag bits, so that streams in a row get
// tag flips that differ in many bits.
constexpr uint32_t kStreamTagMultiplier = 0x9E3779B1u;

// Bits of a hash table for `sizeHint` bytes (0: unknown), at most `full`.
int HashBits(uint64_t sizeHint, int full) {
    if (sizeHint == 0) return full;
    int bits = kMinHashBits;
    while (bits < full && (uint64_t(1) << bits) < 2 * sizeHint) ++bits;
    return bits;
}

inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit) {
    return CommonPrefix(a, b, start, limit);
}

} // namespace

MatchFinder::MatchFinder(Kind kind, int depth, uint32_t niceLength, bool shortMatches,
                         uint64_t sizeHint)
    : kind_(kind), depth_(depth), nice_(niceLength), short_(shortMatches),
      hash4Bits_(HashBits(sizeHint, kHash4Bits)), hash3Bits_(HashBits(sizeHint, kHash3Bits)),
      bucketBits_(HashBits(sizeHint, kBucketBits)), bucketShift_(32 - bucketBits_),
      tagShift_(32 - bucketBits_ - (32 - kPositionBits)),
      bucketsOnly_(kind == Kind::kHashBuckets && !shortMatches) {
    capacity_ = uint32_t(sizeHint != 0 && sizeHint < kBufferSize ? sizeHint : kBufferSize);
    buf_.Allocate(capacity_ + kSlack);
    if (short_) {
        head3_.Allocate(size_t(1) << hash3Bits_);
        head2_.Allocate(size_t(1) << 16);
    }
    if (kind_ == Kind::kBinaryTree) {
        head4_.Allocate(size_t(1) << hash4Bits_);
        left_.Allocate(kTreeSize);
        right_.Allocate(kTreeSize);
    } else {
        ways_ = std::max(depth_, 4); // whole vectors of entries for AnyTag
        buckets_.Allocate(size_t(ways_) << bucketBits_);
        bucketNext_.Allocate(size_t(1) << bucketBits_);
    }
}

void MatchFinder::Reset() {
    // The indexes keep their entries: every search stops at positions before
    // start_, so the old stream can never be reached, and nothing needs
    // clearing (which matters for archives of many small entries). Each
    // stream flips the tags by a value of its own, so that the old stream's
    // entries seldom carry the tag searched for: a bucket holding only those
    // is then settled by the vector compare, instead of being walked to its
    // first old entry. Within a stream tags compare as before, so the same
    // candidates are found.
    start_ = pos_ = end_;
    ++streams_;
    streamTag_ = (streams_ * kStreamTagMultiplier) & ~kPositionMask;
}

void MatchFinder::Slide() {
    uint32_t keepFrom = pos_ > kHistorySize ? pos_ - static_cast<uint32_t>(kHistorySize) : 0;
    if (keepFrom == 0) return;
    std::memmove(buf_.Data(), buf_.Data() + keepFrom, end_ - keepFrom);
    auto rebase = [keepFrom](ZeroedArray<uint32_t>& table) {
        for (uint32_t& v : table) v = v > keepFrom ? v - keepFrom : 0;
    };
    rebase(head4_);
    rebase(head3_);
    rebase(head2_);
    rebase(left_);
    rebase(right_);
    for (uint32_t& v : buckets_) {
        const uint32_t at = v & kPositionMask;
        v = at > keepFrom ? (v & ~kPositionMask) | (at - keepFrom) : 0;
    }
    start_ = start_ > keepFrom ? start_ - keepFrom : 0;
    pos_ -= keepFrom;
    end_ -= keepFrom;
    base_ += keepFrom;
}

uint8_t* MatchFinder::AppendSpace(size_t n) {
    if (end_ + n > capacity_) Slide();
    if (end_ + n > capacity_ && capacity_ < kBufferSize) Grow();
    if (end_ + n > capacity_) return nullptr;
    return buf_.Data() + end_;
}

// More input came than the size hint said: the buffer takes its full size.
void MatchFinder::Grow() {
    ZeroedArray<uint8_t> bigger;
    bigger.Allocate(kBufferSize + kSlack);
    std::memcpy(bigger.Data(), buf_.Data(), end_);
    buf_ = std::move(bigger);
    capacity_ = uint32_t(kBufferSize);
}

uint32_t MatchFinder::Hash4(uint32_t p) const {
    return (Load32(&buf_[p]) * kHashMultiplier) >> (32 - hash4Bits_);
}

int MatchFinder::FindMatchesIn(uint32_t maxLength, Match* out) {
    const uint32_t p = pos_;
    int count = 0;
    if (maxLength < 2 || end_ - p < 4) {
        // Too close to the end to index; nothing can start a long match here.
        ++pos_;
        return 0;
    }
    const uint8_t* cur = &buf_[p];
    uint32_t best = 1;

    // Length 2 and 3 from the last position with the same 2 and 3 bytes: the
    // 4-byte index would not see them.
    if (short_) {
        uint32_t h2 = cur[0] | (cur[1] << 8);
        uint32_t h3 = ((Load32(cur) & 0xFFFFFF) * kHashMultiplier) >> (32 - hash3Bits_);
        uint32_t c2 = head2_[h2], c3 = head3_[h3];
        head2_[h2] = p + 1;
        head3_[h3] = p + 1;
        if (c2 != 0 && c2 - 1 >= start_) {
            uint32_t d = p - (c2 - 1);
            if (d <= 256) {
                uint32_t len = MatchLength(cur, cur - d, 0, maxLength);
                if (len >= 2) {
                    out[count++] = {len, d};
                    best = len;
                }
            }
        }
        if (c3 != 0 && c3 - 1 >= start_) {
            uint32_t d = p - (c3 - 1);
            if (d < kLongDistance1) { // length 3 is sendable below it
                uint32_t len = MatchLength(cur, cur - d, 0, maxLength);
                if (len > best && len >= 3) {
                    out[count++] = {len, d};
                    best = len;
                }
            }
        }
    }
    if (best >= maxLength || best >= nice_) {
        // Good enough already; index the position and move on.
        if (kind_ == Kind::kHashBuckets)
            InsertBucket(p);
        else
            FindTree(maxLength, nullptr, false);
        ++pos_;
        return count;
    }
    int more;
    if (kind_ == Kind::kHashBuckets) {
        more = FindBucket(maxLength, out + count);
    } else {
        more = FindTree(maxLength, out + count, true);
    }
    // Drop what the short searches already covered.
    const int first = count;
    for (int i = 0; i < more; ++i) {
        Match m = out[first + i];
        if (m.length > best) {
            out[count++] = m;
            best = m.length;
        }
    }
    ++pos_;
    return count;
}

// Kept out of line, so that the common case in FindMatches needs few
// registers and its callers little saving and restoring of them.
[[gnu::noinline]] int MatchFinder::SearchBucket(uint32_t maxLength, Match* out, uint32_t h,
                                                uint32_t tag) {
    const uint32_t p = pos_;
    const uint8_t* cur = &buf_[p];
    const uint32_t* bucket = &buckets_[size_t(h) * ways_];
    const uint32_t newest = bucketNext_[h];
    const uint32_t mask = uint32_t(ways_ - 1);
    // Candidates newest first; ask for all their bytes before comparing any.
    uint32_t cand[16];
    int n = 0;
    const int depth = std::min(depth_, ways_);
    // The entries go from newest to oldest, so once one is out of reach
    // (older than the stream or the window, or an empty slot) so are all
    // after it; an entry with another tag is passed over before that is
    // looked at, since it is never used either way.
    for (int i = 0; i < depth; ++i) {
        const uint32_t v = bucket[(newest - 1 - i) & mask];
        if ((v & ~kPositionMask) != tag) continue; // other first bytes
        const uint32_t c = (v & kPositionMask) - 1;
        if (v == tag || c < start_ || c >= p || p - c > kMaxDistance) break;
        __builtin_prefetch(&buf_[c]);
        cand[n++] = c;
    }
    InsertBucket(p, h, tag);
    int count = 0;
    uint32_t best = 3;
    const uint32_t limit = std::min<uint32_t>(maxLength, kMaxMatchLength);
    for (int i = 0; i < n; ++i) {
        const uint32_t c = cand[i];
        const uint8_t* m = &buf_[c];
        if (Load32(m) != Load32(cur) || m[best] != cur[best]) continue;
        const uint32_t d = p - c;
        uint32_t len = MatchLength(cur, m, 4, limit);
        if (len > best && len >= MinMatchLength(d)) {
            out[count++] = {len, d};
            best = len;
            if (len >= nice_ || len >= limit) break;
        }
    }
    return count;
}

int MatchFinder::FindTree(uint32_t maxLength, Match* out, bool search) {
    const uint32_t p = pos_;
    const uint8_t* cur = &buf_[p];
    uint32_t h = Hash4(p);
    uint32_t cand = head4_[h];
    head4_[h] = p + 1;
    // The tree compares up to this many bytes; it must not depend on the
    // caller's limit beyond what the buffer holds, or its order breaks.
    const uint32_t lenLimit = std::min<uint32_t>(std::max(nice_, 4u), end_ - p);
    const uint32_t reportLimit = std::min(maxLength, lenLimit);
    uint32_t* ptrLeft = &left_[(base_ + p) & kTreeMask];
    uint32_t* ptrRight = &right_[(base_ + p) & kTreeMask];
    uint32_t lenLeft = 0, lenRight = 0;
    uint32_t best = 3;
    int count = 0;
    for (int depth = depth_;; --depth) {
        uint32_t c = cand - 1;
        if (cand == 0 || depth <= 0 || c < start_ || c >= p || p - c > kMaxDistance) {
            *ptrLeft = 0;
            *ptrRight = 0;
            break;
        }
        uint32_t d = p - c;
        const uint8_t* m = &buf_[c];
        uint32_t slot = (base_ + c) & kTreeMask;
        uint32_t len = std::min(lenLeft, lenRight);
        len = MatchLength(cur, m, len, lenLimit);
        if (search) {
            uint32_t rlen = std::min(len, reportLimit);
            if (rlen > best && rlen >= MinMatchLength(d)) {
                out[count++] = {rlen, d};
                best = rlen;
            }
        }
        if (len >= lenLimit) {
            // Same bytes as far as the tree looks: this position replaces the
            // candidate in the tree.
            *ptrLeft = left_[slot];
            *ptrRight = right_[slot];
            break;
        }
        if (m[len] < cur[len]) {
            *ptrLeft = cand;
            ptrLeft = &right_[slot];
            cand = *ptrLeft;
            lenLeft = len;
        } else {
            *ptrRight = cand;
            ptrRight = &left_[slot];
            cand = *ptrRight;
            lenRight = len;
        }
    }
    return count;
}

void MatchFinder::Skip(uint32_t count) {
    if (bucketsOnly_) {
        // The faster levels index each position in its bucket and nothing else.
        for (uint32_t i = 0; i < count; ++i, ++pos_)
            if (end_ - pos_ >= 4) InsertBucket(pos_);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t p = pos_;
        if (end_ - p >= 4) {
            const uint8_t* cur = &buf_[p];
            if (short_) {
                head2_[cur[0] | (cur[1] << 8)] = p + 1;
                head3_[((Load32(cur) & 0xFFFFFF) * kHashMultiplier) >> (32 - hash3Bits_)] = p + 1;
            }
            if (kind_ == Kind::kHashBuckets)
                InsertBucket(p);
            else
                FindTree(0, nullptr, false);
        }
        ++pos_;
    }
}

} // namespace packer
