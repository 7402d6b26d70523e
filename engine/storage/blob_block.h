// TBlock: one block of a BLOB file as the block cache holds it, always in plain form. A block is
// an 18-byte header (previous and next block of its chain, payload bytes used, BLOB identifier,
// total value length in the first block) followed by block size - 18 bytes of payload; a free
// block uses only its next link, which chains it to the next free block.
//
// Each cached block carries a changed mark and a use count (TCacheEntry). TBlockPin holds a use
// while an operation works on a block, so that the cache does not evict it underneath. The stored
// form of a block (scrambled as two runs, header then payload, for an encrypted table) is made and
// taken apart here, so that the file code never exposes scrambled bytes to the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/entry_cache.h"

namespace kestrio::engine {

constexpr size_t kBlockHeaderSize = 18;

class TBlock : public TCacheEntry {
  public:
    explicit TBlock(uint32_t blockSize);
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;

    int32_t Number() const { return number_; }
    void SetNumber(int32_t number) { number_ = number; }
    uint32_t BlockSize() const { return static_cast<uint32_t>(bytes_.size()); }
    size_t PayloadSize() const { return bytes_.size() - kBlockHeaderSize; }

    int32_t PreviousBlock() const;
    void SetPreviousBlock(int32_t block);
    int32_t NextBlock() const;
    void SetNextBlock(int32_t block);
    uint16_t UsedBytes() const;
    void SetUsedBytes(uint16_t used);
    int32_t BlobId() const;
    void SetBlobId(int32_t id);
    int32_t TotalLength() const;
    void SetTotalLength(int32_t length);

    uint8_t* Payload() { return bytes_.data() + kBlockHeaderSize; }
    const uint8_t* Payload() const { return bytes_.data() + kBlockHeaderSize; }
    const std::vector<uint8_t>& Raw() const { return bytes_; }

    // Header and payload to zero.
    void Clear();

    // The stored form: BlockSize() bytes, scrambled when `scrambled`. The cached bytes stay
    // plain either way.
    void StoreTo(uint8_t* out, bool scrambled) const;
    void LoadFrom(const uint8_t* in, bool scrambled);

  private:
    int32_t number_ = 0;
    std::vector<uint8_t> bytes_;
};

// Holds one use of a block for its lifetime; movable so that pins can be kept in a vector.
class TBlockPin {
  public:
    TBlockPin() = default;
    explicit TBlockPin(TBlock& block) : block_(&block) { block_->AddUse(); }
    ~TBlockPin() { Release(); }
    TBlockPin(TBlockPin&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    TBlockPin& operator=(TBlockPin&& other) noexcept {
        if (this != &other) {
            Release();
            block_ = other.block_;
            other.block_ = nullptr;
        }
        return *this;
    }
    TBlockPin(const TBlockPin&) = delete;
    TBlockPin& operator=(const TBlockPin&) = delete;

    TBlock* Get() const { return block_; }
    TBlock* operator->() const { return block_; }
    TBlock& operator*() const { return *block_; }
    void Release() {
        if (block_)
            block_->ReleaseUse();
        block_ = nullptr;
    }

  private:
    TBlock* block_ = nullptr;
};

}  // namespace kestrio::engine
