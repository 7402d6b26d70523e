// Creating, opening, checking, renaming and deleting the file set of a table.
#include "engine/storage/table_files.h"

#include <algorithm>

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/table_swap.h"
#include "platform/os/file_system.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

// Tests for ".DAT" in any mix of case. The length check comes first, since the substring start
// would underflow for shorter names.
bool EndsWithDataExtension(std::string_view name) {
    if (name.size() < 4)
        return false;
    std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] == 'D' || tail[1] == 'd') &&
           (tail[2] == 'A' || tail[2] == 'a') && (tail[3] == 'T' || tail[3] == 't');
}

// The name of the set without extension, in its directory.
std::string BasePath(std::string_view directory, std::string_view tableName) {
    // Gives "C:\data\orders" for the directory "C:\data" and the table " orders.dat ". Trimming
    // has to come before the extension test, or a trailing blank would hide the extension.
    std::string name(disk::TrimBlanks(tableName));
    // Slashes are unified before the search for a backslash below, so "sub/orders" is also
    // recognised as a name with a path.
    std::replace(name.begin(), name.end(), '/', '\\');
    if (EndsWithDataExtension(name)) {
        name.resize(name.size() - 4);
    }
    // A name that brings its own drive or path is used as it stands, and the directory argument is
    // ignored.
    if (name.find(':') != std::string::npos || name.find('\\') != std::string::npos ||
        directory.empty()) {
        return name;
    }
    std::string path(directory);
    if (path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    return path + name;
}

// The three names differ only in their extension, which is appended directly to the base without
// adding a dot.
TTableFileNames NamesWith(std::string_view directory, std::string_view tableName, const char* data,
                          const char* index, const char* blob) {
    std::string base = BasePath(directory, tableName);
    return {base + data, base + index, base + blob};
}

// The table name as errors name it: trimmed, without the .DAT extension.
std::string ErrorNameOf(std::string_view tableName) {
    // Unlike BasePath this adds no directory and leaves slashes as the caller wrote them.
    std::string name(disk::TrimBlanks(tableName));
    if (EndsWithDataExtension(name)) {
        name.resize(name.size() - 4);
    }
    return name;
}

// Removes the files a failed creation left behind.
class TCreatedFiles {
  public:
    void Add(const std::string& name) { names_.push_back(name); }
    // Emptying the list leaves the destructor nothing to delete, so call this only once the whole
    // set is complete.
    void Keep() { names_.clear(); }
    // Runs on every exit without Keep, including an exception. The result of each deletion is
    // ignored.
    ~TCreatedFiles() {
        for (const std::string& name : names_) {
            os::DeleteFile(name);
        }
    }

  private:
    std::vector<std::string> names_;
};

// Raises for the first rule broken, so the order of the tests decides which error the caller sees
// when several apply.
void CheckCreateRequest(const TTableCreateRequest& request, const std::string& table) {
    if (request.encrypted && !IsAcceptablePassword(request.password)) {
        RaiseEngineError(VAROZI_INVALIDPASSWORD, table);
    }
    // Language 0 skips the locale check.
    if (request.localeLanguage != 0 &&
        !text::IsValidLocale(text::MakeLCID(request.localeLanguage, request.localeSort))) {
        RaiseEngineError(VAROZI_CANNOTLOADLDDRV, table);
    }
    if (request.fields.size() > static_cast<size_t>(kMaxFields)) {
        RaiseEngineError(VAROZI_FLDLIMIT, table);
    }
    // The primary slot and the text index count among the descriptors as well.
    if (request.secondaryIndexes.size() + 2 > static_cast<size_t>(kMaxIndexDescriptors)) {
        RaiseEngineError(VAROZI_INDEXLIMIT, table);
    }
    // Both limits are allowed values. The test applies even when the table has no BLOB field.
    if (request.blobBlockSize < kMinBlobBlockSize || request.blobBlockSize > kMaxBlobBlockSize) {
        RaiseEngineError(VAROZI_BLOBLIMIT, table);
    }
}

void RenameMember(const std::string& from, const std::string& to, const std::string& table) {
    // A missing member is skipped without error, as a table without BLOB fields has no BLOB file.
    if (!os::FileExists(from)) {
        return;
    }
    TFileHandler file;
    file.SetErrorName(table);
    file.Open(from, false, true, false);
    file.RenameFile(to);
}

void DeleteMember(const std::string& name, const std::string& table) {
    if (!os::FileExists(name)) {
        return;
    }
    try {
        TFileHandler::DeleteFile(name, false);
    } catch (EVAROZIEngineError& error) {
        // The file layer names the file; the caller asked about the table.
        RaiseEngineError(error.EngineCode, table);
    }
}

}  // namespace

