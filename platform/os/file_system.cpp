// POSIX implementation of the by-name file operations.
#include "platform/os/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/os/path.h"
#include "platform/os/system_error.h"

namespace kestrio::os {

namespace {

// Carries out by-name file operations by turning an engine path into a native one with ResolvePath
// and handing that to a POSIX call. Failures in deleting, renaming, listing and finding the
// current directory go through Fail, which translates errno into the calling thread's last error.
// Fail must therefore run directly after the failing call, before anything else can change errno.
// FileExists only answers yes or no and leaves the last error alone.
bool Fail() {
    SetLastSystemError(SystemErrorFromErrno(errno));
    return false;
}

bool IsDirectory(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool DeleteFile(std::string_view path) {
    return ::unlink(ResolvePath(path).c_str()) == 0 || Fail();
}

bool RenameFile(std::string_view from, std::string_view to) {
    const std::string source = ResolvePath(from);
    const std::string target = ResolvePath(to);
    // The target was resolved ignoring case too, so renaming to "B" collides with an existing "b".
    // The flag makes the kernel check and rename in one step.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two codes mean that the flag or the call is unsupported; any other failure is the
    // real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return Fail();
    // File systems without no-replace renames: check, then rename.
    struct stat st;
    // lstat rather than stat, so a symbolic link pointing nowhere still counts as an existing
    // target.
    if (::lstat(target.c_str(), &st) == 0) {
        SetLastSystemError({ERROR_ALREADY_EXISTS, true});
        return false;
    }
    return ::rename(source.c_str(), target.c_str()) == 0 || Fail();
}

bool FileExists(std::string_view path) {
    struct stat st;
    return ::stat(ResolvePath(path).c_str(), &st) == 0;
}

std::vector<std::string> FindFiles(std::string_view directory, std::string_view pattern) {
    std::vector<std::string> names;
    // ResolvePath returns an empty path unchanged, and opendir would reject that.
    std::string dirPath = directory.empty() ? std::string(".") : ResolvePath(directory);
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) {
        Fail();
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (MatchFileNamePattern(name, pattern))
            names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string TemporaryDirectory() {
    std::string dir;
    const char* env = std::getenv("TMPDIR");
    if (env && *env && IsDirectory(env))
        dir = env;
    else
        dir = P_tmpdir;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string CurrentDirectory() {
    std::string buffer(256, '\0');
    // ERANGE means the buffer is too small, so it doubles (256, 512, 1024) until the path fits.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            Fail();
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    // Drops the unused tail from the terminating NUL on, so that size() is the path's length.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

}  // namespace kestrio::os
