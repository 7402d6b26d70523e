// The swap note and the renames it covers.
#include "engine/storage/table_swap.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/engine_error.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_journal.h"
#include "platform/os/file.h"
#include "platform/os/file_copy.h"
#include "platform/os/path.h"
#include "platform/os/system_error.h"

namespace kestrio::engine {

namespace {

struct TSwapStep {
    std::string from;  // file names within the table's folder
    std::string to;
};

std::string FolderOf(const std::string& nativePath) {
    const size_t slash = nativePath.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : nativePath.substr(0, slash);
}

std::string NameOf(const std::string& nativePath) {
    const size_t slash = nativePath.rfind('/');
    return slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
}

std::string NotePath(std::string_view directory, std::string_view tableName) {
    std::string data = os::ResolvePath(TableFileNames(directory, tableName).data);
    return data.substr(0, data.size() - std::string_view(kDataExtension).size()) +
           kSwapNoteExtension;
}

[[noreturn]] void RaiseFor(std::string_view tableName) {
    const os::SystemError error = os::LastSystemError();
    RaiseEngineError(EngineCodeOfSystemError(error.number, error.mapped), std::string(tableName));
}

[[noreturn]] void RaiseErrno(std::string_view tableName) {
    os::SetLastSystemError(os::SystemErrorFromErrno(errno));
    RaiseFor(tableName);
}

void WriteNote(const std::string& path, const std::vector<TSwapStep>& steps,
               std::string_view tableName) {
    std::string text;
    for (const TSwapStep& step : steps) {
        text += step.from + '\n' + step.to + '\n';
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          os::NewFileModeIn(path));
    if (fd < 0) {
        RaiseErrno(tableName);
    }
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        errno = err == 0 ? ENOSPC : err;
        RaiseErrno(tableName);
    }
}

// The steps of a note; a note cut short (a kill while it was written) has no complete step
// list and was never acted on, because the renames start only after it was flushed whole.
bool ReadNote(const std::string& path, std::vector<TSwapStep>& steps) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    if (all.empty() || all.back() != '\n') {
        return false;
    }
    std::istringstream lines(all);
    for (TSwapStep step; std::getline(lines, step.from) && std::getline(lines, step.to);) {
        if (step.from.empty() || step.to.empty() || step.from.find('/') != std::string::npos ||
            step.to.find('/') != std::string::npos) {
            return false;  // not a note this engine wrote
        }
        steps.push_back(step);
    }
    return !steps.empty();
}

void RunSteps(const std::string& folder, const std::vector<TSwapStep>& steps,
              std::string_view tableName, const std::function<void()>& afterEachStep = {}) {
    for (const TSwapStep& step : steps) {
        const std::string from = folder + "/" + step.from;
        if (::access(from.c_str(), F_OK) != 0) {
            continue;  // renamed before the kill
        }
        if (!os::ReplaceFile(from, folder + "/" + step.to)) {
            RaiseFor(tableName);
        }
        if (afterEachStep) {
            afterEachStep();
        }
    }
    if (!os::SyncDirectory(folder)) {
        RaiseFor(tableName);
    }
}

}  // namespace

void SwapInTableFiles(std::string_view directory, std::string_view tableName,
                      std::string_view builtTableName, const std::function<void()>& afterEachStep) {
    const TTableFileNames built = TableFileNames(directory, builtTableName);
    const TTableFileNames target = TableFileNames(directory, tableName);
    const std::string note = NotePath(directory, tableName);
    const std::string folder = FolderOf(note);
    std::vector<TSwapStep> steps;
    auto step = [&](const std::string& builtFile, const std::string& targetFile) {
        const std::string from = os::ResolvePath(builtFile);
        if (::access(from.c_str(), F_OK) == 0) {
            steps.push_back({NameOf(from), NameOf(os::ResolvePath(targetFile))});
        }
    };
    // The journal first: the old one's units were written for the old files, and every open
    // finishes the swap before it reads a journal.
    step(JournalFileName(built.data), JournalFileName(target.data));
    // The data file last: until it is swapped, a table whose swap stopped is the old one by
    // its header, and the note finishes it at the next open anyway.
    for (auto member : {&TTableFileNames::blob, &TTableFileNames::index, &TTableFileNames::data}) {
        step(built.*member, target.*member);
    }
    if (!os::SyncDirectory(folder)) {
        RaiseFor(tableName);
    }
    WriteNote(note, steps, tableName);
    if (!os::SyncDirectory(folder)) {
        RaiseFor(tableName);
    }
    if (afterEachStep) {
        afterEachStep();
    }
    RunSteps(folder, steps, tableName, afterEachStep);
    ::unlink(note.c_str());
    os::SyncDirectory(folder);
}

void FinishInterruptedSwap(std::string_view directory, std::string_view tableName) {
    const std::string note = NotePath(directory, tableName);
    if (::access(note.c_str(), F_OK) != 0) {
        return;
    }
    std::vector<TSwapStep> steps;
    if (ReadNote(note, steps)) {
        RunSteps(FolderOf(note), steps, tableName);
    }
    ::unlink(note.c_str());
    os::SyncDirectory(FolderOf(note));
}

}  // namespace kestrio::engine
