// TBlobFile: the BLOB file of a table (.BLB), present when the table has BLOB fields. Bytes
// 0..511 are its header (change counter, version, free-block chain head, next block number);
// block n lies at 512 + (n - 1) x block size, with the block size from the data-file header.
// A BLOB value is a chain of blocks linked both ways, every block stamped with the value's
// identifier and the first one carrying the value's length; free blocks form a chain of their
// own from the header.
//
// The file keeps the header and a cache of blocks (TBlockCache), reads blocks with read-ahead
// of the ones that follow, allocates and frees blocks, reads and writes whole values with
// their identifier and chain checks, and writes changed blocks back sorted into runs. Every
// unit is descrambled right after it is read and scrambled into a separate buffer right before
// it is written when the table is encrypted, so cached blocks are always plain. The per-record
// side (open values in memory, the handle in the record image) is TBlobBuffer's.
//
// The free-block chain on the file must stay sound at every point a writer can be killed. A
// freed block is marked free (identifier 0) and written before the header that puts it on the
// chain; a block taken from the chain is written over only after the header that no longer
// names it. Allocation follows a free link only into a block of the file that is marked free
// and not already taken; any other link ends the chain there, so damage leaks blocks (verify
// reports them, repair reclaims them) instead of handing out a block that holds a value.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/storage/blob_block.h"
#include "engine/storage/block_cache.h"
#include "engine/storage/data_file.h"
#include "engine/storage/disk_layout.h"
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
    uint8_t Version() const { return bytes_[disk::kFormatVersionAt]; }
    void SetVersion(uint8_t version) { bytes_[disk::kFormatVersionAt] = version; }
    int32_t FreeBlockHead() const;
    void SetFreeBlockHead(int32_t block);
    int32_t NextBlock() const;
    void SetNextBlock(int32_t block);
    void SetChangedMark(bool changed) { bytes_[disk::blb::kChangedMarkAt] = changed ? 1 : 0; }

  private:
    Bytes bytes_;
};

// The reference a record holds to its value: first block (0 = empty) and identifier.
struct TBlobReference {
    int32_t firstBlock = 0;
    int32_t blobId = 0;
};

// Identifiers are issued from the table's counter: the next after `last`, 1 after 2147483647.
int32_t NextBlobIdentifier(int32_t last);

// How many blocks the cache of one file may hold: min(bytes / block size, count), at least 1.
// The defaults stand in for the session's BLOB-buffer settings.
struct TBlockBufferLimits {
    size_t bytes = 1024 * 1024;
    size_t count = 1024;
};

class TBlobFile : public TFileHandler {
  public:
    static constexpr int32_t kMaxBlocks = 2000000000;
    static constexpr int64_t kMaxFileSize = 4000000000;
    static constexpr size_t kReadAheadBytes = 16384;
    // ReadValue reads this much with the first block of a value, whose length it does not
    // know yet.
    static constexpr size_t kShortValueBytes = 4096;
    // The most ReadValuesAhead reads.
    static constexpr size_t kValuesAheadBytes = 512 * 1024;
    // The most one write of consecutive changed blocks carries, so that writing a large value
    // does not need a second copy of it in memory.
    static constexpr size_t kMaxWriteBytes = 1024 * 1024;

    TBlobFile() = default;
    ~TBlobFile() override = default;

    // Creates the file with an empty header: version 5, free head 0, next block 1.
    void CreateBlobFile(const std::string& fileName, const std::string& tableName,
                        uint32_t blockSize, bool encrypted);
    // Opens the file and reads the header (12035 for a version other than 5, 8961 for a file
    // shorter than the header or a block size that leaves no payload).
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

    // Writes the header when marked changed or forced (change counter + 1). A failed write
    // raises 9218 and keeps the header as it was, still marked changed.
    void WriteHeader(bool force = false);
    // True, and the cached header replaced and the unchanged cached blocks dropped, when the
    // stored change counter differs.
    bool RereadHeader();
    // Whether the stored header's change counter differs from the cached one; nothing cached
    // is replaced or dropped.
    bool StoredHeaderMoved();
    // Cuts the file to its header: free head 0, next block 1; the cache is emptied.
    void Empty();
    // Closes the file and empties the cache. Changed blocks are the owner's to write first
    // (an exclusive table writes them when it closes).
    void Close() override;

    void SetForceBufferFlush(bool force) { forceBufferFlush_ = force; }
    const std::string& TableName() const { return tableName_; }

    // ---- Blocks ----

    void SetBlockBufferLimits(const TBlockBufferLimits& limits);
    size_t CacheCapacity() const { return cache_ ? cache_->Capacity() : 0; }
    const TBlockCache* Cache() const { return cache_.get(); }
    // -1 for a damaged header's next block of 0 or below, which the verify refuses.
    int32_t LastBlock() const { return std::max(NextBlock(), 0) - 1; }
    size_t PayloadSize() const { return blockSize_ - kBlockHeaderSize; }

    // True when `link` may be followed as a free link: a block of the file, marked free and not
    // taken from the chain since the header was last written.
    bool IsUsableFreeLink(int32_t link);

