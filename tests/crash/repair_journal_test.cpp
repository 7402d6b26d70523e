// Repair of a table whose journal holds a killed writer's committed unit that the files do not
// have yet: the repaired table has the unit's change, and the journal left beside the repaired
// files holds nothing that a later open would apply to them (its pages were written for the
// old files). The same with the journal switched off while repair runs.
#include <gtest/gtest.h>

#include "engine/storage/fault_file.h"
#include "engine/storage/table_journal.h"
#include "platform/os/scratch_directory.h"
#include "tests/crash/crash_table_support.h"
#include "tools/table_repair.h"
#include "tools/table_verify.h"

namespace kestrio::engine::testing {
namespace {

using TRecords = std::map<int64_t, std::pair<std::string, std::string>>;

class RepairJournalTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        SetTableJournalEnabled(true);
        CreateTableFiles(ArticlesRequest(dir_.Path(), "shared"));
        TCrashTableUser seed(dir_.Path(), "shared");
        seed.Append("first", CrashMemo(1, 3000));
        seed.Append("second", CrashMemo(2, 700));
    }
    void TearDown() override { SetTableJournalEnabled(false); }
    TRecords Read() { return TCrashTableUser(dir_.Path(), "shared").ReadAll(); }

    os::ScratchDirectory dir_;
};

TEST_P(RepairJournalTest, TheRepairedTableHasTheJournalsUnitAndTheJournalNothingToApply) {
    TFaultRecorder recorder;
    std::vector<std::string> files;
    for (const char* extension : {".DAT", ".IDX", ".BLB", ".JNL"}) {
        files.push_back(dir_ / (std::string("shared") + extension));
    }
    recorder.Start(files);
    {
        TCrashTableUser user(dir_.Path(), "shared");
        user.Append("third", CrashMemo(3, 1500));
    }
    recorder.Stop();
    const TRecords after = Read();
    ASSERT_EQ(after.size(), 3u);
    // Killed right after the unit reached the journal: nothing of it is in place yet.
    const std::vector<TFaultEvent> events = recorder.Events();
    size_t committed = 0;
    while (committed < events.size() && !(events[committed].kind == TFaultEvent::Kind::Write &&
                                          events[committed].path.ends_with(".JNL") &&
                                          events[committed].offset >= TTableJournal::kHeaderSize)) {
        ++committed;
    }
    ASSERT_LT(committed, events.size());
    recorder.Crash(committed + 1, TCrashKind::Kill);

    SetTableJournalEnabled(GetParam());
    const tools::TRepairResult repaired = tools::RepairTable(dir_.Path(), "shared", {});
    SetTableJournalEnabled(true);
    EXPECT_TRUE(repaired.swapped);
    EXPECT_TRUE(repaired.after.Clean())
        << (repaired.after.Problems().empty() ? "" : repaired.after.Problems().front());
    EXPECT_EQ(Read(), after);
    EXPECT_EQ(tools::VerifyTable(dir_.Path(), "shared", {}).Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Journal, RepairJournalTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

}  // namespace
}  // namespace kestrio::engine::testing
