// TDataTable: one table file set open in a directory of an engine session, shared by every
// cursor of that session that opens the same table name. It owns the three file objects
// (.DAT, .IDX, .BLB), knows whether it was opened exclusively and whether any file could only
// be opened for reading, and carries the flag that the indexes must be rebuilt because the
// .IDX file was missing and has been recreated empty. Its lock state (TTableLocks) is shared by
// the cursors of the session, as the table is.
#pragma once

#include <memory>
#include <string>

namespace kestrio::engine {

class TBlobFile;
class TDataDirectory;
class TDataFile;
class TDataFileHeader;
class TIndexFile;
class TTableFiles;
class TTableLocks;

class TDataTable {
  public:
    // Nothing is opened yet; Open() does that.
    TDataTable(TDataDirectory& directory, std::string name, bool inMemory, bool exclusive);
    // Closes what is still open, without reporting failures.
    ~TDataTable();

    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    // Opens the .DAT file, checks the password of an encrypted table through the session,
    // opens the .IDX file (recreating a missing one empty and setting NeedsIndexRebuild()),
    // then the .BLB file when the table has BLOB fields. The open count becomes 1. On failure
    // the files opened so far are closed again and the error propagates.
    void Open();
    // The last use is gone: an exclusive, writable table writes its buffers and headers; the
    // table's locks are released; the .IDX, .BLB and .DAT files are closed.
    void Close();
    // An exclusive table's buffered changes go to the files in the order that leaves the table
    // readable at every point: new BLOB blocks and their header, the record slots and the data
    // header, the index pages and the index header, and only then the freeing of the blocks
    // no slot on the file names any more. Run when the changes fill their share of the memory
    // budget and at close.
    void WriteOutChanges();

    // Run by the first cursor that opens the table: under the header read lock (which loads
    // fresh headers), verifies them (12035 wrong version, 8961 inconsistent header, 15878
    // missing collation).
    void PrepareForFirstCursor();

    const std::string& Name() const { return name_; }
    TDataDirectory& Directory() const { return directory_; }
    bool InMemory() const { return inMemory_; }
    bool Exclusive() const { return exclusive_; }
    bool ReadOnly() const { return readOnly_; }
    bool IsOpen() const { return files_ != nullptr; }

    int OpenCount() const { return openCount_; }
    void AddUse() { ++openCount_; }
    int ReleaseUse() { return openCount_ > 0 ? --openCount_ : 0; }

    // Set when the .IDX file was missing and recreated empty: the first cursor rebuilds every
    // index from the records, then clears it.
    bool NeedsIndexRebuild() const { return needsIndexRebuild_; }
    void ClearIndexRebuild() { needsIndexRebuild_ = false; }

    // The file objects; nullptr while not open (the BLOB file also for a table without BLOB
    // fields).
    TDataFile* DataFile() const;
    TIndexFile* IndexFile() const;
    TBlobFile* BlobFile() const;
    TTableFiles* Files() const { return files_.get(); }

    // Cursor operations running on the table, nested ones (a Locate's clone inside its
    // cursor's Locate) included. The outermost one owns the operation's read lock and is the
    // one that starts over when a buffer miss finds the table changed.
    int OperationDepth() const { return operationDepth_; }
    void EnterOperation() { ++operationDepth_; }
    // True when the outermost operation ended.
    bool LeaveOperation() { return operationDepth_ > 0 && --operationDepth_ == 0; }

    // The lock state: read, write and table locks, record locks per holder.
    TTableLocks& Locks() const { return *locks_; }

    // The password check of an encrypted table: the session's list first, then its request.
    static void CheckPassword(TDataDirectory& directory, const std::string& tableName,
                              const TDataFileHeader& header);

  private:
    void CloseFiles() noexcept;
    // Every lock the table holds, when it closes.
    void ReleaseAllLocks() noexcept;

    TDataDirectory& directory_;
    std::string name_;
    bool inMemory_;
    bool exclusive_;
    bool readOnly_ = false;
    bool needsIndexRebuild_ = false;
    int openCount_ = 0;
    int operationDepth_ = 0;
    std::unique_ptr<TTableFiles> files_;
    std::unique_ptr<TTableLocks> locks_;
};

}  // namespace kestrio::engine
