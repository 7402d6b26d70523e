// libFuzzer target over damaged table files: each input is unpacked into a .DAT, an .IDX and
// a .BLB (see tests/crash/table_fuzz_input.h), written into a scratch directory and opened
// through a session and a cursor as the program would open it. Every index is then walked
// both ways and every field and BLOB of every record it reaches is read. Whatever the bytes,
// the engine may only refuse with its own errors; anything else (another exception, a crash,
// a sanitizer report, a walk that never ends) is a finding.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/table_files.h"
#include "platform/dataset/database_error.h"
#include "tests/crash/table_fuzz_input.h"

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
        char pattern[] = "/tmp/kestrio-table-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::string(pattern);
    }();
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

// Walks the active order forwards, reading each record, then backwards.
void WalkActiveOrder(TDataCursor& cursor) {
    EngineErrorsAllowed([&] { cursor.CursorRecordCount(); });
    EngineErrorsAllowed([&] {
        cursor.CursorFirst();
        for (int step = 0; step < kMaxSteps; ++step) {
            int code = 0;
            EngineErrorsAllowed([&] { code = cursor.CursorNext(); });
            if (code != 0) {
                break;
            }
            ReadCurrentRecord(cursor);
        }
    });
    EngineErrorsAllowed([&] {
        cursor.CursorLast();
        for (int step = 0; step < kMaxSteps; ++step) {
            int code = 0;
            EngineErrorsAllowed([&] { code = cursor.CursorPrior(); });
            if (code != 0) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    TFuzzTableInput input = testing::UnpackFuzzTableInput(bytes, size);
    static const TTableFileNames names =
        TableFileNames(EngineDirectory(ScratchDirectory()), testing::kFuzzTableName);
    WriteFile(HostPath(names.data), input.data);
    WriteFile(HostPath(names.index), input.index);
    if (input.options & testing::kFuzzWithoutBlobFile) {
        ::unlink(HostPath(names.blob).c_str());
    } else {
        WriteFile(HostPath(names.blob), input.blob);
    }
    EngineErrorsAllowed([&] { OpenAndReadTable(input); });
    return 0;
}
