// POSIX implementation of os::File.
#include "platform/os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os/byte_range_lock.h"
#include "platform/os/path.h"
#include "platform/os/system_error.h"

namespace kestrio::os {

namespace {

// Implements the file over one owned descriptor. Open and Create first close what the object held,
// then work on a local descriptor and store it in the members only after every check and lock has
// succeeded, so a failed call leaves the object closed. Reads and writes pass their own offset and
// never depend on a current file position. System call failures go through Fail, which reads errno
// and so must run before another call can change it.
bool Fail() {
    SetLastSystemError(SystemErrorFromErrno(errno));
    return false;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool RefusedForRights(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}

}  // namespace

unsigned NewFileModeIn(const std::string& nativePath) {
    const size_t slash = nativePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : nativePath.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
        return 0666;
    }
    // A folder with mode 0750 gives 0640: the mask drops the execute bits.
    return st.st_mode & 0666;
}

File::~File() {
    Close();
}

File::File(File&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      readOnly_(other.readOnly_),
      path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-assignment would close the file it is meant to keep.
    if (this != &other) {
        Close();
        descriptor_ = std::exchange(other.descriptor_, -1);
        readOnly_ = other.readOnly_;
        path_ = std::move(other.path_);
    }
    return *this;
}

bool File::Open(std::string_view enginePath, bool readOnly, Share shareMode) {
    Close();
    std::string path = ResolvePath(enginePath);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Fail();
    // A read-only open() of a directory would succeed, so it is refused here.
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Fail();
    }
    // Permission bits stand for the read-only attribute; they count even for a user
    // (root) whom the kernel would let write anyway.
    bool wantReadOnly = readOnly || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    int fd = -1;
    if (!wantReadOnly) {
        // A table file is never written through a symbolic link: the write would land
        // wherever the link points.
        fd = OpenRetrying(path.c_str(), O_RDWR | O_NOFOLLOW);
        // Only a refusal for rights falls through to the read-only attempt. A symbolic link fails
        // with ELOOP, which is not one, and ends the call here.
        if (fd < 0 && !RefusedForRights(errno))
            return Fail();
        wantReadOnly = fd < 0;
    }
    if (fd < 0)
        fd = OpenRetrying(path.c_str(), O_RDONLY);
    if (fd < 0)
        return Fail();
    if (shareMode != Share::None && !TryShareMode(fd, shareMode == Share::Exclusive)) {
        ::close(fd);
        // TryShareMode has already recorded its error; Fail() would overwrite it with one made
        // from errno.
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    descriptor_ = fd;
    readOnly_ = wantReadOnly;
    path_ = std::move(path);
    return true;
}

bool File::Create(std::string_view enginePath, bool temporary) {
    Close();
    std::string path = ResolvePath(enginePath);
    int fd;
    if (temporary) {
        // A name that does not exist yet is fine. O_EXCL below then makes the open fail if the
        // name has been taken again since.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return Fail();
        fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    } else {
        // Never through a symbolic link: the file written would be wherever the link points.
        fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, NewFileModeIn(path));
    }
    if (fd < 0)
        return Fail();
    if (!TryShareMode(fd, true)) {
        ::close(fd);
        return false;
    }
    // Emptied here and not with O_TRUNC, which would wipe the contents before the share lock is
    // held. A temporary file is new and already empty.
    if (!temporary && ::ftruncate(fd, 0) != 0) {
        // close() may change errno, so the cause of the failed truncation is kept across it.
        int err = errno;
        ::close(fd);
        errno = err;
        return Fail();
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    descriptor_ = fd;
    readOnly_ = false;
    path_ = std::move(path);
    return true;
}

int64_t File::ReadAt(int64_t offset, void* buffer, size_t count) {
    if (offset < 0) {
        SetLastSystemError({ERROR_NEGATIVE_SEEK, true});
        return -1;
    }
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // After a short transfer the rest is asked for: with 60 of 100 bytes read, the next call
        // wants 40 at offset + 60.
        ssize_t n = ::pread(descriptor_, out + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail();
            // Unlike WriteAt, a failure here discards the count of bytes already read.
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t File::WriteAt(int64_t offset, const void* buffer, size_t count) {
    if (offset < 0) {
        SetLastSystemError({ERROR_NEGATIVE_SEEK, true});
        return -1;
    }
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(descriptor_, in + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail();
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0) {  // no progress and no error: report it as a full device
            SetLastSystemError({ERROR_DISK_FULL, true});
            return static_cast<int64_t>(done);
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t File::Size() {
    struct stat st;
    if (::fstat(descriptor_, &st) != 0) {
        Fail();
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool File::Truncate(int64_t length) {
    int rc;
    do {
        rc = ::ftruncate(descriptor_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    // Fail() returns false, so the expression records the error and gives the result in one step.
    return rc == 0 || Fail();
}

bool File::Flush() {
    return ::fsync(descriptor_) == 0 || Fail();
}

bool File::Close() {
    if (descriptor_ < 0)
        return true;
    // The member is cleared before close() runs, so even a failing close leaves the object closed
    // and a second Close() returns true.
    int fd = std::exchange(descriptor_, -1);
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    return ::close(fd) == 0 || Fail();
}

}  // namespace kestrio::os
