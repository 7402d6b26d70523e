// A shared table's post, edit and delete through the journal, crashed after every write they
// make: the table reopens as it was before the operation or as it is after it, and verify
// finds nothing. With ForceBufferFlush an operation that returned survives a power loss and
// makes at most two syncs.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/storage/fault_file.h"
#include "engine/storage/table_journal.h"
#include "platform/os/scratch_directory.h"
#include "tests/crash/crash_table_support.h"
#include "tools/table_verify.h"

namespace kestrio::engine::testing {
namespace {

using TRecords = std::map<int64_t, std::pair<std::string, std::string>>;

// One change to try under crashes, run on a table user that Record has already opened. A failed
// ASSERT inside run leaves only that function, and Record carries on after it.
struct TOperation {
    const char* name;
    std::function<void(TCrashTableUser&)> run;
};

class JournalReplayTest : public ::testing::TestWithParam<TOperation> {
  protected:
    void SetUp() override {
        SetTableJournalEnabled(true);
        // Kept so that TearDown can put it back, since the power-loss test replaces the boot
        // identity for the whole process.
        boot_ = SystemBootIdentity();
        CreateTableFiles(ArticlesRequest(dir_.Path(), "shared"));
        // This user closes when SetUp returns, so its writes are finished before a test starts
        // recording. The operations below rely on its records having the numbers 1, 2 and 3.
        TCrashTableUser seed(dir_.Path(), "shared");
        seed.Append("first", CrashMemo(1, 3000));
        seed.Append("second", CrashMemo(2, 700));
        seed.Append("third", "");
    }
    void TearDown() override {
        SetTableJournalEnabled(false);
        SetSystemBootIdentity(boot_);
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const char* ext : {".DAT", ".IDX", ".BLB", ".JNL"})
            files.push_back(dir_ / (std::string("shared") + ext));
        return files;
    }
    // Each call opens the table afresh and closes it again. After a crash it is this open that
    // must bring the files to a whole state, so the tests call it before Problems.
    TRecords Read() { return TCrashTableUser(dir_.Path(), "shared").ReadAll(); }
    std::vector<std::string> Problems() {
        return tools::VerifyTable(dir_.Path(), "shared", {}).Problems();
    }

    // Runs the operation while recording; returns the record's length at its return.
    size_t Record(bool durable) {
        // Recording starts before the table is opened, so the crash points also cover the writes
        // of the open itself.
        recorder_.Start(Files());
        {
            TCrashTableUser user(dir_.Path(), "shared", {}, durable);
            const size_t opened = recorder_.EventCount();
            // Taken after the open, so that the limit below counts only the syncs of the
            // operation.
            const size_t syncs = recorder_.SyncCount();
            GetParam().run(user);
            // Read while the user is still open: events the close adds come after this mark, and
            // from the mark onward the change must be there.
            returned_ = recorder_.EventCount();
            if (durable) {
                EXPECT_LE(recorder_.SyncCount() - syncs, 2u);
            }
            // Guards against an operation that wrote nothing, which would leave the crash points
            // without a change to test.
            EXPECT_GT(returned_, opened);
        }
        recorder_.Stop();
        return returned_;
    }

