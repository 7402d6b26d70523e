// Operating-system error numbers as the engine knows them. The engine was designed for a
// platform whose error numbers differ from errno; the errno values that have a counterpart
// there are translated, every other errno is carried as itself.
#pragma once

#include <cstdint>

namespace kestrio::os {

// Error numbers of the original platform that the engine distinguishes.
enum WindowsError : int32_t {
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_DRIVE = 15,
    ERROR_NOT_SAME_DEVICE = 17,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_LOCK_VIOLATION = 33,
    ERROR_HANDLE_EOF = 38,
    ERROR_NETWORK_ACCESS_DENIED = 65,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_DISK_FULL = 112,
    ERROR_NEGATIVE_SEEK = 131,
    ERROR_NOT_LOCKED = 158,
    ERROR_ALREADY_EXISTS = 183,
};

struct SystemError {
    int32_t number = 0;   // a WindowsError when mapped, else the errno value
    bool mapped = false;  // number is a Windows error number
};

// Translates an errno value (0 gives {0, false}).
SystemError SystemErrorFromErrno(int err);

// The calling thread's last operating-system error, as the platform's GetLastError keeps it.
// Every failing call of this layer records its error here before it returns.
SystemError LastSystemError();
void SetLastSystemError(SystemError error);

}  // namespace kestrio::os
