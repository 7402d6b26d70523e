// Held writes and the view of the file they give.
#include "engine/storage/write_capture.h"

#include <algorithm>
#include <cstring>

namespace kestrio::engine {

// Keeps the held writes in the order they were made, so that replaying them from first to last
// gives the file as it would stand. Write appends and tracks the resulting size, Overlay replays
// the list onto bytes just read, and Take or Discard ends the capture. Begin has to come first,
// because the size is worked out from the one it is given.
void TWriteCapture::Begin(int64_t fileSize) {
    writes_.clear();
    size_ = fileSize;
    active_ = true;
}

void TWriteCapture::Write(int64_t offset, const void* bytes, size_t n) {
    TJournalWrite write{0, n == 0, offset, {}};
    if (n == 0) {
        size_ = offset;
    } else {
        const auto* in = static_cast<const uint8_t*>(bytes);
        write.bytes.assign(in, in + n);
        // A write inside the file leaves the size alone: with size 10, 4 bytes at 8 give 12, at 2
        // still 10.
        size_ = std::max(size_, offset + static_cast<int64_t>(n));
    }
    writes_.push_back(std::move(write));
}

void TWriteCapture::Overlay(int64_t offset, uint8_t* buffer, size_t n) const {
    const int64_t end = offset + static_cast<int64_t>(n);
    for (const TJournalWrite& w : writes_) {
        if (w.cut) {
            // What a cut removed reads as zeros when the file grows again.
            if (w.offset < end) {
                const int64_t from = std::max(w.offset, offset);
                std::memset(buffer + (from - offset), 0, static_cast<size_t>(end - from));
            }
            continue;
        }
        const int64_t first = std::max(w.offset, offset);
        // Copies just the overlap: for 5 bytes held at 10 and a read of [12, 20), 3 bytes go from
        // w.bytes + 2 to buffer + 0.
        const int64_t last = std::min(w.offset + static_cast<int64_t>(w.bytes.size()), end);
        if (first < last)
            std::memcpy(buffer + (first - offset), w.bytes.data() + (first - w.offset),
                        static_cast<size_t>(last - first));
    }
}

std::vector<TJournalWrite> TWriteCapture::Take(uint8_t file) {
    for (TJournalWrite& w : writes_)
        w.file = file;
    active_ = false;
    std::vector<TJournalWrite> taken;
    taken.swap(writes_);
    return taken;
}

void TWriteCapture::Discard() {
    writes_.clear();
    active_ = false;
}

}  // namespace kestrio::engine
