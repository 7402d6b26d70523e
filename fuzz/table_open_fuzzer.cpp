// libFuzzer target over damaged table files: each input is unpacked into a .DAT, an .IDX and
// a .BLB (see tests/crash/table_fuzz_input.h), written into a scratch directory and opened
// through a session and a cursor as the program would open it. Every index is then walked
// both ways and every field and BLOB of every record it reaches is read. Then the paths of
// kestrio-admin's commands run on the same bytes: dump through the table component, verify,
// an append, and repair where verify finds damage; when repair says the table is clean, the
// table must then dump and verify clean, or that is a finding too. Whatever the bytes, the engine
// and the commands may only refuse with their own errors; anything else (another exception, a
// crash, a sanitizer report, a walk that never ends) is a finding.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/table_files.h"
#include "platform/dataset/database_error.h"
#include "tests/crash/table_fuzz_input.h"
#include "tools/table_append.h"
#include "tools/table_dump.h"
#include "tools/table_repair.h"
#include "tools/table_verify.h"

namespace {

using namespace kestrio::engine;
using kestrio::engine::testing::TFuzzTableInput;

// More steps than any seed table has records; a damaged tree that loops is cut off here.
constexpr int kMaxSteps = 2000;

// The directory as the engine names it: backslash separators and a trailing one.
std::string EngineDirectory(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\";
}

std::string HostPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

const std::string& ScratchDirectory() {
    static const std::string path = [] {
        // In memory where there is such a folder: repair flushes its files to the device.
        char pattern[64];
        std::snprintf(pattern, sizeof pattern, "%s/kestrio-table-fuzz-XXXXXX",
                      ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        if (::mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::string(pattern);
    }();
    // Gone when the run ends (a crash keeps it, beside the input that shows it).
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove_all(ScratchDirectory(), ignored);
                                      }) == 0;
    (void)removedAtExit;
    return path;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

template <typename Call>
void EngineErrorsAllowed(Call&& call) {
    try {
        call();
    } catch (const EVAROZIEngineError&) {
    } catch (const kestrio::dataset::EDatabaseError&) {
    }
}

void ReadCurrentRecord(TDataCursor& cursor) {
    const auto& fields = cursor.Fields();
    for (size_t number = 1; number <= fields.size(); ++number) {
        EngineErrorsAllowed([&] {
            if (fields[number - 1].IsBlob()) {
                cursor.BlobValue(static_cast<int>(number));
            } else {
                cursor.FieldValue(static_cast<int>(number));
            }
        });
    }
}

// Walks the active order forwards, reading each record, then backwards. A step that fails
// ends its walk: stepping on past a damaged page only raised the same error again, up to
// kMaxSteps times, and took a third of the fuzzer's time.
void WalkActiveOrder(TDataCursor& cursor) {
    EngineErrorsAllowed([&] { cursor.CursorRecordCount(); });
    EngineErrorsAllowed([&] {
        cursor.CursorFirst();
        for (int step = 0; step < kMaxSteps; ++step) {
            if (cursor.CursorNext() != 0) {
                break;
            }
            ReadCurrentRecord(cursor);
        }
    });
    EngineErrorsAllowed([&] {
        cursor.CursorLast();
        for (int step = 0; step < kMaxSteps; ++step) {
            if (cursor.CursorPrior() != 0) {
                break;
            }
            EngineErrorsAllowed([&] { cursor.CursorRecordNumber(); });
        }
    });
}

void OpenAndReadTable(const TFuzzTableInput& input) {
    TDataSession session;
    session.SetLockWaitTime(1);
    session.SetLockRetryCount(0);
    if (input.options & testing::kFuzzWithPassword) {
        session.AddTablePassword(testing::kFuzzTablePassword);
    }
    TDataDirectory* directory =
        session.OpenDataDirectory("fuzz", EngineDirectory(ScratchDirectory()));
    TDataCursor cursor(*directory, testing::kFuzzTableName);
    cursor.SetExclusive((input.options & testing::kFuzzExclusive) != 0);
    cursor.Open();
    std::vector<TCursorIndexInfo> indexes = cursor.IndexDefinitions();
    WalkActiveOrder(cursor);
    for (const TCursorIndexInfo& index : indexes) {
        EngineErrorsAllowed([&] {
            cursor.CursorSetIndexName(index.name);
            WalkActiveOrder(cursor);
        });
    }
}

std::vector<std::string> Passwords(const TFuzzTableInput& input) {
    if (input.options & testing::kFuzzWithPassword) {
        return {testing::kFuzzTablePassword};
    }
    return {};
}

// The commands' own refusals are values that do not fit and tables held elsewhere.
template <typename Call>
void CommandErrorsAllowed(Call&& call) {
    EngineErrorsAllowed([&] {
        try {
            call();
        } catch (const kestrio::tools::TValueError&) {
        } catch (const kestrio::tools::TRepairRefused&) {
        } catch (const kestrio::tools::TTableInUse&) {
        }
    });
}

// The engine's codes for damaged files (header, file, BLOB and index damage).
bool IsDamagedFileError(const EVAROZIEngineError& error) {
    return error.EngineCode >> 8 == VAROZI_HEADERCORRUPT >> 8;
}

void AppendOneRecord(const std::vector<std::string>& passwords, bool exclusive, std::ostream& out) {
    kestrio::tools::TAdminTable admin(ScratchDirectory(), testing::kFuzzTableName, passwords,
                                      exclusive);
    std::istringstream lines("{}\n");
    kestrio::tools::AppendRecords(admin.Table(), lines, out);
}

// Verify over the bytes: whether it found the table damaged (a problem or a refusal).
bool VerifyFindsDamage(const std::vector<std::string>& passwords) {
    bool damaged = true;
    CommandErrorsAllowed([&] {
        damaged =
            !kestrio::tools::VerifyTable(ScratchDirectory(), testing::kFuzzTableName, passwords)
                 .Clean();
    });
    return damaged;
}

void RunCommands(const TFuzzTableInput& input) {
    const std::string directory = ScratchDirectory();
    const std::vector<std::string> passwords = Passwords(input);
    const bool exclusive = (input.options & testing::kFuzzExclusive) != 0;
    const testing::TFuzzCommand command = testing::FuzzCommandOf(input.options);
    const bool all = command == testing::TFuzzCommand::All;
    std::ostringstream out;
    bool damaged = true;
    if (all || command == testing::TFuzzCommand::DumpAndVerify) {
        CommandErrorsAllowed([&] {
            kestrio::tools::TDumpOptions options;
            options.exclusive = exclusive;
            kestrio::tools::DumpTable(directory, testing::kFuzzTableName, passwords, out, options);
        });
        damaged = VerifyFindsDamage(passwords);
    }
    if (all || command == testing::TFuzzCommand::Append) {
        CommandErrorsAllowed([&] { AppendOneRecord(passwords, exclusive, out); });
    }
    if (!all && command != testing::TFuzzCommand::Repair) {
        return;
    }
    // Repair only where the bytes reach it: a table that verifies clean has nothing for it
    // to mend, and its rebuild of a sound table is the repair tests' business. (The append
    // between may not have changed that: an append on a damaged table is refused.)
    if (command == testing::TFuzzCommand::Repair) {
        damaged = VerifyFindsDamage(passwords);
    }
    if (!damaged) {
        return;
    }
    bool repairedClean = false;
    CommandErrorsAllowed([&] {
        kestrio::tools::TRepairResult result =
            kestrio::tools::RepairTable(directory, testing::kFuzzTableName, passwords);
        repairedClean = result.swapped && result.after.Clean();
    });
    if (repairedClean) {
        // Clean means every command works on the table (repair's own last step was verify
        // over the swapped-in files): an append may refuse its record (a duplicate key, a
        // value out of bounds), never the files.
        try {
            kestrio::tools::DumpTable(directory, testing::kFuzzTableName, passwords, out, {});
            try {
                AppendOneRecord(passwords, false, out);
            } catch (const kestrio::tools::TValueError&) {
            }
        } catch (const EVAROZIEngineError& error) {
            if (IsDamagedFileError(error)) {
                std::fprintf(stderr, "repair said clean, then: %s\n", error.what());
                std::abort();
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "repair said clean, then: %s\n", error.what());
            std::abort();
        }
    }
}

// Repair leaves backups and working files; each input starts from an empty directory.
void EmptyScratchDirectory() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDirectory(), ignored)) {
        std::filesystem::remove(entry.path(), ignored);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    TFuzzTableInput input = testing::UnpackFuzzTableInput(bytes, size);
    static const TTableFileNames names =
        TableFileNames(EngineDirectory(ScratchDirectory()), testing::kFuzzTableName);
    EmptyScratchDirectory();
    WriteFile(HostPath(names.data), input.data);
    WriteFile(HostPath(names.index), input.index);
    if (input.options & testing::kFuzzWithoutBlobFile) {
        ::unlink(HostPath(names.blob).c_str());
    } else {
        WriteFile(HostPath(names.blob), input.blob);
    }
    EngineErrorsAllowed([&] { OpenAndReadTable(input); });
    RunCommands(input);
    return 0;
}
