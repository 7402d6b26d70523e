// errno translation and the per-thread last error.
#include "platform/os/system_error.h"

#include <cerrno>

namespace kestrio::os {

namespace {
// Translates errno values through a fixed switch and keeps one last error per thread, so a failure
// on one thread does not overwrite what another reads. Translating and storing are separate steps
// that the caller joins. The slot keeps its value until the next store, so it should be read right
// after a failed call.
thread_local SystemError lastError;
}

SystemError SystemErrorFromErrno(int err) {
    auto windows = [](int32_t n) { return SystemError{n, true}; };
    switch (err) {
        case 0: return {};
        case ENOENT: return windows(ERROR_FILE_NOT_FOUND);
        case ENOTDIR:
        case ENAMETOOLONG: return windows(ERROR_PATH_NOT_FOUND);
        case EMFILE:
        case ENFILE: return windows(ERROR_TOO_MANY_OPEN_FILES);
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ELOOP: return windows(ERROR_ACCESS_DENIED);  // a symbolic link not followed
        case EBADF: return windows(ERROR_INVALID_HANDLE);
        case ENOMEM: return windows(ERROR_NOT_ENOUGH_MEMORY);
        case ENODEV:
        case ENXIO: return windows(ERROR_INVALID_DRIVE);
        case EXDEV: return windows(ERROR_NOT_SAME_DEVICE);
        case EBUSY:
        case ETXTBSY: return windows(ERROR_SHARING_VIOLATION);
        case EAGAIN: return windows(ERROR_LOCK_VIOLATION);
        case EEXIST:
        case ENOTEMPTY: return windows(ERROR_ALREADY_EXISTS);
        case EINVAL: return windows(ERROR_INVALID_PARAMETER);
        case ENOSPC:
        case EFBIG:
        case EDQUOT: return windows(ERROR_DISK_FULL);
        // The flag keeps the two numberings apart: on Linux EIO gives {5, false} while EACCES
        // gives {5, true}, so comparing number alone would confuse them.
        default: return {static_cast<int32_t>(err), false};
    }
}

SystemError LastSystemError() { return lastError; }
void SetLastSystemError(SystemError error) { lastError = error; }

}  // namespace kestrio::os
