// TWriteCapture: the writes of one operation to one table file, held back from the file
// until the operation is complete and its journal unit written. While a handler has a
// capture set, its writes and cuts go into the capture, and its reads and its size see the
// file as if they had been made; the file itself is untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/table_journal.h"

namespace kestrio::engine {

class TWriteCapture {
  public:
    // Starts holding writes to a file of this size.
    void Begin(int64_t fileSize);
    bool Active() const { return active_; }
    // Holds a write of n bytes at offset; n == 0 cuts the file at offset.
    void Write(int64_t offset, const void* bytes, size_t n);
    // The file's size with the held writes made.
    int64_t Size() const { return size_; }
    // Lays the held writes over buffer, which holds the file's bytes [offset, offset + n)
    // (zeros past its end).
    void Overlay(int64_t offset, uint8_t* buffer, size_t n) const;
    // The held writes as the journal's writes to target `file`; the capture ends.
    std::vector<TJournalWrite> Take(uint8_t file);
    // Forgets the held writes; the capture ends.
    void Discard();

  private:
    bool active_ = false;
    int64_t size_ = 0;
    std::vector<TJournalWrite> writes_;
};

}  // namespace kestrio::engine
