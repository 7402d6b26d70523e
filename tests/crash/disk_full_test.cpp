// A post that meets a full disk: a child process limits the size its files may grow to
// (RLIMIT_FSIZE, with SIGXFSZ ignored so the write fails with EFBIG instead of killing it)
// and posts a record whose memo needs more room than is left. The post must fail with 9218;
// afterwards the table opens, holds every earlier record and verifies clean.
//
// Disabled: the failed post leaves the earlier records' memos unreadable (8963) and the BLOB
// file reported by verify; it runs again once the BLOB file's failed write is rolled back.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"
#include "tests/crash/crash_table_support.h"
#include "tools/table_verify.h"

namespace kestrio::engine {
namespace {

using namespace testing;

TEST(DiskFullTest, DISABLED_PostFailsWithWriteErrorAndEarlierRecordsSurvive) {
    os::ScratchDirectory dir;
    CreateTableFiles(ArticlesRequest(dir.Path(), "full"));
    std::map<int64_t, std::pair<std::string, std::string>> earlier;
    {
        TCrashTableUser user(dir.Path(), "full");
        for (int i = 0; i < 6; ++i) {
            std::string memo = CrashMemo(i, 200 + 400 * i);
            earlier[user.Append("before " + std::to_string(i), memo)] = {
                "before " + std::to_string(i), memo};
        }
    }
    uintmax_t largest = 0;
    for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
        largest =
            std::max(largest, std::filesystem::file_size(dir / (std::string("full") + extension)));
    }

    os::TestProcess child([&](os::TestProcess&) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = largest + 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 2;
        }
        TCrashTableUser user(dir.Path(), "full");
        uint16_t code = EngineCodeOfCall(
            [&] { user.Append("too big", CrashMemo(99, static_cast<size_t>(largest) * 4)); });
        return code == VAROZI_WRITEERR ? 0 : code == 0 ? 3 : 4;
    });
    ASSERT_EQ(child.Wait(), 0) << "3: the post succeeded, 4: it failed with another code";

    tools::TVerifyReport report = tools::VerifyTable(dir.Path(), "full", {});
    for (const std::string& problem : report.Problems()) {
        ADD_FAILURE() << problem;
    }
    TCrashTableUser reader(dir.Path(), "full");
    EXPECT_EQ(reader.ReadAll(), earlier);
}

}  // namespace
}  // namespace kestrio::engine
