// TDataTable: opening a table's file set with the password check, sharing it, and closing it.
#include "engine/data_table.h"

#include "engine/change_detection.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/table_files.h"
#include "engine/table_locks.h"

namespace kestrio::engine {

TDataTable::TDataTable(TDataDirectory& directory, std::string name, bool inMemory, bool exclusive)
    : directory_(directory),
      name_(std::move(name)),
      inMemory_(inMemory),
      exclusive_(exclusive),
      locks_(std::make_unique<TTableLocks>(*this)) {}

TDataTable::~TDataTable() {
    CloseFiles();
}

TDataFile* TDataTable::DataFile() const {
    return files_ ? &files_->Data() : nullptr;
}
TIndexFile* TDataTable::IndexFile() const {
    return files_ ? &files_->Index() : nullptr;
}
TBlobFile* TDataTable::BlobFile() const {
    return files_ ? files_->Blob() : nullptr;
}

void TDataTable::CheckPassword(TDataDirectory& directory, const std::string& tableName,
                               const TDataFileHeader& header) {
    if (!header.Encrypted()) {
        return;
    }
    directory.Session().CheckTablePassword(
        directory.Path(), tableName,
        [&header](const std::string& password) { return PasswordOpensTable(header, {password}); });
}

void TDataTable::Open() {
    TDataSession& session = directory_.Session();
    const std::string& path = directory_.Path();
    // The password is settled from the header alone before the set is opened: opening
    // recreates a missing .IDX, and a session without the password must not change the
    // table's files.
    CheckPassword(directory_, name_, ReadTableInfo(path, name_));

    TOpenTableOptions options;
    options.exclusive = exclusive_;
    options.checkPassword = false;
    options.forceBufferFlush = session.ForceBufferFlush();
    options.bufferBytes = session.TableBufferBytes();
    std::unique_ptr<TTableFiles> files = TTableFiles::Open(path, name_, options);
    // The files may have been replaced since the header was read; the header that counts is
    // the one now open (a password that passed above passes again without asking).
    CheckPassword(directory_, name_, files->Data().Header());

    needsIndexRebuild_ = files->IndexRecreated();
    readOnly_ = files->Data().ReadOnly() || files->Index().ReadOnly() ||
                (files->Blob() != nullptr && files->Blob()->ReadOnly());
    files_ = std::move(files);
    openCount_ = 1;
    auto onMiss = [this]() { OnBufferMiss(*this); };
    files_->Data().SetBufferMissHook(onMiss);
    files_->Index().SetBufferMissHook(onMiss);
    if (files_->Blob() != nullptr) {
        files_->Blob()->SetBufferMissHook(onMiss);
    }
}

void TDataTable::PrepareForFirstCursor() {
    TReadLockGuard readLock(*locks_);
    files_->Verify();
    readLock.Release();
}

void TDataTable::ReleaseAllLocks() noexcept {
    locks_->ReleaseAll();
}

void TDataTable::Close() {
    if (!files_) {
        return;
    }
    struct FilesRelease {
        TDataTable& table;
        ~FilesRelease() { table.CloseFiles(); }
    } release{*this};
    if (exclusive_ && !readOnly_) {
        // An exclusive table defers its writes: what is still buffered goes out now.
        WriteOutChanges();
        files_->Data().WriteDescriptors();
        files_->Data().WriteHeader();
    }
}

void TDataTable::WriteOutChanges() {
    TDataFile& data = files_->Data();
    TIndexFile& index = files_->Index();
    TBlobFile* blob = files_->Blob();
    if (blob != nullptr) {
        blob->WriteChangedBlocks();
        blob->WriteHeader();
    }
    data.WriteChangedRecords();
    data.WriteHeader();
    index.WritePages();
    index.WriteHeader();
    if (blob != nullptr && blob->HasDeferredFrees()) {
        blob->FreeDeferredBlocks();
        blob->WriteChangedBlocks();
        blob->WriteHeader();
        blob->DeferFrees();
    }
}

void TDataTable::CloseFiles() noexcept {
    if (!files_) {
        return;
    }
    ReleaseAllLocks();
    try {
        files_->Close();
    } catch (...) {
        // Closing releases the handles whatever happens; nobody is left to tell.
    }
    files_.reset();
    openCount_ = 0;
}

}  // namespace kestrio::engine
