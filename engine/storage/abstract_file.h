// TAbstractFile: one file object of the file layer, shared by every TFileHandler of the
// process that has the file open (TFileList hands them out). It keeps the handles with
// their own positions, the byte ranges they hold locked, and the critical section under
// which each seek-then-read or seek-then-write runs.
//
// The base class holds everything both kinds share and implements positions, size,
// seeking and lock bookkeeping the way an in-memory file needs them; TPhysicalFile puts
// an operating-system file underneath, TMemoryFile a growable buffer.
//
// Operations that can fail on the operating system return a negative engine code (open,
// create, rename, delete), -1 (read, write, size, seek) or false (flush, locks) and leave
// the system error in os::LastSystemError for the caller to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/critical_section.h"

namespace kestrio::engine {

enum class TFileKind { Physical, InMemory };

// One handle on a file object: its number and its own position.
struct TFileHandle {
    int number = 0;
    int64_t position = 0;
};

// A byte range held locked through one handle.
struct THeldRange {
    int64_t first = 0;
    int64_t last = 0;
    int64_t length = 0;
    int handle = 0;
};

class TAbstractFile {
  public:
    TAbstractFile(std::string fileName, bool inMemory, bool temporary);
    virtual ~TAbstractFile();
    TAbstractFile(const TAbstractFile&) = delete;
    TAbstractFile& operator=(const TAbstractFile&) = delete;

    // The handle's entry, or nullptr for a number that is not open.
    virtual TFileHandle* FindHandle(int handle);
    virtual int64_t Size(int handle);
    // Makes the file exist and be empty: 0 or a negative engine code.
    virtual int CreateFile() = 0;
    // The work of the first open: 0 or a negative engine code.
    virtual int Open(bool exclusive);
    // Removes a handle, releasing the ranges it still holds locked.
    virtual void CloseHandle(int handle);
    virtual int Rename(const std::string& newName);
    // Removes the file itself; only called when no handle is open.
    virtual int Delete() = 0;
    // Read and write at the handle's position and move it past the bytes moved. Read
    // returns the bytes read (fewer at the end of the file); Write returns the bytes
    // written, and a write of 0 bytes cuts the file at the position (returning 0).
    virtual int64_t Read(int handle, void* buffer, size_t count) = 0;
    virtual int64_t Write(int handle, const void* buffer, size_t count) = 0;
    virtual bool Flush();
    // Origin 0 = start, 1 = the handle's position, 2 = end. Returns the new position.
    virtual int64_t Seek(int handle, int64_t offset, int origin);
    // Fails when the range overlaps a range any handle of the process holds.
    virtual bool LockRange(int handle, int64_t offset, int64_t length);
    // Needs the handle, offset and length of a held range.
    virtual bool UnlockRange(int handle, int64_t offset, int64_t length);

    // Issues a new handle at position 0.
    int AddHandle();
    int OpenCount() const;

    void Enter() { section_.Enter(); }
    void Leave() { section_.Leave(); }
    os::CriticalSection& Section() { return section_; }

    const std::string& FileName() const { return fileName_; }
    TFileKind Kind() const { return inMemory_ ? TFileKind::InMemory : TFileKind::Physical; }
    bool InMemory() const { return inMemory_; }
    bool Exclusive() const { return exclusive_; }
    bool ReadOnly() const { return readOnly_; }
    bool Temporary() const { return temporary_; }
    std::vector<THeldRange> HeldRanges() const;

  protected:
    // Lock bookkeeping for the overriding classes; callers hold the section.
    bool OverlapsHeldRange(int64_t first, int64_t last) const;
    // The position of the held entry with exactly this handle, offset and length.
    std::ptrdiff_t FindHeldRange(int handle, int64_t offset, int64_t length) const;
    static bool ValidRange(int64_t offset, int64_t length);

    std::string fileName_;
    bool inMemory_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool temporary_;
    int64_t logicalSize_ = 0;
    std::vector<TFileHandle> handles_;
    std::vector<THeldRange> heldRanges_;
    int lastHandle_ = 0;
    mutable os::CriticalSection section_;
};

// The negative engine code for the operating-system error last recorded on this thread.
int NegativeCodeOfLastSystemError();

}  // namespace kestrio::engine
