// TBlobFile: the BLOB file of a table (.BLB), present when the table has BLOB fields. Bytes
// 0..511 are its header (change counter, version, free-block chain head, next block number);
// block n lies at 512 + (n - 1) x block size, with the block size from the data-file header.
//
// This class holds the header: writing it at creation, reading and checking it at open
// (descrambled when the table is encrypted), writing it back when changed. Blocks, their
// cache and BLOB values build on it and use BlockOffset() and Encrypted().
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/storage/file_handler.h"

namespace kestrio::engine {

constexpr size_t kBlobHeaderSize = 512;

class TBlobFileHeader {
  public:
    using Bytes = std::array<uint8_t, kBlobHeaderSize>;

    TBlobFileHeader() { bytes_.fill(0); }

    const Bytes& Raw() const { return bytes_; }
    Bytes& Raw() { return bytes_; }

    uint32_t ChangeCounter() const;
    void SetChangeCounter(uint32_t counter);
    uint8_t Version() const { return bytes_[8]; }
    void SetVersion(uint8_t version) { bytes_[8] = version; }
    int32_t FreeBlockHead() const;
    void SetFreeBlockHead(int32_t block);
    int32_t NextBlock() const;
    void SetNextBlock(int32_t block);
    void SetChangedMark(bool changed) { bytes_[17] = changed ? 1 : 0; }

  private:
    Bytes bytes_;
};

class TBlobFile : public TFileHandler {
  public:
    TBlobFile() = default;
    ~TBlobFile() override = default;

    // Creates the file with an empty header: version 5, free head 0, next block 1.
    void CreateBlobFile(const std::string& fileName, const std::string& tableName,
                        uint32_t blockSize, bool encrypted);
    // Opens the file and reads the header (12035 for a version other than 5, 8961 for a file
    // shorter than the header).
    void OpenBlobFile(const std::string& fileName, const std::string& tableName, uint32_t blockSize,
                      bool encrypted, bool exclusive);
    // The checks made when a cursor opens the table (12035, 8961).
    void Verify();

    const TBlobFileHeader& Header() const { return header_; }
    uint32_t BlockSize() const { return blockSize_; }
    bool Encrypted() const { return encrypted_; }
    int64_t BlockOffset(int32_t block) const {
        return static_cast<int64_t>(kBlobHeaderSize) + static_cast<int64_t>(block - 1) * blockSize_;
    }

    int32_t FreeBlockHead() const { return header_.FreeBlockHead(); }
    void SetFreeBlockHead(int32_t block);
    int32_t NextBlock() const { return header_.NextBlock(); }
    void SetNextBlock(int32_t block);
    bool HeaderChanged() const { return headerChanged_; }
    void MarkHeaderChanged() { headerChanged_ = true; }

    // Writes the header when marked changed or forced (change counter + 1).
    void WriteHeader(bool force = false);
    // True, and the cached header replaced, when the stored change counter differs.
    bool RereadHeader();
    // Cuts the file to its header: free head 0, next block 1.
    void Empty();

    void SetForceBufferFlush(bool force) { forceBufferFlush_ = force; }

  private:
    void ReadHeaderBytes(TBlobFileHeader& into);
    void WriteHeaderBytes(bool incrementCounter);

    std::string tableName_;
    TBlobFileHeader header_;
    uint32_t blockSize_ = 512;
    bool encrypted_ = false;
    bool headerChanged_ = false;
    bool forceBufferFlush_ = false;
};

}  // namespace kestrio::engine
