// The data file of a table (.DAT): the 127-byte header, the field descriptors after it and
// the fixed-length record slots after them.
//
// TDataFileHeader is the header as bytes with an accessor for every field; it is what reading
// a table's information without opening it returns. TDataFile is the open data file: it keeps
// the header and one descriptor per field in memory with two change marks (header changed,
// descriptors changed), writes them back when marked, re-reads the header to see whether
// another process changed the table, and runs the data-file part of the checks made when a
// cursor opens the table.
//
// TDataFile also holds the record slots: a cache of TRecord slots (record_cache.h) filled by
// reads that take neighbouring slots along in the direction of travel, slot allocation with
// the free-record chain, row ids, the table size limits, and writes of the changed slots in
// runs of consecutive record numbers. Cached slots are always plain; an encrypted table's
// slots are descrambled right after a read and scrambled into a separate buffer for a write.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/disk_layout.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/field_descriptor.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/record_cache.h"
#include "engine/storage/table_cipher.h"

namespace kestrio::engine {

constexpr size_t kDataHeaderSize = 127;
constexpr int32_t kEngineBuild = 32500;
constexpr uint16_t kDefaultBlobBlockSize = 512;
constexpr uint32_t kMinBlobBlockSize = 64;
constexpr uint32_t kMaxBlobBlockSize = 65535;
constexpr int kMaxDescriptionLength = 50;

// Table size limits: no slot beyond the 200 000 000th, no data file beyond 4 000 000 000 bytes.
constexpr int32_t kMaxRecordSlots = 200'000'000;
constexpr int64_t kMaxDataFileSize = 4'000'000'000;
// A read that misses the cache right next to the slots the previous miss read (a cursor going
// through the file in order) brings this many bytes' worth of slots; any other miss brings only
// the slot asked for, so that random access does not fill the cache with neighbours.
constexpr size_t kRecordReadAheadBytes = 8192;
// The session's record-buffer settings, until a session gives its own: 32 MiB, so that the
// records of a working set of articles stay in memory, and a count that lets small records use
// all of it.
constexpr size_t kDefaultRecordBufferBytes = 32 * 1024 * 1024;
constexpr size_t kDefaultRecordBufferCount = 256 * 1024;

class TIndexFile;

// Which way a cursor travels when it asks for a slot: read-ahead takes the slots after it
// (forward) or before it (backward).
enum class TReadDirection { Forward, Backward };

// The clock the header's write time is taken from; tests inject their own.
using TClock = std::function<std::chrono::system_clock::time_point()>;
TClock SystemClock();

// The header's time form: local date-time as days since 1899-12-30 (fraction = time of day)
// minus 693594.
double HeaderTimestampOf(std::chrono::system_clock::time_point when);

class TDataFileHeader {
  public:
    using Bytes = std::array<uint8_t, kDataHeaderSize>;

    TDataFileHeader() { bytes_.fill(0); }
    explicit TDataFileHeader(const uint8_t* raw);

    const Bytes& Raw() const { return bytes_; }
    Bytes& Raw() { return bytes_; }

