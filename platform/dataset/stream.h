// TStream: the byte stream through which BLOB fields are read and written (the table engine
// returns its own BLOB stream from the data set's stream hook), and TMemoryStream, a stream
// over a growable buffer that callers use to load and save BLOB contents.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrio::dataset {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
  public:
    virtual ~TStream() = default;

    // Reads up to count bytes at the position and advances it; returns the bytes read.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes count bytes at the position (growing the stream) and advances it; returns the
    // bytes written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position and returns it; a position before the start is clamped to 0.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // Everything from the position to the end.
    std::vector<uint8_t> ReadRest();
    // Copies count bytes (all from the position to the end when count is negative) from
    // source to this stream; returns the bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count = -1);
};

class TMemoryStream : public TStream {
  public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

    void Clear();
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

}  // namespace kestrio::dataset
