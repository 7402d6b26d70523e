// The data file of a table (.DAT): the 127-byte header, the field descriptors after it and
// the fixed-length record slots after them.
//
// TDataFileHeader is the header as bytes with an accessor for every field; it is what reading
// a table's information without opening it returns. TDataFile is the open data file: it keeps
// the header and one descriptor per field in memory with two change marks (header changed,
// descriptors changed), writes them back when marked, re-reads the header to see whether
// another process changed the table, and runs the data-file part of the checks made when a
// cursor opens the table. Record slots are read and written by the record code above it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/field_descriptor.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/table_cipher.h"

namespace kestrio::engine {

constexpr size_t kDataHeaderSize = 127;
constexpr int32_t kEngineBuild = 32500;
constexpr uint16_t kDefaultBlobBlockSize = 512;
constexpr uint32_t kMinBlobBlockSize = 64;
constexpr uint32_t kMaxBlobBlockSize = 65535;
constexpr int kMaxDescriptionLength = 50;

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
    uint8_t Version() const { return bytes_[8]; }
    void SetVersion(uint8_t version) { bytes_[8] = version; }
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
    bool Encrypted() const { return bytes_[86] != 0; }
    void SetEncrypted(bool encrypted) { bytes_[86] = encrypted ? 1 : 0; }
    // Length byte and up to 15 verifier bytes; length 0 for a plain table.
    uint8_t PasswordVerifierLength() const { return bytes_[87]; }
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
    bool ChangedMark() const { return bytes_[111] != 0; }
    int32_t LastBlobId() const;
    void SetLastBlobId(int32_t id);
    int32_t EngineBuild() const;

    // Stamps a header write: build 32500 at 116, zero at 120, the write time at 27, the
    // changed mark at 111.
    void StampWrite(double time, bool causedByChange);

  private:
    Bytes bytes_;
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
    // than 1024 fields or a file too short for its descriptors) and the descriptors.
    void OpenTable(const std::string& fileName, const std::string& tableName, bool exclusive);

    // The data-file checks made when a cursor opens the table (8961, 12035, 15878).
    void Verify();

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
    // header is replaced and true returned.
    bool RereadHeader();
    // Writes the descriptor area when it is marked changed (scrambled when encrypted).
    void WriteDescriptors();

    // Header fields that operations above change; each marks the header changed.
    void SetFreeRecordHead(int32_t recNo);
    void SetNextRecordNumber(int32_t recNo);
    void SetLastRowId(int32_t rowId);
    // Issues the next row id (the last one + 1) and returns it.
    int32_t NextRowId();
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

  private:
    void ReadHeaderBytes(TDataFileHeader& into);
    void WriteHeaderBytes(bool incrementCounter);
    [[noreturn]] void Corrupt() const;

    std::string tableName_;
    TDataFileHeader header_;
    std::vector<TFieldDescriptor> fields_;
    bool headerChanged_ = false;
    bool descriptorsChanged_ = false;
    bool forceBufferFlush_ = false;
    TClock clock_;
};

}  // namespace kestrio::engine
