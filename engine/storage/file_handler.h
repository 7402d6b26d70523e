// TFileHandler: one open table file as the table files (TDataFile, TIndexFile,
// TBlobFile) and the temporary sort and index files see it. It holds one handle on the
// file object that TFileList shares among all handlers of the process, reads and writes
// at its own position with exact-length checks, truncates, flushes, locks byte ranges,
// renames, deletes and copies whole files.
//
// Failures raise EVAROZIEngineError naming the table: an open or create that the system
// refuses raises the mapped code (11010 missing, 11013 access denied or in use, ...), a
// read that gets fewer bytes than asked 9217, a write or flush that fails 9218.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/abstract_file.h"

namespace kestrio::engine {

class TWriteCapture;

// Told the percentage of a copy done, in steps of the size the copy was given.
using ProgressCallback = std::function<void(int percentDone)>;

class TFileHandler {
  public:
    static constexpr size_t kMaxFileNameLength = 255;
    static constexpr size_t kCopyChunkSize = 64 * 1024;

    TFileHandler();
    virtual ~TFileHandler();  // closes
    TFileHandler(const TFileHandler&) = delete;
    TFileHandler& operator=(const TFileHandler&) = delete;

    // Opens an existing file (closing whatever this handler had open). It is opened
    // read-only when it could only be opened for reading (ReadOnly() says so). A
    // temporary file is deleted when its last handle closes.
    virtual void Open(const std::string& fileName, bool inMemory, bool exclusive, bool temporary);
    virtual void Close();
    // Creates the file empty, replacing an existing one, and opens it.
    virtual void CreateFile(const std::string& fileName, bool inMemory, bool temporary);
    // Creates and opens a new temporary file in the directory, named as
    // TFileList::TemporaryFileName picks; FileName() tells the name.
    void CreateTemporaryFile(const std::string& directory, const std::string& extension,
                             bool inMemory = false);
    // Closes this handler's file and deletes it.
    virtual void DeleteFile();
    // Deletes a file that nothing in the process has open.
    static void DeleteFile(const std::string& fileName, bool inMemory);
    // Renames this handler's file, open or not; another handle open on it refuses (11013).
    virtual void RenameFile(const std::string& newName);

    // Copy the whole open file to a new file of the same kind, or replace its contents
    // by those of another, in 64 KB chunks. With compress, the copy is held compressed:
    // CopyTo writes each chunk compressed (zlib, level 9) and CopyFrom expects such a
    // copy and expands it, so that one undoes the other. Progress goes to the callback
    // each time the copy completes another progressStep percent, ending with 100; a step
    // of 0 or above 100 reports nothing.
    virtual void CopyTo(const std::string& target, bool compress = false,
                        ProgressCallback progress = {}, unsigned progressStep = 20);
    virtual void CopyFrom(const std::string& source, bool compress = false,
                          ProgressCallback progress = {}, unsigned progressStep = 20);

    // Reads n bytes at the position; fewer raise 9217 unless allowShort (read-ahead near
    // the end of the file). Returns the bytes read.
    virtual size_t Read(void* buffer, size_t n, bool allowShort = false);
    // Writes exactly n bytes at the position, else 9218; n == 0 truncates at the position.
    virtual void Write(const void* buffer, size_t n);
    virtual void Flush();

    // Origin 0 = start, 1 = current, 2 = end. Returns the new position.
    int64_t Seek(int64_t offset, int origin);
    int64_t Size();
    // Exclusive byte-range locks, tried once: false when another handle of this process
    // or another process holds an overlapping range. Unlock needs the same offset and
    // length as the lock.
    bool LockRange(int64_t offset, int64_t length);
    bool UnlockRange(int64_t offset, int64_t length);

    // Hold the file object's critical section across a seek and the read or write that
    // follows it (re-entrant). Prefer TFileSection, which cannot forget the Leave.
    void Enter();
    void Leave();

    // Seek and read or write as one step inside the critical section.
    size_t ReadAt(int64_t offset, void* buffer, size_t n, bool allowShort = false);
    void WriteAt(int64_t offset, const void* buffer, size_t n);

    bool IsOpen() const { return file_ != nullptr; }
    bool ReadOnly() const { return readOnly_; }
    bool InMemory() const { return inMemory_; }
    bool Temporary() const { return temporary_; }
    bool Exclusive() const { return exclusive_; }
    const std::string& FileName() const { return fileName_; }
    int HandleNumber() const { return handle_; }
    // The shared file object (nullptr while closed).
    const std::shared_ptr<TAbstractFile>& FileObject() const { return file_; }

    // Called before a unit (record slot, index page, BLOB block) is read from the file because
    // no buffer holds it: the engine checks there whether another process changed the table
    // first, and may throw to have the operation start over on fresh buffers.
    void SetBufferMissHook(std::function<void()> hook) { bufferMissHook_ = std::move(hook); }

    // Holds this handler's writes in the capture instead of the file (nullptr: write
    // through again). Its reads, size and end-relative seeks see the held writes; a flush
    // is left to whoever makes the held writes durable.
    void SetCapture(TWriteCapture* capture) { capture_ = capture; }
    TWriteCapture* Capture() const { return capture_; }

    // Errors name the table: by default the file name without directory and extension.
    void SetErrorName(std::string tableName);
    const std::string& ErrorName() const { return errorName_; }
    // The default error name of a file name.
    static std::string TableNameOf(const std::string& fileName);
    // Raises a damaged-file code (8961, 8962, 8963, 8965) naming the table, with the file's
    // path as the error's additional text so that callers can say which file it was.
    [[noreturn]] void RaiseDamaged(uint16_t code) const;

  protected:
    void NoteBufferMiss() {
        if (bufferMissHook_) {
            bufferMissHook_();
        }
    }

  private:
    void Adopt(const std::string& fileName, bool inMemory, bool exclusive, bool temporary,
               int result, std::shared_ptr<TAbstractFile> file);
    void SetFileName(std::string fileName);
    [[noreturn]] void Raise(uint16_t code) const;
    [[noreturn]] void RaiseSystemError() const;
    void RequireOpen() const;
    size_t ReadCaptured(uint8_t* buffer, size_t n, bool allowShort);
    static std::string CheckedName(const std::string& fileName);
    void ReportProgress(const ProgressCallback& progress, unsigned step, int64_t done,
                        int64_t total, int& reported) const;

    std::string fileName_;
    std::function<void()> bufferMissHook_;
    bool inMemory_ = false;
    bool temporary_ = false;
    bool exclusive_ = false;
    bool readOnly_ = false;
    std::shared_ptr<TAbstractFile> file_;
    int handle_ = 0;
    TWriteCapture* capture_ = nullptr;
    std::string errorName_;
    bool errorNameSet_ = false;
    // The objects entered and not yet left, so that Leave leaves the right one even
    // when the handler was closed in between.
    std::vector<std::shared_ptr<TAbstractFile>> entered_;
};

// Holds a handler's file in its critical section for the guard's lifetime.
class TFileSection {
  public:
    explicit TFileSection(TFileHandler& handler) : handler_(handler) { handler_.Enter(); }
    ~TFileSection() { handler_.Leave(); }
    TFileSection(const TFileSection&) = delete;
    TFileSection& operator=(const TFileSection&) = delete;

  private:
    TFileHandler& handler_;
};

}  // namespace kestrio::engine
