// Comparing and splitting field-name lists.
#include "platform/dataset/field_names.h"

namespace kestrio::dataset {

namespace {

// Compares names byte by byte after lowering ASCII capitals, and cuts semicolon lists into trimmed
// strings that own their text, so they outlive the view passed in.
char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> SplitFieldNames(std::string_view names) {
    std::vector<std::string> result;
    while (!names.empty()) {
        const size_t end = names.find(';');
        // In the last piece end is npos and substr takes the whole rest. The npos test below must
        // come before remove_prefix, because npos + 1 wraps to 0 and the loop would not end.
        std::string_view name = names.substr(0, end);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (!name.empty()) {
            result.emplace_back(name);
        }
        if (end == std::string_view::npos) {
            break;
        }
        names.remove_prefix(end + 1);
    }
    return result;
}

}  // namespace kestrio::dataset
