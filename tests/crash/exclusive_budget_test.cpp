// An exclusive table under a small memory budget: a child process appends, changes and deletes
// records with memos, far more than the budget holds, and dies without closing the table. What
// the budget made it write out on the way must be a readable table: it verifies clean, and every
// record that comes back carries a title and memo it really had at some point.
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"
#include "tests/crash/crash_table_support.h"
#include "tools/table_verify.h"

namespace kestrio::engine {
namespace {

using namespace testing;

constexpr int kRows = 600;
constexpr size_t kBudget = 96 * 1024;

std::string TitleOf(int64_t id, int version) {
    return "row " + std::to_string(id) + " v" + std::to_string(version);
}

TEST(ExclusiveBudgetTest, AWriterKilledAfterItsBufferedChangesWentOutLeavesAReadableTable) {
    os::ScratchDirectory dir;
    CreateTableFiles(ArticlesRequest(dir.Path(), "budget"));
    // Every version a record had: (title, memo) by id. Row i is appended, every 5th changed
    // once, every 7th deleted afterwards.
    std::map<int64_t, std::set<std::pair<std::string, std::string>>> versions;
    std::set<int64_t> deleted;
    for (int64_t id = 1; id <= kRows; ++id) {
        versions[id].insert({TitleOf(id, 0), CrashMemo(id, 300 + id % 900)});
        if (id % 5 == 0) {
            versions[id].insert({TitleOf(id, 1), CrashMemo(1000 + id, 200 + id % 700)});
        }
        if (id % 7 == 0) {
            deleted.insert(id);
        }
    }

    os::TestProcess child([&](os::TestProcess&) {
        TCrashTableUser user(dir.Path(), "budget");
        user.session->SetTableBufferBytes(kBudget);
        user.cursor->Close();
        user.cursor->SetExclusive(true);
        user.cursor->Open();
        for (int64_t id = 1; id <= kRows; ++id) {
            if (user.Append(TitleOf(id, 0), CrashMemo(id, 300 + id % 900)) != id) {
                ::_exit(3);
            }
        }
        for (int64_t id = 5; id <= kRows; id += 5) {
            if (!user.Find(id)) {
                ::_exit(4);
            }
            user.Modify(TitleOf(id, 1), CrashMemo(1000 + id, 200 + id % 700));
        }
        for (int64_t id : deleted) {
            if (!user.Find(id)) {
                ::_exit(5);
            }
            user.writer->CursorDeleteRecord();
        }
        // Killed: no close, no destructor writes what is still buffered.
        ::_exit(0);
        return 1;
    });
    ASSERT_EQ(child.Wait(), 0);

    tools::TVerifyReport report = tools::VerifyTable(dir.Path(), "budget", {});
    for (const std::string& problem : report.Problems()) {
        ADD_FAILURE() << problem;
    }
    TCrashTableUser reader(dir.Path(), "budget");
    std::map<int64_t, std::pair<std::string, std::string>> stored = reader.ReadAll();
    // The budget is a small part of what the child wrote: most of it must be on the files.
    EXPECT_GT(stored.size(), static_cast<size_t>(kRows / 2));
    for (const auto& [id, values] : stored) {
        ASSERT_TRUE(versions.count(id)) << id;
        EXPECT_TRUE(versions[id].count(values)) << "record " << id << " reads " << values.first;
    }
}

}  // namespace
}  // namespace kestrio::engine
