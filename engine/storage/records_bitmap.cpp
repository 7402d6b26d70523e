// Record bitmaps. Counting and stepping go a word at a time: a zero word is skipped at once,
// a word's members are counted by population count and found by trailing-zero scans.
#include "engine/storage/records_bitmap.h"

#include <algorithm>
#include <bit>

namespace kestrio::engine {

namespace {
// Stores a set of record numbers as bits, with record n at bit (n - 1) % 32 of word (n - 1) / 32,
// so record 33 is bit 0 of word 1. Bits past size_ may hold anything after SetAll, Invert or a
// shrink, so the counting and stepping methods mask them off, and SetSize clears them when they
// come into range. TRecordsBitmapStack lends out bitmaps for reuse and guards its spare list with
// a lock.
constexpr size_t kWordsPerGrowth = 256 / sizeof(uint32_t);
}

void TRecordsBitmap::SetSize(int32_t n) {
    n = std::max(n, 0);
    if (n == size_)
        return;
    int32_t oldSize = size_;
    // Taken before size_ changes, since the word count follows from it.
    int32_t oldWords = WordCount();
    size_ = n;
    size_t needed = static_cast<size_t>(WordCount());
    // Rounds up to whole steps of 64 words, so 65 needed words allocate 128. Shrinking never gives
    // words back.
    if (needed > words_.size())
        words_.resize((needed + kWordsPerGrowth - 1) / kWordsPerGrowth * kWordsPerGrowth, 0);
    // Growing from 40 to 100 keeps the low 8 bits of word 1, which are positions 33 to 40, and
    // then zeroes words 2 and 3.
    if (n > oldSize) {
        // Positions that come into range start out of the set, whatever an earlier invert
        // left in the bits beyond the old size.
        if (oldSize % 32)
            words_[oldWords - 1] &= (1u << (oldSize % 32)) - 1u;
        std::fill(words_.begin() + oldWords, words_.begin() + WordCount(), 0u);
    }
}

bool TRecordsBitmap::Test(int32_t recNo) const {
    if (recNo < 1 || recNo > size_)
        return false;
    uint32_t bit = static_cast<uint32_t>(recNo - 1);
    return (words_[bit / 32] >> (bit % 32)) & 1u;
}

// Numbers outside 1 to size_ are ignored, just as Test reports them as not in the set.
void TRecordsBitmap::Include(int32_t recNo) {
    if (recNo < 1 || recNo > size_)
        return;
    uint32_t bit = static_cast<uint32_t>(recNo - 1);
    words_[bit / 32] |= 1u << (bit % 32);
}

void TRecordsBitmap::Exclude(int32_t recNo) {
    if (recNo < 1 || recNo > size_)
        return;
    uint32_t bit = static_cast<uint32_t>(recNo - 1);
    words_[bit / 32] &= ~(1u << (bit % 32));
}

void TRecordsBitmap::ClearAll() {
    std::fill(words_.begin(), words_.end(), 0u);
}
void TRecordsBitmap::SetAll() {
    std::fill(words_.begin(), words_.end(), ~0u);
}

void TRecordsBitmap::And(const TRecordsBitmap& other) {
    // Only words that both sets have are combined; the rest of a longer set is left as it is.
    int32_t n = std::min(WordCount(), other.WordCount());
    for (int32_t i = 0; i < n; ++i)
        words_[i] &= other.words_[i];
}

void TRecordsBitmap::Or(const TRecordsBitmap& other) {
    int32_t n = std::min(WordCount(), other.WordCount());
    for (int32_t i = 0; i < n; ++i)
        words_[i] |= other.words_[i];
}

void TRecordsBitmap::Invert() {
    for (int32_t i = 0; i < WordCount(); ++i)
        words_[i] = ~words_[i];
}

void TRecordsBitmap::Copy(const TRecordsBitmap& other) {
    // Sizing first makes sure words_ has room for the copy.
    SetSize(other.size_);
    std::copy_n(other.words_.begin(), other.WordCount(), words_.begin());
}

uint32_t TRecordsBitmap::MemberWord(int32_t wordIndex) const {
    uint32_t word = words_[wordIndex];
    int32_t bitsInWord = size_ - wordIndex * 32;
    // With size 40, word 1 has 8 valid bits and is masked with 0xFF. A full word skips the mask,
    // because shifting by 32 is undefined.
    if (bitsInWord < 32)
        word &= (1u << bitsInWord) - 1u;
    return word;
}

int32_t TRecordsBitmap::Count() const {
    int32_t count = 0;
    for (int32_t i = 0; i < WordCount(); ++i)
        count += std::popcount(MemberWord(i));
    return count;
}

int32_t TRecordsBitmap::Rank(int32_t recNo) const {
    if (recNo < 2)
        return 0;
    // The record itself is not counted. With members 3, 40 and 41, Rank(41) counts one in word 0
    // and one in the low 8 bits of word 1, giving 2.
    int32_t below = std::min(recNo - 1, size_);  // positions 1..below are counted
    int32_t count = 0;
    int32_t fullWords = below / 32;
    for (int32_t i = 0; i < fullWords; ++i)
        count += std::popcount(words_[i]);
    if (int32_t rest = below % 32)
        count += std::popcount(words_[fullWords] & ((1u << rest) - 1u));
    return count;
}

// Moves to the k-th member after position. When fewer remain it returns false, with position on
// the last member passed, or unchanged if there was none, and counter raised by the number passed.
bool TRecordsBitmap::StepForward(int32_t& position, int32_t k, int32_t& counter) const {
    int32_t passed = 0;
    int32_t last = position;
    int32_t bit = std::max(position, 0);  // 0-based index of position + 1
    while (passed < k && bit < size_) {
        int32_t wordIndex = bit / 32;
        uint32_t word = MemberWord(wordIndex) & (~0u << (bit % 32));
        if (word == 0) {
            bit = (wordIndex + 1) * 32;
            continue;
        }
        int32_t inWord = std::popcount(word);
        if (passed + inWord <= k) {
            // Pass the whole rest of the word at once.
            passed += inWord;
            // The highest set bit is the last member passed: with bits 2 and 7 set in word 1, this
            // gives 32 + 7 + 1 = 40.
            last = wordIndex * 32 + (31 - std::countl_zero(word)) + 1;
            bit = (wordIndex + 1) * 32;
            continue;
        }
        // The word holds more members than are still wanted, so the lowest bits are taken one by
        // one and the word cannot run empty.
        while (passed < k) {
            int32_t b = std::countr_zero(word);
            word &= word - 1;
            ++passed;
            last = wordIndex * 32 + b + 1;
        }
    }
    position = last;
    counter += passed;
    return passed == k;
}

bool TRecordsBitmap::StepBackward(int32_t& position, int32_t k, int32_t& counter) const {
    int32_t passed = 0;
    int32_t last = position;
    // A position beyond the end is pulled back to size_ + 1, so the search starts at the last
    // record.
    int32_t bit = std::min(position, size_ + 1) - 2;  // 0-based index of position - 1
    while (passed < k && bit >= 0) {
        int32_t wordIndex = bit / 32;
        int32_t top = bit % 32;
        // Keeps the bits up to and including top; 31 is handled apart because a shift by 32 is
        // undefined.
        uint32_t word = MemberWord(wordIndex) & (top == 31 ? ~0u : (1u << (top + 1)) - 1u);
        if (word == 0) {
            bit = wordIndex * 32 - 1;
            continue;
        }
        int32_t inWord = std::popcount(word);
        if (passed + inWord <= k) {
            passed += inWord;
            // Going backward, the lowest set bit is the last member reached.
            last = wordIndex * 32 + std::countr_zero(word) + 1;
            bit = wordIndex * 32 - 1;
            continue;
        }
        while (passed < k) {
            int32_t b = 31 - std::countl_zero(word);
            word &= ~(1u << b);
            ++passed;
            last = wordIndex * 32 + b + 1;
        }
    }
    position = last;
    counter -= passed;
    return passed == k;
}

TRecordsBitmapStack& TRecordsBitmapStack::Instance() {
    // Built on the first call, which the language makes safe across threads.
    static TRecordsBitmapStack stack;
    return stack;
}

std::unique_ptr<TRecordsBitmap> TRecordsBitmapStack::Take(int32_t size) {
    std::unique_ptr<TRecordsBitmap> bitmap;
    {
        std::lock_guard guard(lock_);
        if (!spare_.empty()) {
            bitmap = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!bitmap)
        bitmap = std::make_unique<TRecordsBitmap>();
    // Done outside the lock, as the bitmap now belongs to this caller alone. ClearAll is needed
    // because a reused bitmap of the same size keeps its old members.
    bitmap->SetSize(size);
    bitmap->ClearAll();
    return bitmap;
}

void TRecordsBitmapStack::Give(std::unique_ptr<TRecordsBitmap> bitmap) {
    if (!bitmap)
        return;
    std::lock_guard guard(lock_);
    // When the pool is full, the bitmap is freed with the parameter.
    if (spare_.size() < kCapacity)
        spare_.push_back(std::move(bitmap));
}

size_t TRecordsBitmapStack::SpareCount() {
    std::lock_guard guard(lock_);
    return spare_.size();
}

}  // namespace kestrio::engine
