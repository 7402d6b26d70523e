// POSIX implementation of the whole-file operations.
#include "platform/os/file_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/path.h"
#include "platform/os/system_error.h"

namespace kestrio::os {

namespace {

// Copies a file by finding the source's data ranges and writing each at the same offset in a new
// file, so gaps are never written; the length is set afterwards and the result flushed.
// CopyFileKeepingHoles drives CopyDataRanges, which hands each range to CopyRange. Failures go
// through Fail, which reads errno and so must run before another call can change it.
bool Fail() {
    SetLastSystemError(SystemErrorFromErrno(errno));
    return false;
}

// Owns one descriptor and closes it at scope end, which covers the early returns below. Copying is
// deleted because two owners would close the same number twice.
class TDescriptor {
  public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

// Reads and writes at explicit offsets, so the file position that lseek moves in CopyDataRanges
// has no effect here.
bool CopyRange(int in, int out, off_t begin, off_t end, std::vector<char>& buffer) {
    while (begin < end) {
        const size_t want =
            static_cast<size_t>(std::min<off_t>(end - begin, static_cast<off_t>(buffer.size())));
        const ssize_t n = ::pread(in, buffer.data(), want, begin);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? true : Fail();  // the source got shorter: its end is the copy's end
        // pwrite may take only part of the buffer: with n = 1000 and a first write of 600, the
        // next pass writes 400 bytes at begin + 600.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::pwrite(out, buffer.data() + written,
                                       static_cast<size_t>(n - written), begin + written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A zero-byte write sets no errno, so one is supplied for Fail to translate.
                if (w == 0)
                    errno = ENOSPC;
                return Fail();
            }
            written += w;
        }
        begin += n;
    }
    return true;
}

bool CopyDataRanges(int in, int out, off_t size) {
    // No larger than the file: a small table's copy costs no megabyte of zeroed memory.
    std::vector<char> buffer(static_cast<size_t>(std::clamp<off_t>(size, 1, 1 << 20)));
    off_t position = 0;
    while (position < size) {
        off_t data = ::lseek(in, position, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break;  // only a hole is left
            if (errno != EINVAL)
                return Fail();
            data = position;  // no hole information: copy everything
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = size;
        // The source may have grown since fstat, so a hole found beyond size is cut back to it.
        if (!CopyRange(in, out, data, std::min(hole, size), buffer))
            return false;
        position = hole;
    }
    return true;
}

}  // namespace

bool CopyFileKeepingHoles(std::string_view from, std::string_view to) {
    const std::string source = ResolvePath(from);
    const std::string target = ResolvePath(to);
    TDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return Fail();
    struct stat st;
    if (::fstat(in.Get(), &st) != 0)
        return Fail();
    TDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           NewFileModeIn(target)));
    if (out.Get() < 0)
        return Fail();
    // Writing ranges alone leaves a trailing hole out of the length; ftruncate extends the file
    // over it. fsync comes last so that it covers the new length too.
    const bool copied = CopyDataRanges(in.Get(), out.Get(), st.st_size) &&
                        (::ftruncate(out.Get(), st.st_size) == 0 || Fail()) &&
                        (::fsync(out.Get()) == 0 || Fail());
    // Reached only after the O_EXCL open succeeded, so the name removed is one this call created.
    if (!copied) {
        const SystemError error = LastSystemError();
        ::unlink(target.c_str());
        SetLastSystemError(error);
    }
    return copied;
}

int64_t AllocatedBytes(std::string_view path) {
    struct stat st;
    if (::stat(ResolvePath(path).c_str(), &st) != 0) {
        Fail();
        return -1;
    }
    // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks are 4096
    // bytes.
    return static_cast<int64_t>(st.st_blocks) * 512;
}

int64_t FreeBytes(std::string_view directory) {
    struct statvfs st;
    if (::statvfs(ResolvePath(directory).c_str(), &st) != 0) {
        Fail();
        return -1;
    }
    // Both factors are widened before multiplying, so the product is computed in 64 bits.
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

bool ReplaceFile(std::string_view from, std::string_view to) {
    // rename cannot cross file systems; that case is reported as ERROR_NOT_SAME_DEVICE.
    return ::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0 || Fail();
}

bool SyncDirectory(std::string_view directory) {
    TDescriptor dir(::open(ResolvePath(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
        return Fail();
    return ::fsync(dir.Get()) == 0 || Fail();
}

}  // namespace kestrio::os
