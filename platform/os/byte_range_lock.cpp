// Open-file-description locks over fcntl(F_OFD_SETLK).
#include "platform/os/byte_range_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/os/system_error.h"

namespace kestrio::os {

namespace {

// Takes and releases byte-range locks without waiting. The public functions go through SetLock,
// which records the reason for a failure as the last system error and returns false; the two that
// lock first read the descriptor's access mode to choose a read or a write lock.
bool SetLock(int descriptor, short type, int64_t offset, int64_t length) {
    // To fcntl a length of 0 means up to the end of the file and beyond, so it would lock far more
    // than asked.
    if (offset < 0 || length < 1) {
        SetLastSystemError({ERROR_INVALID_PARAMETER, true});
        return false;
    }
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
    if (rc == 0)
        return true;
    if (errno == EAGAIN || errno == EACCES)
        SetLastSystemError({ERROR_LOCK_VIOLATION, true});
    else
        SetLastSystemError(SystemErrorFromErrno(errno));
    return false;
}

}  // namespace

bool TryLockRange(int descriptor, int64_t offset, int64_t length) {
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0) {
        SetLastSystemError(SystemErrorFromErrno(errno));
        return false;
    }
    // A write lock needs a descriptor open for writing.
    short type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    return SetLock(descriptor, type, offset, length);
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