TTableFileNames TableFileNames(std::string_view directory, std::string_view tableName) {
    return NamesWith(directory, tableName, kDataExtension, kIndexExtension, kBlobExtension);
}

// Uses the same base path as TableFileNames, so a backup lies beside its table.
TTableFileNames BackupFileNames(std::string_view directory, std::string_view tableName) {
    return NamesWith(directory, tableName, kDataBackupExtension, kIndexBackupExtension,
                     kBlobBackupExtension);
}

void CreateTableFiles(const TTableCreateRequest& request, const TClock& clock) {
    const std::string table = ErrorNameOf(request.tableName);
    CheckCreateRequest(request, table);

    std::vector<TFieldDescriptor> fields = request.fields;
    uint16_t recordSize = PrepareFieldsForCreation(fields, table);

    // The index header is built and checked in memory first, so that nothing is written for
    // a request that fails.
    BuildPrimaryIndexDescriptor(request.primaryIndex, fields, table);
    std::vector<TIndexDescriptor> secondaries;
    for (const TIndexDefinition& definition : request.secondaryIndexes) {
        secondaries.push_back(
            BuildSecondaryIndexDescriptor(definition, secondaries, fields, table));
    }
    BuildTextIndexDescriptor(request.textIndexFields, fields, table);

    size_t blobFields = std::count_if(fields.begin(), fields.end(),
                                      [](const TFieldDescriptor& f) { return f.IsBlob(); });
    if (blobFields > static_cast<size_t>(kMaxBlobFields)) {
        RaiseEngineError(VAROZI_BLOBLIMIT, table);
    }

    TDataFileHeader header;
    header.SetLocale(request.localeLanguage, request.localeSort);
    header.SetUserVersions(request.userMajorVersion, request.userMinorVersion);
    header.SetEncrypted(request.encrypted);
    if (request.encrypted) {
        header.SetPasswordVerifier(ComputePasswordVerifier(request.password));
    }
    header.SetDescription(request.description);
    header.SetFieldCount(static_cast<uint16_t>(fields.size()));
    header.SetBlobBlockSize(request.blobBlockSize);
    header.SetBlobFieldCount(static_cast<uint16_t>(blobFields));
    header.SetVersion(kTableFormatVersion);
    header.SetFreeRecordHead(0);
    header.SetNextRecordNumber(1);
    header.SetLastRowId(0);
    header.SetRecordSize(recordSize);

    TTableFileNames names = TableFileNames(request.directory, request.tableName);
    // A journal left by a table of that name would be applied to the new one.
    DeleteMember(JournalFileName(names.data), table);
    TCreatedFiles created;
    // A member counts as created once the file layer made it: a create it refused (the file
    // is open elsewhere) must not cost that file.
    auto create = [&created](TFileHandler& file, const std::string& name, const auto& make) {
        try {
            make();
        } catch (...) {
            if (file.IsOpen()) {
                file.Close();
                created.Add(name);
            }
            throw;
        }
        created.Add(name);
    };
    {
        TDataFile data;
        data.SetClock(clock);
        create(data, names.data, [&] { data.CreateTable(names.data, table, header, fields); });
    }
    {
        TIndexFile index;
        create(index, names.index, [&] {
            index.CreateIndexFile(names.index, table, request.encrypted);
            index.SetPrimaryDescriptor(request.primaryIndex, fields);
            for (const TIndexDefinition& definition : request.secondaryIndexes) {
                index.AddSecondaryDescriptor(definition, fields);
            }
            index.SetTextIndexDescriptor(request.textIndexFields, fields);
            index.WriteHeader();
        });
    }
    if (blobFields > 0) {
        TBlobFile blob;
        create(blob, names.blob, [&] {
            blob.CreateBlobFile(names.blob, table, request.blobBlockSize, request.encrypted);
        });
    }
    created.Keep();
}