    uint32_t ChangeCounter() const;
    void SetChangeCounter(uint32_t counter);
    // The stored block size; BlobBlockSize() reads a stored 0 as 512.
    uint32_t StoredBlobBlockSize() const;
    uint32_t BlobBlockSize() const;
    void SetBlobBlockSize(uint32_t size);
    uint8_t Version() const { return bytes_[disk::kFormatVersionAt]; }
    void SetVersion(uint8_t version) { bytes_[disk::kFormatVersionAt] = version; }
    int32_t FreeRecordHead() const;
    void SetFreeRecordHead(int32_t recNo);
    int32_t NextRecordNumber() const;
    void SetNextRecordNumber(int32_t recNo);
    int32_t LastRowId() const;
    void SetLastRowId(int32_t rowId);
    uint16_t RecordSize() const;
    void SetRecordSize(uint16_t size);
    uint16_t FieldCount() const;
    void SetFieldCount(uint16_t count);
    uint16_t BlobFieldCount() const;
    void SetBlobFieldCount(uint16_t count);
    double LastWriteTime() const;
    void SetLastWriteTime(double time);
    // The description in plain; stored with its characters scrambled when the table is
    // encrypted, so the encrypted flag is set before the description.
    std::string Description() const;
    void SetDescription(std::string_view description);
    bool Encrypted() const { return bytes_[disk::dat::kEncryptedAt] != 0; }
    void SetEncrypted(bool encrypted) { bytes_[disk::dat::kEncryptedAt] = encrypted ? 1 : 0; }
    // Length byte and up to 15 verifier bytes; length 0 for a plain table.
    uint8_t PasswordVerifierLength() const { return bytes_[disk::dat::kVerifierAt]; }
    TPasswordVerifier PasswordVerifier() const;
    void SetPasswordVerifier(const TPasswordVerifier& verifier);
    void ClearPasswordVerifier();
    uint16_t LocaleLanguage() const;
    uint16_t LocaleSort() const;
    void SetLocale(uint16_t language, uint16_t sort);
    uint32_t LocaleId() const {
        return (static_cast<uint32_t>(LocaleSort()) << 16) | LocaleLanguage();
    }
    uint16_t UserMajorVersion() const;
    uint16_t UserMinorVersion() const;
    void SetUserVersions(uint16_t major, uint16_t minor);
    bool ChangedMark() const { return bytes_[disk::dat::kChangedMarkAt] != 0; }
    int32_t LastBlobId() const;
    void SetLastBlobId(int32_t id);
    int32_t EngineBuild() const;

    // Stamps a header write: build 32500 at 116, zero at 120, the write time at 27, the
    // changed mark at 111.
    void StampWrite(double time, bool causedByChange);

  private:
    Bytes bytes_;
};

// The undo of one operation's writes to one table file: while it is active, every write first
// keeps the bytes it is about to overwrite (within the size the file had when the undo began),
// so that a failed operation can put the file back as it was, cut to its old size. The three
// table files each keep one; the record writer begins them before a shared table's write and
// undoes or ends them when it is finished.
class TWriteUndoLog {
  public:
    void Begin(TFileHandler& file);
    bool Active() const { return active_; }
    // Keeps what a write of `count` bytes at `offset` replaces (a cut, count 0, replaces
    // everything from `offset` on).
    void Before(TFileHandler& file, int64_t offset, size_t count);
    // Writes the kept bytes back, latest first, and cuts the file to its old size. Ends the
    // undo; a failed write back raises 9218.
    void Undo(TFileHandler& file);
    void End();

  private:
    struct TImage {
        int64_t offset;
        std::vector<uint8_t> bytes;
    };
    bool active_ = false;
    int64_t size_ = 0;
    std::vector<TImage> images_;
};

class TDataFile : public TFileHandler {
  public:
    TDataFile();
    ~TDataFile() override;

    // Creates the file with this header and these descriptors (already checked and laid out)
    // and writes both; the change counter is written as 0.
    void CreateTable(const std::string& fileName, const std::string& tableName,
                     const TDataFileHeader& header, const std::vector<TFieldDescriptor>& fields);

    // Opens the file and reads the header (12035 for a version other than 5, 8961 for more
    // than 1024 fields, a record size below the record header or a file too short for its
    // descriptors) and the descriptors.
    void OpenTable(const std::string& fileName, const std::string& tableName, bool exclusive);

    // The data-file checks made when a cursor opens the table (8961, 12035, 15878): the
    // descriptors (with the header's record size and BLOB-field count), then the header's slot
    // count and free-record head against the file's size. Repair, which rebuilds the counts,
    // relies on the first part alone.
    void Verify();
    void VerifyDescriptors();
    void VerifySlotCounts();

    const std::string& TableName() const { return tableName_; }
    const TDataFileHeader& Header() const { return header_; }
    const std::vector<TFieldDescriptor>& Fields() const { return fields_; }
    const TFieldDescriptor& Field(int fieldNumber) const { return fields_.at(fieldNumber - 1); }

