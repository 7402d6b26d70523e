// The stream helpers and the memory stream.
#include "platform/dataset/stream.h"

#include <algorithm>
#include <cstring>

namespace kestrio::dataset {

std::vector<uint8_t> TStream::ReadRest() {
    std::vector<uint8_t> bytes;
    const int64_t size = Size();
    const int64_t position = Position();
    // The size is used for the initial capacity alone. The test also keeps a position past the end
    // from producing a negative difference, which as size_t would ask for a huge reservation.
    if (size > position) {
        bytes.reserve(static_cast<size_t>(size - position));
    }
    // Read until the stream has nothing more rather than trusting the size: a BLOB stream's
    // size may change under it, and a short read is not the end by itself.
    uint8_t chunk[16384];
    for (;;) {
        const int64_t got = Read(chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    uint8_t chunk[16384];
    int64_t copied = 0;
    // A negative count loops until the source has nothing more. With full reads and writes, a
    // count of 20000 asks for 16384 bytes and then for 3616, so the source is not read past the
    // request.
    while (count < 0 || copied < count) {
        int64_t want = static_cast<int64_t>(sizeof chunk);
        if (count >= 0) {
            want = std::min(want, count - copied);
        }
        const int64_t got = source.Read(chunk, want);
        if (got <= 0) {
            break;
        }
        copied += Write(chunk, got);
    }
    return copied;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Seek may leave the position past the end; the floor of 0 makes such a read return 0 and
    // keeps the upper bound given to std::clamp from falling below the lower one.
    const int64_t available = std::max<int64_t>(0, Size() - position_);
    const int64_t got = std::clamp<int64_t>(count, 0, available);
    if (got > 0) {
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(got));
        position_ += got;
    }
    return got;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) {
        return 0;
    }
    // A write inside the stream keeps its tail. Past the end, resize fills the gap with zeros: 3
    // bytes written at position 10 of a 4-byte stream give size 13, with bytes 4 to 9 zero.
    if (position_ + count > Size()) {
        bytes_.resize(static_cast<size_t>(position_ + count));
    }
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) {
        base = position_;
    } else if (origin == TSeekOrigin::soEnd) {
        base = Size();
    }
    // Only the lower side is bounded: a position beyond the end is kept, and the buffer grows only
    // when something is written there.
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::Clear() {
    bytes_.clear();
    position_ = 0;
}

}  // namespace kestrio::dataset
