// Byte-range locks between processes, as the table engine's lock protocol needs them:
// exclusive, tried once and never waited for.
//
// They are open-file-description locks (F_OFD_SETLK): they belong to the descriptor's
// open file description, survive the closing of other descriptors of the same file
// (classic POSIX record locks would all drop then) and conflict with the locks of any
// other open() of the file, in this process or another. Inside one process the engine
// shares one descriptor per file, so it keeps its own list of held ranges as well
// (TAbstractFile); these calls give the part between processes.
#pragma once

#include <cstdint>

namespace kestrio::os {

// Locks length bytes from offset (64-bit, also beyond 4 GiB and beyond the end of the
// file). False, with ERROR_LOCK_VIOLATION recorded, when a lock of another open file
// description covers any of them. A descriptor open for reading only takes a shared lock,
// which still keeps every writer out. A length below 1 is refused.
bool TryLockRange(int descriptor, int64_t offset, int64_t length);

// Releases a range locked through this descriptor.
bool UnlockRange(int descriptor, int64_t offset, int64_t length);

// The share modes of the original platform's open, between processes: every open holds a
// lock on one reserved byte far above any file size and above the engine's lock regions —
// shared for an open that lets others in, exclusive for one that does not — so an exclusive
// open and any other open of the file exclude each other. False, with
// ERROR_SHARING_VIOLATION recorded, when the other side holds the byte. A descriptor open
// for reading only can take the shared form alone.
bool TryShareMode(int descriptor, bool exclusive);
inline constexpr int64_t kShareModeByte = int64_t{1} << 62;

}  // namespace kestrio::os
