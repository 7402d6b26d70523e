// Engine paths on a POSIX file system.
//
// The engine spells paths the way the platform it was designed for did: '\' as the
// separator (".\data\main.DAT") and names that ignore case. This is where such a path
// becomes one the file system understands: separators are converted, and a name whose
// exact spelling is missing is matched case-insensitively against its directory.
#pragma once

#include <string>
#include <string_view>

namespace kestrio::os {

// Every '\' becomes '/'.
std::string ToNativeSeparators(std::string_view path);

// The name with its ASCII letters in lower case and every other character untouched.
// Names are UTF-8, whose multi-byte characters contain no ASCII bytes; a name that is
// not valid UTF-8 is taken as a double-byte code page, where a byte of 0x81 or above
// leads a two-byte character whose second byte is never folded (those trail bytes
// include the ASCII letters, and folding them would merge different characters).
std::string FoldFileNameCase(std::string_view name);

// The two names are the same file name, ignoring case as FoldFileNameCase does.
bool FileNamesEqual(std::string_view a, std::string_view b);

// Wildcard match ignoring case: '*' matches any run of bytes, '?' any one byte.
bool MatchFileNamePattern(std::string_view name, std::string_view pattern);

// The native path that names the file meant by an engine path. Separators are
// converted; when that spelling does not exist, each component that is missing is
// looked up in its directory ignoring case (the first match in byte order wins). From
// the first component without any match on, the path is kept as given, so that a create
// uses the given spelling and an open fails as for any missing file. The common case,
// an exact spelling that exists, costs one lstat.
std::string ResolvePath(std::string_view path);

// The last component of a path ('\' and '/' both separate).
std::string_view FileNamePart(std::string_view path);

}  // namespace kestrio::os
