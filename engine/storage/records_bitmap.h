// TRecordsBitmap: an in-memory set of record numbers 1..n kept as a bit array, and
// TRecordsBitmapStack, the process-wide pool of spare bitmaps. A cursor keeps the records
// that pass its filter in one and moves through the table by testing, counting and
// stepping over set bits; bitmaps never reach a file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrio::engine {

class TRecordsBitmap {
  public:
    int32_t Size() const { return size_; }
    // Changes n; storage grows in steps of 256 bytes, new words are zero.
    void SetSize(int32_t n);
    int32_t WordCount() const { return (size_ + 31) / 32; }

    // Positions outside 1..n are never members; including or excluding them does nothing.
    bool Test(int32_t recNo) const;
    void Include(int32_t recNo);
    void Exclude(int32_t recNo);

    void ClearAll();
    void SetAll();
    // Word-wise over the word count; the other bitmap has the same size.
    void And(const TRecordsBitmap& other);
    void Or(const TRecordsBitmap& other);
    // Complements every word; bits beyond n may become set, counting ignores them.
    void Invert();
    void Copy(const TRecordsBitmap& other);

    // Members among positions 1..n.
    int32_t Count() const;
    // Members among positions 1..recNo-1 (0 when recNo < 2).
    int32_t Rank(int32_t recNo) const;

    // Passes over up to k members upward from position+1 (downward from position-1):
    // position becomes the last member passed and counter grows (shrinks) by the number
    // passed. Returns whether all k were found within 1..n; with none found the position
    // stays where it was.
    bool StepForward(int32_t& position, int32_t k, int32_t& counter) const;
    bool StepBackward(int32_t& position, int32_t k, int32_t& counter) const;

    const uint32_t* Words() const { return words_.data(); }

  private:
    // The word holding position 1..n with the bits beyond n masked off.
    uint32_t MemberWord(int32_t wordIndex) const;

    int32_t size_ = 0;
    std::vector<uint32_t> words_;
};

// A pool of spare bitmaps (at most 64 kept) shared by every cursor of the process.
class TRecordsBitmapStack {
  public:
    static TRecordsBitmapStack& Instance();

    // A cleared bitmap of the given size, from the pool when one is spare.
    std::unique_ptr<TRecordsBitmap> Take(int32_t size);
    // Returns a bitmap to the pool; beyond the pool's capacity it is freed.
    void Give(std::unique_ptr<TRecordsBitmap> bitmap);

    size_t SpareCount();
    static constexpr size_t kCapacity = 64;

  private:
    std::mutex lock_;
    std::vector<std::unique_ptr<TRecordsBitmap>> spare_;
};

}  // namespace kestrio::engine
