// Field and index names as the framework compares and lists them. Names are UTF-8 and compare
// ignoring ASCII case only: folding bytes below 0x80 never touches the bytes of a multi-byte
// character, so Chinese names stay distinct.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrio::dataset {

bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// "a;b; c" → {"a", "b", "c"}: blanks around each name dropped, empty names skipped.
std::vector<std::string> SplitFieldNames(std::string_view names);

}  // namespace kestrio::dataset
