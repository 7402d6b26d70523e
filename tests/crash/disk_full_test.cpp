// A post that meets a full disk: a child process limits the size its files may grow to
// (RLIMIT_FSIZE, with SIGXFSZ ignored so the write fails with EFBIG instead of killing it)
// and posts a record that needs more room than is left, in the BLOB file or, after the record
// slot and the data-file header were written, in the index file. The post must fail with
// 9218 and leave the files exactly as they were; given room again, the same record posts
// whole, and the table then verifies clean with every earlier record and the new one.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/storage/index_file.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"
#include "tests/crash/crash_table_support.h"
#include "tools/table_verify.h"

namespace kestrio::engine {
namespace {

using namespace testing;

// Where the post meets the limit: the BLOB file, its first write; or the index file, after
// the record slot and the data-file header were already written and must be taken back.
struct TFullDiskCase {
    const char* name;
    bool failInIndex;
};

class DiskFullTest : public ::testing::TestWithParam<TFullDiskCase> {};

TEST_P(DiskFullTest, PostFailsWithWriteErrorAndLeavesTheTableAsItWas) {
    os::ScratchDirectory dir;
    CreateTableFiles(ArticlesRequest(dir.Path(), "full"));
    std::map<int64_t, std::pair<std::string, std::string>> earlier;
    uint16_t recordSize = 0;
    {
        TCrashTableUser user(dir.Path(), "full");
        for (int i = 0; i < 6; ++i) {
            std::string memo = CrashMemo(i, 200 + 400 * i);
            earlier[user.Append("before " + std::to_string(i), memo)] = {
                "before " + std::to_string(i), memo};
        }
        recordSize = user.cursor->Data().Header().RecordSize();
    }
    auto sizeOf = [&](const char* extension) {
        return std::filesystem::file_size(dir / (std::string("full") + extension));
    };
    const uintmax_t largest = std::max({sizeOf(".DAT"), sizeOf(".IDX"), sizeOf(".BLB")});
    uintmax_t limit = largest + 1024;
    std::string memo = CrashMemo(99, static_cast<size_t>(largest) * 4);
    if (GetParam().failInIndex) {
        // Room for the new slot at the end of the .DAT and nothing beyond: the index pages,
        // which lie above it, are refused once the slot and the header are on the file.
        limit = sizeOf(".DAT") + recordSize;
        ASSERT_LE(limit, kIndexHeaderSize) << "the index pages must lie beyond the limit";
        memo.clear();
    }

    auto fileBytes = [&] {
        std::vector<std::vector<uint8_t>> files;
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            files.push_back(ReadFileBytes(dir / (std::string("full") + extension)));
        }
        return files;
    };
    const std::vector<std::vector<uint8_t>> before = fileBytes();

    os::TestProcess child([&](os::TestProcess&) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit fileSize{};
        fileSize.rlim_cur = limit;
        fileSize.rlim_max = RLIM_INFINITY;
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
            return 2;
        }
        TCrashTableUser user(dir.Path(), "full");
        uint16_t code = EngineCodeOfCall([&] { user.Append("too big", memo); });
        if (code != VAROZI_WRITEERR) {
            return code == 0 ? 3 : 4;
        }
        if (fileBytes() != before) {
            return 5;
        }
        // Room again: the failed post's record, memo and all, is still the caller's to post,
        // and none of its cached changes may come back with it.
        fileSize.rlim_cur = RLIM_INFINITY;
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
            return 2;
        }
        if (EngineCodeOfCall([&] { user.writer->CursorAppendRecord(user.buffer.data()); }) != 0) {
            return 6;
        }
        return 0;
    });
    ASSERT_EQ(child.Wait(), 0) << "3: the post succeeded, 4: it failed with another code, 5: "
                                  "the files changed, 6: posting it again failed";

    tools::TVerifyReport report = tools::VerifyTable(dir.Path(), "full", {});
    for (const std::string& problem : report.Problems()) {
        ADD_FAILURE() << problem;
    }
    TCrashTableUser reader(dir.Path(), "full");
    std::map<int64_t, std::pair<std::string, std::string>> stored = reader.ReadAll();
    ASSERT_EQ(stored.size(), earlier.size() + 1);
    EXPECT_EQ(stored.rbegin()->second, std::make_pair(std::string("too big"), memo));
    stored.erase(std::prev(stored.end()));
    EXPECT_EQ(stored, earlier);
}

INSTANTIATE_TEST_SUITE_P(Limits, DiskFullTest,
                         ::testing::Values(TFullDiskCase{"InTheBlobFile", false},
                                           TFullDiskCase{"InTheIndexFile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrio::engine
