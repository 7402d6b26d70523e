// Test support: runs the real kestrio-admin program (its path comes from the test target's
// KESTRIO_ADMIN_PATH definition) with arguments and standard input, and returns its exit code
// and what it wrote, through files in a scratch directory.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrio::tools {

struct TAdminRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct TAdminRunOptions {
    std::string workingDirectory;          // empty: the test's own
    std::vector<std::string> environment;  // "NAME=value" set for the program only
    long fileSizeLimit = -1;               // bytes (ulimit -f) when not negative
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline TAdminRun RunAdmin(const std::string& scratchDirectory, const std::vector<std::string>& args,
                          const std::string& input = "", const TAdminRunOptions& options = {}) {
    const std::string in = scratchDirectory + "/stdin";
    const std::string out = scratchDirectory + "/stdout";
    const std::string err = scratchDirectory + "/stderr";
    std::ofstream(in, std::ios::binary) << input;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
            ::_exit(126);
        ::dup2(::open(in.c_str(), O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        if (options.fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                               static_cast<rlim_t>(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (const std::string& assignment : options.environment)
            ::putenv(const_cast<char*>(assignment.c_str()));
        std::vector<char*> argv = {const_cast<char*>(KESTRIO_ADMIN_PATH)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(KESTRIO_ADMIN_PATH, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(out), ReadWholeFile(err)};
}

}  // namespace kestrio::tools
