// Reading the machine facts of the about box from os-release, uname and sysconf.
#include "shell/system_facts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace kestrio::shell {
namespace {

// Collects the operating system's name, kernel release and memory size and turns them into the
// lines of text the about box shows. ReadMachineFacts drives the reading: it loads an os-release
// text, picks one value out of it with OsReleaseValue and asks the kernel for the rest. A source
// that fails leaves its part empty or 0. The two Format functions use only what they are given, so
// they need no earlier read. A file that cannot be opened reads as empty text here, which the
// caller tests before it tries the second path.
std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        std::string unquoted;
        for (size_t i = 0; i < value.size(); ++i) {
            // Inside double quotes a backslash escapes the next character.
            if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) {
                ++i;
            }
            unquoted.push_back(value[i]);
        }
        return unquoted;
    }
    return std::string(value);
}

uint64_t TotalPhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 for a value it cannot tell; cast to uint64_t that would become a huge
    // size, so the result is 0 instead.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace

std::string OsReleaseValue(std::string_view osReleaseText, std::string_view key) {
    size_t start = 0;
    while (start < osReleaseText.size()) {
        size_t end = osReleaseText.find('\n', start);
        if (end == std::string_view::npos) {
            end = osReleaseText.size();
        }
        std::string_view line = osReleaseText.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The '=' straight after the key makes the match a whole one: ID does not take a line that
        // begins with ID_LIKE=.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            return Unquote(line.substr(key.size() + 1));
        }
        start = end + 1;
    }
    return {};
}

TMachineFacts ReadMachineFacts() {
    TMachineFacts facts;
    std::string osRelease = ReadWholeFile("/etc/os-release");
    if (osRelease.empty()) {
        osRelease = ReadWholeFile("/usr/lib/os-release");
    }
    facts.operatingSystem.version = OsReleaseValue(osRelease, "PRETTY_NAME");
    struct utsname names {};
    if (::uname(&names) == 0) {
        facts.operatingSystem.versionNumber = std::string(names.sysname) + " " + names.release;
    }
    facts.totalPhysicalMemoryBytes = TotalPhysicalMemory();
    return facts;
}

std::string FormatOperatingSystemLine(const TOperatingSystemVersion& version) {
    return version.version + "  " + version.versionNumber + version.subVersionNumber;
}

std::string FormatMemoryLabel(uint64_t totalBytes) {
    return "物理内存总量：" + std::to_string(totalBytes / 1024) + "KB";
}

}  // namespace kestrio::shell