// An unencrypted table opens with any list, even an empty one. An encrypted one needs at least one
// matching password, so an empty list fails.
bool PasswordOpensTable(const TDataFileHeader& header, const std::vector<std::string>& passwords) {
    if (!header.Encrypted()) {
        return true;
    }
    // A stored verifier of another length cannot match, so no password is hashed for it.
    if (header.PasswordVerifierLength() != kPasswordVerifierLength) {
        return false;
    }
    TPasswordVerifier stored = header.PasswordVerifier();
    // Stops at the first match, which spares the hash for the passwords after it.
    return std::any_of(passwords.begin(), passwords.end(), [&stored](const std::string& password) {
        return PasswordMatches(stored, password);
    });
}

std::unique_ptr<TTableFiles> TTableFiles::Open(std::string_view directory,
                                               std::string_view tableName,
                                               const TOpenTableOptions& options) {
    FinishInterruptedSwap(directory, tableName);
    std::unique_ptr<TTableFiles> files(new TTableFiles());
    files->tableName_ = ErrorNameOf(tableName);
    files->names_ = TableFileNames(directory, tableName);
    const std::string& table = files->tableName_;

    files->data_ = std::make_unique<TDataFile>();
    files->data_->SetClock(options.clock);
    files->data_->SetForceBufferFlush(options.forceBufferFlush);
    files->data_->OpenTable(files->names_.data, table, options.exclusive);
    const TDataFileHeader& header = files->data_->Header();
    if (options.checkPassword && !PasswordOpensTable(header, options.passwords)) {
        RaiseEngineError(VAROZI_NOTSUFFTABLERIGHTS, table);
    }

    files->index_ = std::make_unique<TIndexFile>();
    files->index_->SetForceBufferFlush(options.forceBufferFlush);
    try {
        files->index_->OpenIndexFile(files->names_.index, table, header.Encrypted(),
                                     options.exclusive);
    } catch (const EVAROZIEngineError& error) {
        if (error.EngineCode != VAROZI_OSENOENT || os::FileExists(files->names_.index)) {
            throw;
        }
        // A lost index file is rebuilt, not fatal: it comes back empty, with no primary or
        // secondary index, and the table is marked for the rebuild of its system index.
        files->index_->CreateIndexFile(files->names_.index, table, header.Encrypted());
        files->indexRecreated_ = true;
    }

    if (header.BlobFieldCount() > 0) {
        files->blob_ = std::make_unique<TBlobFile>();
        files->blob_->SetForceBufferFlush(options.forceBufferFlush);
        files->blob_->OpenBlobFile(files->names_.blob, table, header.BlobBlockSize(),
                                   header.Encrypted(), options.exclusive);
    }
    files->buffers_ =
        std::make_unique<TTableBuffers>(*files->data_, *files->index_, files->blob_.get());
    files->buffers_->SetBudget(options.bufferBytes);
    files->forceBufferFlush_ = options.forceBufferFlush;
    const std::string journalName = JournalFileName(files->names_.data);
    if (TableJournalEnabled() && !files->data_->ReadOnly() &&
        (!options.exclusive || os::FileExists(journalName))) {
        files->journal_ = std::make_unique<TTableJournal>(
            journalName, std::array<TFileHandler*, TTableJournal::kMaxTargets>{
                             files->data_.get(), files->index_.get(), files->blob_.get()});
        files->journal_->Open();
        if (options.exclusive) {
            // Held alone, the table's files change without the journal from now on: what
            // it holds goes in first, and then it is emptied for good.
            if (files->journal_->Recover() > 0) {
                files->data_->DiscardCachedChanges();
                files->index_->DiscardCachedChanges();
                if (files->blob_)
                    files->blob_->DiscardCachedChanges();
            }
            files->journal_->Checkpoint();
            files->journal_.reset();
        }
    }
    return files;
}

TTableFiles::~TTableFiles() {
    Close();
}

