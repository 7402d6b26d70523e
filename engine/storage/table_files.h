// The file set of one table: the data file (.DAT), the index file (.IDX) and, when the table
// has BLOB fields, the BLOB file (.BLB), all named after the table in its database directory.
//
// Here live the operations on the set as a whole: building the member names, creating the
// three files with every creation check in its order, opening the set (the missing-.IDX
// recovery, the password check, the verification a cursor runs before it uses the table),
// reading a table's header without opening it, and renaming, backing up and deleting the set.
// The table object of the engine (TDataTable) owns one TTableFiles.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/field_descriptor.h"
#include "engine/storage/index_descriptor.h"
#include "engine/storage/index_file.h"
#include "engine/storage/table_buffers.h"
#include "engine/storage/table_journal.h"

namespace kestrio::engine {

inline constexpr char kDataExtension[] = ".DAT";
inline constexpr char kIndexExtension[] = ".IDX";
inline constexpr char kBlobExtension[] = ".BLB";
inline constexpr char kDataBackupExtension[] = ".DBK";
inline constexpr char kIndexBackupExtension[] = ".IBK";
inline constexpr char kBlobBackupExtension[] = ".BBK";

struct TTableFileNames {
    std::string data;
    std::string index;
    std::string blob;
};

// The member names of a table: the table name trimmed, "/" taken as "\"; a name ending in
// ".DAT" (any case) has that extension replaced, any other gets the extension appended; a
// name holding ":" or "\" is a path used as given, any other is put in `directory`.
TTableFileNames TableFileNames(std::string_view directory, std::string_view tableName);
// The same names with the backup extensions .DBK, .IBK and .BBK.
TTableFileNames BackupFileNames(std::string_view directory, std::string_view tableName);

struct TTableCreateRequest {
    std::string directory;
    std::string tableName;
    std::vector<TFieldDescriptor> fields;
    TIndexDefinition primaryIndex;  // no fields: the table has no primary key
    std::vector<TIndexDefinition> secondaryIndexes;
    std::vector<uint16_t> textIndexFields;
    uint16_t localeLanguage = 0;
    uint16_t localeSort = 0;
    uint16_t userMajorVersion = 0;
    uint16_t userMinorVersion = 0;
    std::string description;
    std::string password;  // used when `encrypted`
    bool encrypted = false;
    uint32_t blobBlockSize = 512;
};

// Runs every check of the request, in order (password 10015, locale 15878, field count 9492,
// index count 9487, block size 9498, the fields, the indexes), before anything is written; then
// writes the .DAT with header and descriptors, the .IDX with its header and the .BLB when a
// BLOB field exists. Existing files of the set are replaced.
void CreateTableFiles(const TTableCreateRequest& request, const TClock& clock = SystemClock());

struct TOpenTableOptions {
    bool exclusive = false;
    // Passwords the opening session holds; an encrypted table opens only when one of them
    // matches its verifier (10498 otherwise).
    std::vector<std::string> passwords;
    bool checkPassword = true;
    bool forceBufferFlush = false;
    // The memory budget of the table's caches (TTableBuffers).
    size_t bufferBytes = kDefaultTableBufferBytes;
    TClock clock = SystemClock();
};

class TTableFiles {
  public:
    // Opens the set. The data file's header and descriptors are read with their version and
    // field count checked at once (after finishing a swap a killed repair left, table_swap.h);
    // a missing .IDX is recreated empty (IndexRecreated() then
    // tells that the system index and record count must be rebuilt); the .BLB is opened only
    // when the table has BLOB fields. A failure closes what was already opened.
    static std::unique_ptr<TTableFiles> Open(std::string_view directory, std::string_view tableName,
                                             const TOpenTableOptions& options = {});
    ~TTableFiles();

    // The verification a cursor runs before it uses the table: the data file, then the index
    // file (skipped right after it was recreated) and its counts against the data file's
    // record slots, then the BLOB file.
    void Verify();

    void Close();

    const std::string& TableName() const { return tableName_; }
    const TTableFileNames& FileNames() const { return names_; }
    TDataFile& Data() { return *data_; }
    const TDataFile& Data() const { return *data_; }
    TIndexFile& Index() { return *index_; }
    const TIndexFile& Index() const { return *index_; }
    TBlobFile* Blob() { return blob_.get(); }
    const TBlobFile* Blob() const { return blob_.get(); }
    bool IndexRecreated() const { return indexRecreated_; }
    TTableBuffers& Buffers() { return *buffers_; }
    // The journal of a shared, writable table while journaling is on; nullptr otherwise.
    TTableJournal* Journal() { return journal_.get(); }
    bool ForceBufferFlush() const { return forceBufferFlush_; }

  private:
    TTableFiles() = default;
    void VerifyIndexCountsAgainstData();

    std::string tableName_;
    TTableFileNames names_;
    std::unique_ptr<TDataFile> data_;
    std::unique_ptr<TIndexFile> index_;
    std::unique_ptr<TBlobFile> blob_;
    std::unique_ptr<TTableBuffers> buffers_;
    std::unique_ptr<TTableJournal> journal_;
    bool indexRecreated_ = false;
    bool forceBufferFlush_ = false;
};

// True when the header belongs to a plain table or one of the passwords matches its verifier.
bool PasswordOpensTable(const TDataFileHeader& header, const std::vector<std::string>& passwords);

// The 127 header bytes of a table, read without opening it; a header whose version is not 5
// comes back as zeros except the version byte. Raises the file layer's codes (11010 when the
// table does not exist) and 8961 for a file shorter than a header.
TDataFileHeader ReadTableInfo(std::string_view directory, std::string_view tableName);

// Renames every member that exists to the new table name's files.
void RenameTableFiles(std::string_view directory, std::string_view tableName,
                      std::string_view newTableName);
// Moves the members aside to their backup names (.DBK, .IBK, .BBK), replacing old backups.
void MoveTableFilesToBackup(std::string_view directory, std::string_view tableName);
// Deletes every member that exists.
void DeleteTableFiles(std::string_view directory, std::string_view tableName);
// True when the table's data file exists.
bool TableExists(std::string_view directory, std::string_view tableName);

}  // namespace kestrio::engine