    // Offset of the first record slot and of record n (1-based).
    int64_t RecordsOffset() const;
    int64_t RecordOffset(int32_t recNo) const;

    bool HeaderChanged() const { return headerChanged_; }
    bool DescriptorsChanged() const { return descriptorsChanged_; }
    void MarkHeaderChanged() { headerChanged_ = true; }

    // Writes the header when it is marked changed or when forced: change counter + 1, build,
    // zero at 120, write time. Flushes after it when ForceBufferFlush is set.
    void WriteHeader(bool force = false);
    // Reads the header again; when its change counter differs from the cached one the cached
    // header is replaced, the cached slots that are neither changed nor in use are dropped,
    // and true returned.
    bool RereadHeader();
    // Whether the stored header's change counter differs from the cached one; nothing cached
    // is replaced or dropped.
    bool StoredHeaderMoved();
    // Writes the descriptor area when it is marked changed (scrambled when encrypted).
    void WriteDescriptors();

    // Header fields that operations above change; each marks the header changed.
    void SetFreeRecordHead(int32_t recNo);
    void SetNextRecordNumber(int32_t recNo);
    void SetLastRowId(int32_t rowId);
    // Issues the next row id (the last one + 1; after 2147483647 comes 1) and returns it.
    int32_t NextRowId();
    // Raises the last row id to `rowId` when that is larger (a record copied in with its own
    // auto-increment value).
    void RaiseLastRowId(int32_t rowId);
    void SetLastBlobId(int32_t id);
    void SetDescription(std::string_view description);
    void SetPasswordVerifier(const TPasswordVerifier& verifier);
    void SetUserVersions(uint16_t major, uint16_t minor);

    // Replaces the descriptive parts of a field descriptor (name, subtype, description,
    // required flag, default, minimum, maximum) and marks the descriptors changed.
    void ReplaceFieldDescription(int fieldNumber, const TFieldDescriptor& from);

    // Cuts the file after the descriptors and resets the record chain, row ids and change
    // counter.
    void Empty();

    void SetClock(TClock clock) { clock_ = std::move(clock); }
    void SetForceBufferFlush(bool force) { forceBufferFlush_ = force; }

    // Writes the changed record slots, then the descriptors and the header when marked
    // changed, and closes the file. When a write fails the file stays open with its changes
    // cached.
    void Close() override;

    // ---- record slots ----

    // Record slots in the file (the next record number - 1; -1 for a damaged header's number
    // of 0 or below, which the verify refuses).
    int32_t SlotCount() const { return std::max(header_.NextRecordNumber(), 0) - 1; }

    // The cached slot n, read from the file with its neighbours when it is not cached: up to
    // 8192 / record size slots in one read, starting at n going forward or ending at n going
    // backward, no further than the slots there are and, when `rangeLimit` > 0, no further
    // than that many slots (the slots a cursor's range still needs). n = the next record
    // number makes a new empty slot at the end (9479 beyond the size limits). n = 0 or beyond
    // the next record number raises 8962. The reference is valid until the slot is evicted:
    // hold a TRecordUse across further calls.
    TRecord& GetRecord(int32_t recNo, TReadDirection direction = TReadDirection::Forward,
                       int32_t rangeLimit = 0);
    // Reads the slots of these records that no buffer holds, for a cursor that steps through
    // an index and will read them next: one buffer-miss check for all, adjacent slots in one
    // read. At most a quarter of the cache is read; the rest is left to GetRecord.
    void ReadRecordsAhead(std::vector<int32_t> recNos);
    // The slot for a new record: the head of the free-record chain, or a new slot at the end
    // when the chain is empty or the table has no primary key. The slot comes back zeroed
    // with its record number at 1..4 and, when `issueRowId`, the next row id at 5..8; it is
    // marked changed.
    TRecord& AllocateRecord(bool noPrimaryKey, bool issueRowId = true);
    TRecord& AllocateRecord(const TIndexFile& index, bool issueRowId = true);
    // The head of the free-record chain, which the next append of a table with a primary key
    // takes, checked with the slot it links to: each 0 (the chain's end) or a deleted slot of
    // the file. A head that names an active record, or whose link does, is a damaged chain
    // (8962): taking the slot would overwrite a record, or leave the chain so.
    int32_t CheckedFreeRecordHead();
    // Marks slot n deleted and puts it at the head of the free-record chain. A slot that is
    // already deleted raises 8708 (chaining it twice would hand it out twice).
    void FreeRecord(int32_t recNo);
    // Marks a cached slot changed (8962 when it is not the cache's slot of its number).
    void MarkRecordChanged(TRecord& record);
    // Writes the changed slots sorted by record number, one write per run of consecutive
    // numbers, and marks the header changed. A failed write raises 9218 and leaves the slots
    // of that run and of every later run marked changed.
    void WriteChangedRecords();
    // Writes the changed slots, then evicts unused slots down to the cache's capacity.
    void TrimRecordCache();
    // Forgets every cached slot that is neither changed nor in use (another process changed
    // the table). Changed slots are kept: no change is dropped unwritten.
    void DropRecordCache();
    // The cache holds at most min(bytes / record size, count) slots (at least one).
    void SetRecordCacheLimits(size_t bufferBytes, size_t bufferCount);
    const TRecordCache& RecordCache() const { return cache_; }
    bool HasChangedRecords() const { return cache_.HasChangedRecords(); }

