// File-system operations by name: delete, rename, exists, find, and the temporary and
// current directories. Paths are engine paths (path.h); failures return false and
// record the error with SetLastSystemError.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrio::os {

bool DeleteFile(std::string_view path);

// Renames a file. An existing target is never replaced: the rename fails with
// ERROR_ALREADY_EXISTS, as it does on the platform the engine was designed for.
bool RenameFile(std::string_view from, std::string_view to);

bool FileExists(std::string_view path);

// The names of the entries of a directory (not "." and "..") that match a wildcard
// pattern ignoring case (MatchFileNamePattern), in byte order. An empty list when there
// are none; a directory that cannot be read records its error and gives an empty list.
std::vector<std::string> FindFiles(std::string_view directory, std::string_view pattern);

// The system's directory for temporary files ($TMPDIR when it names a directory, else
// /tmp), ending in '/'.
std::string TemporaryDirectory();

// The process's current directory, not ending in '/' (unless it is the root); empty on
// failure.
std::string CurrentDirectory();

}  // namespace kestrio::os
