// The BLOB block: header fields and the stored form.
#include "engine/storage/blob_block.h"

#include <algorithm>

#include "engine/storage/disk_layout.h"
#include "engine/storage/table_cipher.h"

namespace kestrio::engine {

TBlock::TBlock(uint32_t blockSize) : bytes_(blockSize, 0) {}

int32_t TBlock::PreviousBlock() const {
    return disk::Get<int32_t>(bytes_.data(), disk::block::kPreviousAt);
}
void TBlock::SetPreviousBlock(int32_t block) {
    disk::Put(bytes_.data(), disk::block::kPreviousAt, block);
}
int32_t TBlock::NextBlock() const {
    return disk::Get<int32_t>(bytes_.data(), disk::block::kNextAt);
}
void TBlock::SetNextBlock(int32_t block) {
    disk::Put(bytes_.data(), disk::block::kNextAt, block);
}
uint16_t TBlock::UsedBytes() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::block::kUsedAt);
}
void TBlock::SetUsedBytes(uint16_t used) {
    disk::Put(bytes_.data(), disk::block::kUsedAt, used);
}
int32_t TBlock::BlobId() const {
    return disk::Get<int32_t>(bytes_.data(), disk::block::kIdAt);
}
void TBlock::SetBlobId(int32_t id) {
    disk::Put(bytes_.data(), disk::block::kIdAt, id);
}
int32_t TBlock::TotalLength() const {
    return disk::Get<int32_t>(bytes_.data(), disk::block::kLengthAt);
}
void TBlock::SetTotalLength(int32_t length) {
    disk::Put(bytes_.data(), disk::block::kLengthAt, length);
}

// Zeroes header and payload alike, links and id included; the block keeps its size.
void TBlock::Clear() {
    std::fill(bytes_.begin(), bytes_.end(), 0);
}

void TBlock::StoreTo(uint8_t* out, bool scrambled) const {
    if (!scrambled) {
        std::copy(bytes_.begin(), bytes_.end(), out);
        return;
    }
    // Header and payload are two runs, each from the seed's initial value.
    Scramble(bytes_.data(), out, kBlockHeaderSize, kDataScrambleSeed);
    Scramble(bytes_.data() + kBlockHeaderSize, out + kBlockHeaderSize, PayloadSize(),
             kDataScrambleSeed);
}

void TBlock::LoadFrom(const uint8_t* in, bool scrambled) {
    if (!scrambled) {
        std::copy(in, in + bytes_.size(), bytes_.begin());
        return;
    }
    // These calls have to undo the ones in StoreTo, so the split and the seed must stay the same
    // in both methods.
    Scramble(in, bytes_.data(), kBlockHeaderSize, kDataScrambleSeed);
    Scramble(in + kBlockHeaderSize, bytes_.data() + kBlockHeaderSize, PayloadSize(),
             kDataScrambleSeed);
}

}  // namespace kestrio::engine
