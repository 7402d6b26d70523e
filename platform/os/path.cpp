// Separator conversion, case folding and case-insensitive lookup of engine paths.
#include "platform/os/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>

namespace kestrio::os {

namespace {

// Turns engine paths into names that exist on a case-sensitive file system. ResolvePath converts
// separators, tries the path as spelled, and only then walks it component by component, asking
// FindEntryIgnoringCase for each one that is missing. Folding, comparing, wildcard matching and
// directory lookup all share FoldFileNameCase, so they agree on which names are equal. That
// function uses the UTF-8 check to decide whether letters can be folded byte by byte or whether
// trail bytes must be skipped.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra;
        if (c < 0x80) {
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // Rejects a sequence cut off by the end of the string, which also keeps the loop below in
        // bounds. With size 3, a three-byte lead at index 1 gives 1 + 2 >= 3 and fails.
        if (i + extra >= s.size() && extra > 0)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool NameExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of a directory whose name equals the given one ignoring case.
std::optional<std::string> FindEntryIgnoringCase(const std::string& directory,
                                                 const std::string& name) {
    // An empty directory stands for the current one; it occurs for the first component of a
    // relative path.
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return std::nullopt;
    const std::string folded = FoldFileNameCase(name);
    std::optional<std::string> best;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        // Several entries may differ only in case. Keeping the smallest makes the choice
        // independent of the order readdir returns them in.
        if (FoldFileNameCase(entryName) == folded && (!best || entryName < *best))
            best = std::string(entryName);
    }
    ::closedir(dir);
    return best;
}

}  // namespace

std::string ToNativeSeparators(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string FoldFileNameCase(std::string_view name) {
    std::string out(name);
    if (IsValidUtf8(name)) {
        for (char& c : out)
            c = AsciiLower(c);
        return out;
    }
    // For the bytes 81 41 58, the 41 is skipped as a trail byte and only 58 ('X') is folded, to
    // 'x'.
    for (size_t i = 0; i < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) >= 0x81)
            ++i;  // lead byte: leave its trail byte as it is
        else
            out[i] = AsciiLower(out[i]);
    }
    return out;
}

bool FileNamesEqual(std::string_view a, std::string_view b) {
    // Folding never changes the length, so names of different sizes are rejected without folding.
    return a.size() == b.size() && FoldFileNameCase(a) == FoldFileNameCase(b);
}

bool MatchFileNamePattern(std::string_view name, std::string_view pattern) {
    const std::string n = FoldFileNameCase(name);
    const std::string p = FoldFileNameCase(pattern);
    // Greedy match with one backtrack point: the last '*' seen.
    size_t ni = 0, pi = 0, starP = std::string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == '*') {
            // The star first matches nothing; starN remembers where its run began so that it can
            // be lengthened later.
            starP = pi++;
            starN = ni;
        } else if (starP != std::string::npos) {
            // On a mismatch the last star takes one more byte and matching restarts after it. For
            // "abcabd" against "*abd", 'c' fails against 'd', and the retries succeed once the
            // star covers "abc".
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern can only match if it is all stars.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

std::string ResolvePath(std::string_view enginePath) {
    std::string path = ToNativeSeparators(enginePath);
    // The exact spelling wins over any match ignoring case. NameExists uses lstat, so a link whose
    // target is gone is still found under its own name.
    if (path.empty() || NameExists(path))
        return path;

    std::string resolved;
    size_t pos = 0;
    if (path[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    // pos may equal the size after a trailing '/'. The last component is then empty, and the slash
    // is kept in the result.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        const bool last = slash == std::string::npos;
        if (last)
            slash = path.size();
        std::string component = path.substr(pos, slash - pos);
        // Empty, "." and ".." components are copied unchanged, as they are not names to look up.
        if (!component.empty() && component != "." && component != ".." &&
            !NameExists(resolved + component)) {
            std::optional<std::string> match = FindEntryIgnoringCase(resolved, component);
            // Nothing below a missing component can be looked up, so the remainder, later
            // components included, is appended as given.
            if (!match)
                return resolved + path.substr(pos);
            component = *match;
        }
        resolved += component;
        if (last)
            break;
        resolved += '/';
        pos = slash + 1;
    }
    return resolved;
}

std::string_view FileNamePart(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace kestrio::os
