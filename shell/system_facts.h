// The machine facts the about box shows: who owns the installation, the operating system's
// version line and the total physical memory. Linux has no registry, so the owner and the
// organisation stay empty; the version parts come from os-release and uname, the memory from
// sysconf. The formatting is kept apart from the reading so that it can be checked on its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrio::shell {

// The three parts the version line is made of, each empty when the system does not tell.
struct TOperatingSystemVersion {
    std::string version;           // the distribution's name, e.g. "Debian GNU/Linux 12 (bookworm)"
    std::string versionNumber;     // kernel name and release, e.g. "Linux 6.1.0-18-amd64"
    std::string subVersionNumber;  // no Linux counterpart; kept for the line's shape
};

struct TMachineFacts {
    std::string registeredOwner;
    std::string registeredOrganization;
    TOperatingSystemVersion operatingSystem;
    uint64_t totalPhysicalMemoryBytes = 0;
};

// Reads the facts afresh from the running system.
TMachineFacts ReadMachineFacts();

// Version, two spaces, then the version number and the sub-version number run together.
std::string FormatOperatingSystemLine(const TOperatingSystemVersion& version);

// "物理内存总量：" followed by the whole kilobytes and "KB", without spaces.
std::string FormatMemoryLabel(uint64_t totalBytes);

// The value of one KEY=VALUE line of an os-release text, unquoted; empty when absent.
std::string OsReleaseValue(std::string_view osReleaseText, std::string_view key);

}  // namespace kestrio::shell
