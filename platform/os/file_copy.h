// Whole-file operations that table maintenance builds on: a copy to a new file that keeps the
// source's holes (a sparse file stays sparse), the space a file takes and a folder has free,
// replacing renames and syncing a folder's entries.
//
// Paths are engine paths (path.h); failures return false or -1 and record their error with
// SetLastSystemError, like the rest of this layer.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrio::os {

// Copies `from` to `to`, which must not exist: it is created with O_EXCL|O_NOFOLLOW, so neither
// an earlier file nor a symbolic link in its place is ever written through, and it gets its
// folder's read and write bits. Only the data ranges of the source are read and written; its
// holes stay holes. The copy is flushed to the device before it returns; a failed copy is
// removed again.
bool CopyFileKeepingHoles(std::string_view from, std::string_view to);

// The bytes the file takes on its device (its allocated blocks), -1 on failure.
int64_t AllocatedBytes(std::string_view path);

// The bytes an unprivileged writer may still allocate on the device of `directory`, -1 on
// failure.
int64_t FreeBytes(std::string_view directory);

// Renames `from` to `to`, replacing a file that has that name, in one step.
bool ReplaceFile(std::string_view from, std::string_view to);

// Flushes the folder's entries (names created, renamed and removed in it) to the device.
bool SyncDirectory(std::string_view directory);

}  // namespace kestrio::os
