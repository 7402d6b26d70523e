// TIndexFile: the index file of a table (.IDX). Bytes 0..4095 are its header: change counter,
// version, next page number, the number of secondary indexes, the 33 index descriptor slots
// (0 primary, 1..30 secondary, 31 "Sys Deleted", 32 "Sys Text"), the table's active-record
// count and the flag for a table without a primary key. Page n lies at n x 4096.
//
// This class holds the header (creating it, reading and checking it at open, writing it back
// when changed, the whole 4096 bytes under the data scramble when the table is encrypted; the
// descriptor operations; the per-slot roots and free-page chains) and the pages: one page cache
// for every index of the file, reading and descrambling a page on a miss, allocation from the
// slot's free-page chain or the end of the file, freeing onto that chain, and writing the changed
// pages sorted by number, each run of consecutive pages in one write. The tree algorithms
// (index_tree.h) work on the pages through GetPage, AllocatePage and FreePage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/data_file.h"
#include "engine/storage/disk_layout.h"
#include "engine/storage/field_descriptor.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/index_descriptor.h"
#include "engine/storage/page_cache.h"

namespace kestrio::engine {

constexpr size_t kIndexHeaderSize = 4096;
constexpr size_t kIndexPageSize = 4096;
// Allocation limits: the page number, and the end of the file.
constexpr int32_t kMaxIndexPageNumber = 2000000000;
constexpr int64_t kMaxIndexFileBytes = 4000000000;
// Pages cached for all indexes together unless the session says otherwise.
constexpr size_t kDefaultCachedPageLimit = 4096;

class TIndexFileHeader {
  public:
    using Bytes = std::array<uint8_t, kIndexHeaderSize>;

    TIndexFileHeader() { bytes_.fill(0); }

    const Bytes& Raw() const { return bytes_; }
    Bytes& Raw() { return bytes_; }

    uint32_t ChangeCounter() const;
    void SetChangeCounter(uint32_t counter);
    uint8_t Version() const { return bytes_[disk::kFormatVersionAt]; }
    void SetVersion(uint8_t version) { bytes_[disk::kFormatVersionAt] = version; }
    int32_t NextPage() const;
    void SetNextPage(int32_t page);
    uint8_t SecondaryCount() const { return bytes_[disk::idx::kSecondaryCountAt]; }
    void SetSecondaryCount(uint8_t count) { bytes_[disk::idx::kSecondaryCountAt] = count; }
    TIndexDescriptor Descriptor(int slot) const;
    int32_t RootPage(int slot) const;
    void SetDescriptor(int slot, const TIndexDescriptor& descriptor);
    int32_t RecordCount() const;
    void SetRecordCount(int32_t count);
    bool NoPrimaryKey() const { return bytes_[disk::idx::kNoPrimaryKeyAt] != 0; }
    void SetNoPrimaryKey(bool none) { bytes_[disk::idx::kNoPrimaryKeyAt] = none ? 1 : 0; }
    void SetChangedMark(bool changed) { bytes_[disk::idx::kChangedMarkAt] = changed ? 1 : 0; }

  private:
    Bytes bytes_;
};

class TIndexFile : public TFileHandler {
  public:
    TIndexFile();
    ~TIndexFile() override;

    // Creates an empty index file: version 5, next page 1, the two system descriptors, no
    // primary key (until SetPrimaryDescriptor gives one). The change counter is written as 0.
    void CreateIndexFile(const std::string& fileName, const std::string& tableName, bool encrypted);
    // Opens the file and reads its header (12035 for a version other than 5, 8961 for a file
    // shorter than the header). The full checks are Verify's.
    void OpenIndexFile(const std::string& fileName, const std::string& tableName, bool encrypted,
                       bool exclusive);

    // The checks made when a cursor opens the table, against the table's fields (8961).
    void Verify(const std::vector<TFieldDescriptor>& fields);
    // Its two parts: the descriptors against the fields (with the stored key lengths), then
    // the page numbers against the file's size. Repair, which empties the pages, relies on the
    // first part alone.
    void VerifyDescriptors(const std::vector<TFieldDescriptor>& fields);
    void VerifyPageNumbers();

    const std::string& TableName() const { return tableName_; }
    const TIndexFileHeader& Header() const { return header_; }
    bool Encrypted() const { return encrypted_; }
    bool HeaderChanged() const { return headerChanged_; }
    void MarkHeaderChanged() { headerChanged_ = true; }