void TTableFiles::Verify() {
    data_->Verify();
    if (!indexRecreated_) {
        index_->Verify(data_->Fields());
        VerifyIndexCountsAgainstData();
    }
    if (blob_) {
        blob_->Verify();
    }
}

// The header counts the active records and "Sys Deleted" holds one key per record slot: an
// index file whose counts the data file contradicts belongs to another table or is an older
// copy of this one. A process killed inside a change may leave one key or one count off, which
// is no damage. (An index without "Sys Deleted" pages, as the storage layer's own writers leave
// it, is left to verify.)
void TTableFiles::VerifyIndexCountsAgainstData() {
    const int64_t slots = data_->SlotCount();
    const int64_t active = index_->RecordCount();
    if (active < 0 || active > slots + 1) {
        index_->RaiseDamaged(VAROZI_HEADERCORRUPT);
    }
    const TIndexDescriptor descriptor = index_->Descriptor(kSysDeletedSlot);
    if (descriptor.RootPage() == 0) {
        return;
    }
    TIndexTree sysDeleted(
        *index_, kSysDeletedSlot,
        TKeyComparer(TKeyLayout(descriptor, kSysDeletedSlot, data_->Fields()), 0));
    const int64_t keys = sysDeleted.KeyCount();
    if (keys < slots - 1 || keys > slots + 1) {
        index_->RaiseDamaged(VAROZI_INDEXCORRUPT);
    }
}

void TTableFiles::Close() {
    // Reverse order of opening.
    if (journal_)
        journal_->Close();
    if (blob_)
        blob_->Close();
    if (index_)
        index_->Close();
    if (data_)
        data_->Close();
}

TDataFileHeader ReadTableInfo(std::string_view directory, std::string_view tableName) {
    FinishInterruptedSwap(directory, tableName);
    TTableFileNames names = TableFileNames(directory, tableName);
    std::string table = ErrorNameOf(tableName);
    TFileHandler file;
    file.SetErrorName(table);
    file.Open(names.data, false, false, false);
    if (file.Size() < static_cast<int64_t>(kDataHeaderSize)) {
        RaiseEngineError(VAROZI_HEADERCORRUPT, table);
    }
    TDataFileHeader header;
    file.ReadAt(0, header.Raw().data(), kDataHeaderSize);
    if (header.Version() != kTableFormatVersion) {
        uint8_t version = header.Version();
        header = TDataFileHeader();
        header.SetVersion(version);
    }
    return header;
}

void RenameTableFiles(std::string_view directory, std::string_view tableName,
                      std::string_view newTableName) {
    std::string table = ErrorNameOf(tableName);
    TTableFileNames from = TableFileNames(directory, tableName);
    TTableFileNames to = TableFileNames(directory, newTableName);
    RenameMember(from.data, to.data, table);
    RenameMember(from.index, to.index, table);
    RenameMember(from.blob, to.blob, table);
    RenameMember(JournalFileName(from.data), JournalFileName(to.data), table);
}

void MoveTableFilesToBackup(std::string_view directory, std::string_view tableName) {
    std::string table = ErrorNameOf(tableName);
    TTableFileNames from = TableFileNames(directory, tableName);
    TTableFileNames to = BackupFileNames(directory, tableName);
    for (const std::string* old : {&to.data, &to.index, &to.blob}) {
        DeleteMember(*old, table);
    }
    RenameMember(from.data, to.data, table);
    RenameMember(from.index, to.index, table);
    RenameMember(from.blob, to.blob, table);
    // The set put in their place starts without one; the caller holds the table alone, so
    // the journal holds nothing the files lack.
    DeleteMember(JournalFileName(from.data), table);
}

void DeleteTableFiles(std::string_view directory, std::string_view tableName) {
    std::string table = ErrorNameOf(tableName);
    TTableFileNames names = TableFileNames(directory, tableName);
    DeleteMember(names.data, table);
    DeleteMember(names.index, table);
    DeleteMember(names.blob, table);
    DeleteMember(JournalFileName(names.data), table);
}

// The data file alone decides. A missing index does not count against the table, since Open can
// recreate it.
bool TableExists(std::string_view directory, std::string_view tableName) {
    return os::FileExists(TableFileNames(directory, tableName).data);
}

}  // namespace kestrio::engine
