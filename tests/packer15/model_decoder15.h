// A plain, slow method 1.5 decoder used only by the encoder's tests. It reads
// a stream from memory and reports what the installer's decoder cannot: how
// many bits the steps took, whether the last step passed the entry's size,
// and which step kinds occurred. Its input buffer starts filled with a chosen
// byte, so tests can show that the output never depends on what lies past
// the end of the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ModelTrace {
    uint64_t bitsUsed = 0;     // bits the steps consumed
    bool overran = false;      // the last step produced more than the entry's size
    uint64_t steps[16] = {};   // counts by ModelStep
};

enum ModelStep {
    kModelLiteral,
    kModelRunLiteral,
    kModelRunEnd,
    kModelRunMatch,
    kModelLong,
    kModelShort,
    kModelRepeat,
    kModelRepeatBit,
    kModelRecent,
    kModelFar,
    kModelToggle,
    kModelFlagByte,
};

class ModelDecoder15 {
public:
    ModelDecoder15();
    // Decodes one entry; `solid` continues the previous entry's state.
    std::vector<uint8_t> Decode(const std::vector<uint8_t>& packed, uint64_t size, bool solid,
                                uint8_t fill, ModelTrace* trace);

private:
    uint32_t Peek();
    void Skip(int n);
    int Place(int code);
    uint32_t Promote(uint32_t* t, uint32_t* s, uint32_t p, bool literal);
    void Copy(uint32_t distance, uint32_t length);
    void Put(uint8_t b);
    void Literal();
    void LongMatch();
    void ShortMatch();
    void ReadFlags();
    void InitTables();
    void Record(uint32_t d, uint32_t len);

    void Fill(bool first);

    const std::vector<uint8_t>* in_ = nullptr;
    size_t readPos_ = 0;
    size_t inPos_ = 0, inputEnd_ = 0;
    uint32_t bitOffset_ = 0;
    ModelTrace* trace_ = nullptr;
    std::vector<uint8_t> window_;
    std::vector<uint8_t> buffer_;
    uint32_t outPos_ = 0;
    std::vector<uint8_t>* out_ = nullptr;
    int64_t remaining_ = 0;

    uint32_t lit_[256], litS_[256], dist_[256], distS_[256], flag_[256], flagS_[256], order_[256];
    uint32_t flagByte_ = 0;
    int flagsLeft_ = 0;
    bool run_ = false;
    uint32_t repeat_ = 0, streak_ = 0, adjust_ = 0, shortAvg_ = 0, longAvg_ = 0, zeroAvg_ = 0;
    uint32_t litAvg_ = 0, distAvg_ = 0, threshold_ = 0, longPri_ = 0, litPri_ = 0;
    uint32_t recent_[4] = {}, recentIndex_ = 0, prevLen_ = 0, prevDist_ = 0;
};
