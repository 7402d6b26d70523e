// Open-file-description locks over fcntl(F_OFD_SETLK).
#include "platform/os/byte_range_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/os/system_error.h"

namespace kestrio::os {

namespace {

// 0 or the errno of the failed request.
int RequestLock(int descriptor, short type, int64_t offset, int64_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0;  // required to be 0 for open-file-description locks
    int rc;
    do {
        rc = ::fcntl(descriptor, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

bool Report(int error) {
    if (error == 0)
        return true;
    if (error == EAGAIN || error == EACCES)
        SetLastSystemError({ERROR_LOCK_VIOLATION, true});
    else
        SetLastSystemError(SystemErrorFromErrno(error));
    return false;
}

bool ValidRange(int64_t offset, int64_t length) {
    if (offset < 0 || length < 1) {
        SetLastSystemError({ERROR_INVALID_PARAMETER, true});
        return false;
    }
    return true;
}

bool SetLock(int descriptor, short type, int64_t offset, int64_t length) {
    return ValidRange(offset, length) && Report(RequestLock(descriptor, type, offset, length));
}

}  // namespace

bool TryLockRange(int descriptor, int64_t offset, int64_t length) {
    if (!ValidRange(offset, length))
        return false;
    // A write lock needs a descriptor open for writing; one open only for reading refuses it
    // with EBADF and takes a read lock instead. Asking for the write lock first spares a query
    // of the descriptor's mode on every lock of a writable file.
    int error = RequestLock(descriptor, F_WRLCK, offset, length);
    if (error == EBADF && ::fcntl(descriptor, F_GETFL) >= 0)
        error = RequestLock(descriptor, F_RDLCK, offset, length);
    return Report(error);
}

bool TryShareMode(int descriptor, bool exclusive) {
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0) {
        SetLastSystemError(SystemErrorFromErrno(errno));
        return false;
    }
    bool writable = (flags & O_ACCMODE) != O_RDONLY;
    // An exclusive request on a read-only descriptor falls back to a read lock, as a write lock
    // would fail there; two such opens can coexist.
    if (SetLock(descriptor, exclusive && writable ? F_WRLCK : F_RDLCK, kShareModeByte, 1))
        return true;
    // Just the conflict is renamed; other errors from SetLock stay as recorded.
    if (LastSystemError().number == ERROR_LOCK_VIOLATION)
        SetLastSystemError({ERROR_SHARING_VIOLATION, true});
    return false;
}

bool UnlockRange(int descriptor, int64_t offset, int64_t length) {
    return SetLock(descriptor, F_UNLCK, offset, length);
}

}  // namespace kestrio::os