    // Block n from the cache or the file. n = NextBlock() appends a new cleared block (9479
    // when the file would grow beyond its limits). A block read from the file comes with the
    // `blocksWanted` that follow it in one read, at most 16384 bytes and the blocks left in the
    // file; blocksWanted 0 reads the block alone, or 16384 bytes when it follows the last read
    // run (a reader in block order). Other numbers raise 8963.
    TBlock& GetBlock(int32_t number, int32_t blocksWanted = 0);
    // A cleared block, changed: the head of the free-block chain, else a new one at the end. A
    // head or a next link that IsUsableFreeLink refuses ends the chain.
    TBlock& AllocateBlock();
    // Clears the block (identifier 0 marks it free) and puts it on the free-block chain.
    void FreeBlock(TBlock& block);
    // Frees the chain from `firstBlock`. Every link must lie in 1..LastBlock(), no block may
    // be in use, and with checkIdentifiers every block must carry `blobId`; else 8963. The
    // chain is read and checked whole before the first block is freed.
    void FreeChain(int32_t firstBlock, int32_t blobId, bool checkIdentifiers = true);
    // The same for several chains, all checked before any is freed.
    void FreeChains(const std::vector<TBlobReference>& chains);

    // Writes the changed blocks sorted by number, consecutive ones in one write. Blocks taken
    // from the free-block chain since the header was last written go last, after the header
    // (written here then): until that header is on the file, its chain still runs through
    // them. A failed write raises 9218 and leaves every block not yet written marked changed.
    void WriteChangedBlocks();
    bool HasChangedBlocks() const { return cache_ && cache_->HasChanges(); }
    // Brings the cache back within its capacity, and writes the changed blocks once they are
    // more than the capacity again.
    void TrimCache();
    // Forgets the cached blocks that are unchanged and not in use.
    void DropCachedBlocks();

    // ---- Values ----

    // Brings the blocks of these values into the cache ahead of their reads, for a cursor that
    // steps through an index and will read them next: one buffer-miss check for all, the first
    // blocks no buffer holds (adjacent ones in one read), then the rest of each chain in
    // runs, up to kValuesAheadBytes and a quarter of the cache. Nothing is checked beyond what
    // reading needs: ReadValue checks the chains as it reads them.
    void ReadValuesAhead(const std::vector<TBlobReference>& values);

    // The value of the chain: 8708 when a block carries another identifier (the value was
    // replaced meanwhile), 8963 for a link outside the file, 10029 for a block claiming more
    // bytes than its payload holds, 8711 when the chain ends before the value's length.
    std::vector<uint8_t> ReadValue(const TBlobReference& stored);
    // Stores `length` bytes under `newBlobId`, reusing the old chain in order and freeing what
    // is left of it; an empty value frees the old chain. Returns the new first block (0 for an
    // empty value). Everything that can fail (reading the old chain and the free blocks to be
    // taken, the identifier checks, the size limits) is done before the first block changes.
    int32_t WriteValue(const TBlobReference& old, int32_t newBlobId, const uint8_t* data,
                       size_t length);

    // ---- Write order and undo ----

    // While deferred, the chains that WriteValue replaces and FreeChain(s) free are only
    // noted, and WriteValue puts a value in blocks of its own instead of over the old chain:
    // a shared table writes the new value and the record that names it before the old blocks
    // become free, so a write cut short never leaves a record naming blocks that are free or
    // hold another value.
    void DeferFrees();
    bool DeferringFrees() const { return deferring_; }
    bool HasDeferredFrees() const { return !deferred_.empty(); }
    size_t DeferredFreeCount() const { return deferred_.size(); }
    // Forgets the frees deferred after the first `count` (those of a failed operation).
    void DropDeferredFreesFrom(size_t count) {
        deferred_.resize(std::min(count, deferred_.size()));
    }
    // Frees the noted blocks and ends the deferral.
    void FreeDeferredBlocks();
    // Forgets the noted blocks (the operation failed) and ends the deferral.
    void DropDeferredFrees();

    TWriteUndoLog& WriteUndo() { return undo_; }
    // Forgets every cached block, changed or not, and reads the header from the file again.
    void DiscardCachedChanges();
    // Every write is seen by the undo log first.
    void Write(const void* buffer, size_t n) override;

  private:
    // Frees the block now, or notes it while frees are deferred.
    void Release(TBlock& block);
    void ReadHeaderBytes(TBlobFileHeader& into);
    void WriteHeaderBytes(bool incrementCounter);
    void ResetCache();
    TBlockCache& RequireCache();
    [[noreturn]] void Corrupt() const;
    void CheckLink(int32_t block) const;
    void CheckAppendLimits(int32_t block) const;
    TBlock& AppendBlock();
    void ReadBlocks(int32_t first, int32_t count);
    void WriteRun(TBlock* const* blocks, size_t count);
    void WriteRuns(const std::vector<TBlock*>& sorted);
    // Reads and checks a chain, pinning its blocks; returns them in chain order.
    std::vector<TBlock*> CollectChain(int32_t firstBlock, int32_t blobId, bool checkIdentifiers,
                                      std::vector<TBlockPin>& pins);

    std::string tableName_;
    TBlobFileHeader header_;
    uint32_t blockSize_ = 512;
    bool encrypted_ = false;
    bool headerChanged_ = false;
    bool forceBufferFlush_ = false;
    TBlockBufferLimits limits_;
    std::unique_ptr<TBlockCache> cache_;
    // The block after the last read run, to tell reads in order from random ones.
    int32_t lastReadEnd_ = 0;
    bool deferring_ = false;
    std::vector<int32_t> deferred_;
    // Blocks allocated from the free-block chain since the header was last written or read:
    // the header on the file may still name them as free.
    std::unordered_set<int32_t> takenFromFreeChain_;
    TWriteUndoLog undo_;
};

}  // namespace kestrio::engine
