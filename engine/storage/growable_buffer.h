// A byte buffer that grows in whole 4096-byte steps, zero-filling what it grows by, and
// frees its memory when set to size 0. The file layer's in-memory files and the table
// files' header copies and staging buffers are built on it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrio::engine {

class GrowableBuffer {
  public:
    static constexpr size_t kGrowthStep = 4096;

    // Sets the size. Bytes that become part of the buffer read as zero, also when the
    // buffer shrank before and grows back into memory it already had.
    void SetSize(size_t size) {
        if (size == 0) {
            std::vector<uint8_t>().swap(bytes_);
            return;
        }
        // Whole steps, but at least half again as much as before, so that a run of
        // appends copies the contents a logarithmic number of times.
        if (size > bytes_.capacity())
            bytes_.reserve(RoundUp(std::max(size, bytes_.capacity() + bytes_.capacity() / 2)));
        bytes_.resize(size);  // zero-fills the new tail
    }

    uint8_t* Data() { return bytes_.data(); }
    const uint8_t* Data() const { return bytes_.data(); }
    size_t Size() const { return bytes_.size(); }
    size_t Capacity() const { return bytes_.capacity(); }

    static size_t RoundUp(size_t size) {
        return (size + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace kestrio::engine
