// An operating-system file over a POSIX descriptor: open, create, positioned reads and
// writes, size, truncation, flushing and closing.
//
// Paths are engine paths (see path.h). Nothing here throws: like the calls of the
// platform the engine was designed for, a failing call returns false or -1 and records
// its error with SetLastSystemError, which the engine turns into its own error codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrio::os {

// The mode a new file at this native path gets: the read and write bits of its folder, so a
// folder only its owner may enter holds files only its owner may read, whatever the umask lets
// through (the umask still applies on top).
unsigned NewFileModeIn(const std::string& nativePath);

class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file. It is opened for reading only when readOnly is asked, when
    // it has no write permission bit at all (the read-only attribute), or when a
    // read-write open is refused for lack of rights; ReadOnly() tells which it became. A
    // symbolic link in the file's place is refused for a read-write open (ERROR_ACCESS_DENIED).
    // With shareMode the open also takes the share lock (byte_range_lock.h): exclusive or
    // shared; it fails with ERROR_SHARING_VIOLATION when another process's open conflicts.
    enum class Share { None, Shared, Exclusive };
    bool Open(std::string_view path, bool readOnly = false, Share shareMode = Share::None);

    // Creates an empty file open for reading and writing, replacing any file of that
    // name. A temporary file is always created afresh: whatever holds its name, a
    // symbolic link included, is removed first and never followed, and only the owner
    // may read it.
    // A created file is held with the exclusive share lock, taken before an existing file
    // is emptied, so a file that another process has open is refused and left intact. A
    // symbolic link in the file's place is never followed (the create fails), and a new file
    // gets its folder's read and write permission bits (under the umask).
    bool Create(std::string_view path, bool temporary = false);

    // Reads up to count bytes at offset, looping over short transfers and interrupted
    // calls; fewer bytes than asked means the end of the file. -1 on failure.
    int64_t ReadAt(int64_t offset, void* buffer, size_t count);

    // Writes count bytes at offset, looping likewise. On a failure after some bytes were
    // written their number is returned (and the error recorded), otherwise -1.
    int64_t WriteAt(int64_t offset, const void* buffer, size_t count);

    int64_t Size();                 // -1 on failure
    bool Truncate(int64_t length);  // sets the length, cutting or zero-extending
    bool Flush();                   // down to the device
    bool Close();

    bool IsOpen() const { return descriptor_ >= 0; }
    bool ReadOnly() const { return readOnly_; }
    int Descriptor() const { return descriptor_; }
    // The native path the file was opened or created under.
    const std::string& Path() const { return path_; }
    // Records a new name after the file was renamed on disk.
    void SetPath(std::string path) { path_ = std::move(path); }

  private:
    int descriptor_ = -1;
    bool readOnly_ = false;
    std::string path_;
};

}  // namespace kestrio::os