    // Descriptor operations; they check as table creation does and mark the header changed.
    // The primary descriptor from a definition with no fields leaves slot 0 empty and marks
    // the table as one without a primary key.
    void SetPrimaryDescriptor(const TIndexDefinition& definition,
                              const std::vector<TFieldDescriptor>& fields);
    // Adds a secondary index after the last one; returns its slot. A temporary index keeps
    // its pages in a temporary file and is never written to this file's header.
    int AddSecondaryDescriptor(const TIndexDefinition& definition,
                               const std::vector<TFieldDescriptor>& fields, bool temporary = false);
    // Removes a secondary index; the following ones move down a slot.
    void RemoveSecondaryDescriptor(int slot);
    void SetTextIndexDescriptor(const std::vector<uint16_t>& fieldNumbers,
                                const std::vector<TFieldDescriptor>& fields);
    TIndexDescriptor Descriptor(int slot) const { return header_.Descriptor(slot); }
    std::vector<TIndexDescriptor> SecondaryDescriptors() const;
    int SecondaryCount() const { return header_.SecondaryCount(); }
    bool NoPrimaryKey() const { return header_.NoPrimaryKey(); }
    // Changes whenever the set or definition of the indexes may have changed: a file created
    // or opened, an index set, added or removed, or a header read back whose index definitions
    // differ (root pages and free-page chains do not count). Values are unique within the
    // process, so a key layout cached against one file object never matches another.
    uint64_t DescriptorGeneration() const { return descriptorGeneration_; }

    // Asked for on every tree operation: read in place rather than through a descriptor copy.
    int32_t RootPage(int slot) const { return header_.RootPage(slot); }
    void SetRootPage(int slot, int32_t page);
    int32_t FreePageHead(int slot) const { return header_.Descriptor(slot).FreePageHead(); }
    void SetFreePageHead(int slot, int32_t page);
    int32_t ParameterChainPage() const {
        return header_.Descriptor(kSysTextSlot).ParameterChainPage();
    }
    void SetParameterChainPage(int32_t page);
    int32_t NextPage() const { return header_.NextPage(); }
    void SetNextPage(int32_t page);

    int32_t RecordCount() const { return header_.RecordCount(); }
    void SetRecordCount(int32_t count);
    void IncrementRecordCount() { SetRecordCount(RecordCount() + 1); }
    void DecrementRecordCount() { SetRecordCount(RecordCount() - 1); }

    static int64_t PageOffset(int32_t page) { return static_cast<int64_t>(page) * kIndexPageSize; }

    // Writes the header when marked changed or forced: change counter + 1, temporary indexes
    // left out, scrambled on the way out when encrypted.
    void WriteHeader(bool force = false);
    // Reads the header again; true (and the cached header replaced) when its change counter
    // differs from the cached one.
    bool RereadHeader();
    // Whether the stored header's change counter differs from the cached one; nothing cached
    // is replaced or dropped.
    bool StoredHeaderMoved();
    // Cuts the file to its header and resets the page numbering, every root, free-page chain
    // and parameter chain, and the record count.
    void Empty();

    void SetForceBufferFlush(bool force) { forceBufferFlush_ = force; }

    // ---- Pages ----

    // The entry format of the slot's pages, from its descriptor.
    TPageFormat PageFormat(int slot) const;
    // The page, from the cache or read (and descrambled); 8965 for a page number outside the
    // file or bytes that are no page of this index.
    TPageRef GetPage(int slot, int32_t page);
    // A zeroed page for the slot: the head of its free-page chain, else a new page at the end
    // (9479 beyond the limits). It comes marked changed.
    TPageRef AllocatePage(int slot);
    // Puts the page on the head of its slot's free-page chain: no entries, type kept.
    void FreePage(TPage& page);
    void MarkPageChanged(TPage& page) { page.SetChanged(true); }
    // Writes every changed page: sorted by page number, consecutive pages in one write, each
    // page serialised (and scrambled) into the write buffer so that cached pages stay plain.
    void WritePages();
    // The changed pages, then the header when it is marked changed.
    void WriteChanges();
    // Evicts unused unchanged pages down to the limit.
    void TrimPageCache();
    // Forgets every cached page (another process changed the file).
    void DropPageCache();
    // The pages the cache keeps for all indexes together, so that a busy index takes the room
    // an idle one leaves.
    void SetCachedPageLimit(size_t pages) { cachedPageLimit_ = pages < 16 ? 16 : pages; }
    size_t CachedPages() const { return pages_.Size(); }
    // Changed pages of every slot, not yet written.
    size_t ChangedPageCount() const;

    // ---- Undo of a failed operation ----

    TWriteUndoLog& WriteUndo() { return undo_; }
    // Forgets every cached page, changed or not, and reads the header from the file again
    // (this process's temporary indexes stay known).
    void DiscardCachedChanges();
    // Every write is seen by the undo log first.
    void Write(const void* buffer, size_t n) override;

  private:
    // Takes a header read from the file, keeping this process's temporary indexes.
    void AdoptStoredHeader(TIndexFileHeader fresh);
    void ReadHeaderBytes(TIndexFileHeader& into);
    void WriteHeaderBytes(bool incrementCounter);
    void SetSlot(int slot, const TIndexDescriptor& descriptor);
    void NewDescriptorGeneration();

    std::string tableName_;
    TIndexFileHeader header_;
    bool encrypted_ = false;
    bool headerChanged_ = false;
    bool forceBufferFlush_ = false;
    uint64_t descriptorGeneration_ = 0;

    TPageStack pageStack_;
    TPageCache pages_;
    size_t cachedPageLimit_ = kDefaultCachedPageLimit;
    TWriteUndoLog undo_;
};

}  // namespace kestrio::engine