    // ---- undo of a failed operation ----

    TWriteUndoLog& WriteUndo() { return undo_; }
    // Forgets every cached slot, changed or not, and reads the header from the file again:
    // what a failed operation changed in memory never reaches the file. No slot may be in use.
    void DiscardCachedChanges();
    // Every write is seen by the undo log first.
    void Write(const void* buffer, size_t n) override;

    // ---- field access on a record buffer, under this table's locale ----

    const TFieldDescriptor& CheckedField(int fieldNumber) const;
    bool GetFieldValue(int fieldNumber, const uint8_t* record, void* value) const;
    bool SetFieldValue(int fieldNumber, uint8_t* record, const void* value, size_t length,
                       bool force = false) const;
    bool SetFieldValue(const TFieldDescriptor& field, uint8_t* record, const void* value,
                       size_t length, bool force = false) const;
    bool SetFieldNull(int fieldNumber, uint8_t* record, bool force = false) const;
    TFieldWriteOptions WriteOptions(bool force = false) const;

  private:
    void ResetRecordCache();
    TRecord& AppendRecord(int32_t recNo);
    void ReadRecords(int32_t recNo, TReadDirection direction, int32_t rangeLimit);
    // Takes `count` slots read into transfer_ from slot `first` into the cache, leaving
    // changed and in-use ones alone.
    void LoadSlots(int32_t first, size_t count);
    // Writes the given changed slots (record-number order) in runs of consecutive numbers.
    void WriteRecords(const std::vector<TRecord*>& changed);
    void WriteRun(TRecord* const* run, size_t count);
    void ReadHeaderBytes(TDataFileHeader& into);
    void WriteHeaderBytes(bool incrementCounter);
    // Whether the slot just past the header's count is an append cut short (still deleted).
    bool TrailingSlotIsUnfinishedAppend(int64_t slots);
    [[noreturn]] void Corrupt() const;

    std::string tableName_;
    TDataFileHeader header_;
    std::vector<TFieldDescriptor> fields_;
    bool headerChanged_ = false;
    bool descriptorsChanged_ = false;
    bool forceBufferFlush_ = false;
    TClock clock_;
    TRecordCache cache_;
    size_t recordBufferBytes_ = kDefaultRecordBufferBytes;
    size_t recordBufferCount_ = kDefaultRecordBufferCount;
    // Scratch for reads and scrambled writes, kept to spare an allocation per miss.
    std::vector<uint8_t> transfer_;
    // The slots the last miss read, to tell a run of reads in order from random access.
    int32_t lastReadFirst_ = 0;
    int32_t lastReadLast_ = -1;
    TWriteUndoLog undo_;
};

}  // namespace kestrio::engine