    os::ScratchDirectory dir_;
    TFaultRecorder recorder_;
    std::string boot_;
    size_t returned_ = 0;
};

TEST_P(JournalReplayTest, AKillAfterAnyWriteLeavesTheTableBeforeOrAfter) {
    const TRecords before = Read();
    Record(false);
    const TRecords after = Read();
    // If both states were equal, the before-or-after check in the loop would prove nothing.
    ASSERT_NE(before, after);
    const size_t events = recorder_.EventCount();
    // The upper bound is included, so 10 events give 11 prefixes, from nothing written to
    // everything written, and each is tried with both torn values.
    for (size_t prefix = 0; prefix <= events; ++prefix) {
        for (size_t torn : {size_t{0}, size_t{100}}) {
            SCOPED_TRACE(::testing::Message()
                         << "prefix " << prefix << " of " << events << " torn " << torn);
            // Crash sets the files up anew from the recording, so what the previous pass's Read
            // changed in them does not carry over.
            recorder_.Crash(prefix, TCrashKind::Kill, torn);
            const TRecords state = Read();
            EXPECT_TRUE(state == before || state == after);
            if (prefix >= returned_) {
                EXPECT_EQ(state, after);
            }
            // Comparing with an empty list, rather than testing for emptiness, makes a failure
            // print the problems themselves.
            EXPECT_EQ(Problems(), std::vector<std::string>{});
        }
    }
}

TEST_P(JournalReplayTest, AReturnedDurableChangeSurvivesAPowerLoss) {
    const TRecords before = Read();
    Record(true);
    const TRecords after = Read();
    const size_t events = recorder_.EventCount();
    for (size_t prefix = 0; prefix <= events; ++prefix) {
        SCOPED_TRACE(::testing::Message() << "prefix " << prefix << " of " << events);
        recorder_.Crash(prefix, TCrashKind::PowerLoss);
        // A different identity for each prefix makes the next open see a restarted system. It must
        // be set before Read, which does that open.
        SetSystemBootIdentity("restart " + std::to_string(prefix));
        const TRecords state = Read();
        if (prefix >= returned_) {
            EXPECT_EQ(state, after);
        } else {
            EXPECT_TRUE(state == before || state == after);
        }
        EXPECT_EQ(Problems(), std::vector<std::string>{});
    }
}

// An exclusive open takes in what a killed shared writer left, then empties the journal, as
// the files change without it while the table is held alone.
TEST_P(JournalReplayTest, AnExclusiveOpenAppliesAndEmptiesTheJournal) {
    Record(false);
    const TRecords after = Read();
    // Killed right after the journal's append: nothing is in place yet.
    const std::vector<TFaultEvent> events = recorder_.Events();
    size_t appended = 0;
    // Looks for the first journal write at or beyond the header's size; writes to the header
    // itself, at lower offsets, are passed over.
    while (appended < events.size() && !(events[appended].kind == TFaultEvent::Kind::Write &&
                                         events[appended].path.ends_with(".JNL") &&
                                         events[appended].offset >= TTableJournal::kHeaderSize))
        ++appended;
    ASSERT_LT(appended, events.size());
    // The index becomes a count: if the append is event 7, a prefix of 8 keeps events 0 to 7, the
    // append being the last.
    recorder_.Crash(appended + 1, TCrashKind::Kill);
    {
        auto session = std::make_unique<TDataSession>();
        TDataDirectory* dir = session->OpenDataDirectory("db", EnginePath(dir_.Path()));
        TDataCursor cursor(*dir, "shared");
        // Exclusive mode is chosen before Open. The session is declared before the cursor and so
        // outlives it, as the cursor works on a directory obtained from that session.
        cursor.SetExclusive(true);
        cursor.Open();
    }
    std::ifstream journal(dir_ / "shared.JNL", std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so tellg gives the file size. A missing journal gives -1
    // and fails too: the file must remain, holding its header alone.
    EXPECT_EQ(static_cast<int64_t>(journal.tellg()), TTableJournal::kHeaderSize);
    // The journal is down to its header by now, so the change can only come from the table files.
    EXPECT_EQ(Read(), after);
    EXPECT_EQ(Problems(), std::vector<std::string>{});
}

// Post adds a record, Edit grows the memo of record 1 from 3000 to 5000 bytes, and Delete removes
// record 2 with its 700-byte memo.
INSTANTIATE_TEST_SUITE_P(
    Operations, JournalReplayTest,
    ::testing::Values(
        TOperation{"Post", [](TCrashTableUser& u) { u.Append("fourth", CrashMemo(4, 2000)); }},
        TOperation{"Edit",
                   [](TCrashTableUser& u) {
                       ASSERT_TRUE(u.Find(1));
                       u.Modify("first, edited", CrashMemo(5, 5000));
                   }},
        TOperation{"Delete",
                   [](TCrashTableUser& u) {
                       ASSERT_TRUE(u.Find(2));
                       u.writer->CursorDeleteRecord();
                   }}),
    [](const ::testing::TestParamInfo<TOperation>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrio::engine::testing
