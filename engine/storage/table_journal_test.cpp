// Tests of the table journal through the fault-injecting files: after a kill or a power loss
// at every point of an operation's writes, the files read as before or after it, and after
// it whenever the operation had returned (durably, for a power loss).
#include "engine/storage/table_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/storage/fault_file.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class TableJournalTest : public ::testing::Test {
  protected:
    struct TState {
        std::string data, index;
        bool operator==(const TState&) const = default;
    };
    friend std::ostream& operator<<(std::ostream& out, const TState& s) {
        return out << "{" << s.data << " | " << s.index << "}";
    }

    std::string EnginePath(const std::string& name) const { return dir.Path() + "\\" + name; }
    std::string Contents(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    TState State() const { return {Contents("T.DAT"), Contents("T.IDX")}; }

    // The table's files and journal open, as a process that opens the table has them.
    struct TOpen {
        TFileHandler data, index;
        TTableJournal journal;
        TOpen(const TableJournalTest& test)
            : journal(test.EnginePath("T.JNL"), {&data, &index, nullptr}) {
            data.Open(test.EnginePath("T.DAT"), false, false, false);
            index.Open(test.EnginePath("T.IDX"), false, false, false);
            journal.Open();
        }
    };

    void TearDown() override { SetSystemBootIdentity(boot_); }
    void SetUp() override {
        boot_ = SystemBootIdentity();
        std::ofstream(dir / "T.DAT", std::ios::binary) << "data-0123456789";
        std::ofstream(dir / "T.IDX", std::ios::binary) << "index-abcdefgh";
    }
    void StartRecording() {
        recorder.Start({EnginePath("T.DAT"), EnginePath("T.IDX"), EnginePath("T.JNL")});
    }
    std::vector<std::string> Paths() const { return {"T.DAT", "T.IDX", "T.JNL"}; }

    // An operation that overwrites, extends and cuts.
    static TJournalUnit FirstUnit() {
        return {{0, false, 5, Bytes("ABCD")},
                {0, false, 13, Bytes("xyz-extended")},
                {1, true, 6, {}},
                {1, false, 6, Bytes("keys")}};
    }
    static constexpr const char* kAfterFirstData = "data-ABCD4567xyz-extended";
    static constexpr const char* kAfterFirstIndex = "index-keys";
    static TJournalUnit SecondUnit() { return {{1, false, 0, Bytes("INDEX")}}; }

    // The index of the event that completes the journal's append of a unit (the n-th write
    // of T.JNL of that size or more, counted after the header).
    size_t JournalAppendEvent(size_t nth) const {
        const std::vector<TFaultEvent> events = recorder.Events();
        size_t seen = 0;
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].kind == TFaultEvent::Kind::Write && events[i].path.ends_with("T.JNL") &&
                events[i].offset >= TTableJournal::kHeaderSize && events[i].bytes.size() > 16 &&
                seen++ == nth)
                return i;
        ADD_FAILURE() << "no journal append " << nth;
        return events.size();
    }

    os::ScratchDirectory dir;
    TFaultRecorder recorder;
    std::string boot_;
};

TEST_F(TableJournalTest, CommitAppliesInPlaceAndLeavesNothingToRecover) {
    {
        TOpen open(*this);
        open.journal.Commit(FirstUnit(), false);
        EXPECT_EQ(State(), (TState{kAfterFirstData, kAfterFirstIndex}));
    }
    TOpen again(*this);
    EXPECT_FALSE(again.journal.NeedsRecovery());
    EXPECT_EQ(again.journal.Recover(), 0u);
    // Replaying everything again in order ends in the same files.
    EXPECT_EQ(again.journal.Recover(true), 1u);
    EXPECT_EQ(State(), (TState{kAfterFirstData, kAfterFirstIndex}));
}

TEST_F(TableJournalTest, AKillAnywhereLeavesTheStateBeforeOrAfter) {
    {
        TOpen open(*this);  // the journal exists before the operation
    }
    StartRecording();
    {
        TOpen open(*this);
        open.journal.Commit(FirstUnit(), false);
    }
    recorder.Stop();
    const TState before{"data-0123456789", "index-abcdefgh"};
    const TState after{kAfterFirstData, kAfterFirstIndex};
    const size_t appended = JournalAppendEvent(0);
    const size_t events = recorder.EventCount();
    for (size_t prefix = 0; prefix <= events; ++prefix) {
        // Every write is longer than the largest tear.
        for (size_t torn : {size_t{0}, size_t{1}, size_t{3}}) {
            SCOPED_TRACE(testing::Message() << "prefix " << prefix << " torn " << torn);
            recorder.Crash(prefix, TCrashKind::Kill, torn);
            TOpen open(*this);
            // Until the applied mark moves (the last event), the unit counts as not applied.
            EXPECT_EQ(open.journal.NeedsRecovery(), prefix > appended && prefix < events);
            open.journal.Recover();
            EXPECT_EQ(State(), prefix > appended ? after : before);
            // The recovered journal takes the next unit.
            open.journal.Commit(SecondUnit(), false);
            EXPECT_EQ(Contents("T.IDX").substr(0, 5), "INDEX");
        }
    }
}

TEST_F(TableJournalTest, EveryDurableCommitSurvivesAPowerLossWithOneSync) {
    { TOpen open(*this); }
    StartRecording();
    {
        // The second commit's sync makes the first one's applied mark durable, though the
        // first one's writes in place were never synced; the checkpoint syncs them.
        TOpen open(*this);
        open.journal.Commit(FirstUnit(), true);
        EXPECT_EQ(recorder.SyncCount(), 1u);
        open.journal.Commit(SecondUnit(), true);
        open.journal.Checkpoint();
        open.journal.Commit({{0, false, 0, Bytes("DATA")}}, true);
    }
    recorder.Stop();
    const TState states[] = {{"data-0123456789", "index-abcdefgh"},
                             {kAfterFirstData, kAfterFirstIndex},
                             {kAfterFirstData, "INDEX-keys"},
                             {"DATA-ABCD4567xyz-extended", "INDEX-keys"}};
    const std::vector<TFaultEvent> events = recorder.Events();
    // The point each commit returned: the sync of the journal right after its append.
    size_t returned[3];
    for (size_t nth = 0; nth < 3; ++nth) {
        const size_t at = JournalAppendEvent(nth) + 1;
        EXPECT_EQ(events[at].kind, TFaultEvent::Kind::Sync);
        returned[nth] = at + 1;
    }
    for (size_t prefix = 0; prefix <= events.size(); ++prefix) {
        SCOPED_TRACE(testing::Message() << "prefix " << prefix);
        recorder.Crash(prefix, TCrashKind::PowerLoss);
        SetSystemBootIdentity("after power loss " + std::to_string(prefix));
        TOpen open(*this);
        open.journal.Recover();
        const size_t committed = static_cast<size_t>(std::count_if(
            std::begin(returned), std::end(returned), [&](size_t r) { return prefix >= r; }));
        // The last returned commit is there; the one in progress may be.
        const TState state = State();
        const bool allowed =
            state == states[committed] || (committed < 3 && state == states[committed + 1]);
        EXPECT_TRUE(allowed) << state << " with " << committed << " returned";
    }
}

TEST_F(TableJournalTest, AMarkFromAnEarlierBootCountsForNothing) {
    TOpen open(*this);
    open.journal.Commit(FirstUnit(), false);
    EXPECT_FALSE(open.journal.NeedsRecovery());
    SetSystemBootIdentity("the next boot");
    EXPECT_TRUE(open.journal.NeedsRecovery());
    EXPECT_EQ(open.journal.Recover(), 1u);
    EXPECT_FALSE(open.journal.NeedsRecovery());
}

TEST_F(TableJournalTest, ACheckpointEmptiesTheJournalForGood) {
    TOpen open(*this);
    open.journal.Commit(FirstUnit(), false);
    EXPECT_GT(open.journal.Size(), TTableJournal::kHeaderSize);
    open.journal.Checkpoint();
    EXPECT_EQ(open.journal.Size(), TTableJournal::kHeaderSize);
    // Units of the old epoch written back over the emptied journal never count again.
    StartRecording();
    open.journal.Commit(SecondUnit(), false);
    const TFaultEvent append = recorder.Events()[JournalAppendEvent(0)];
    open.journal.Checkpoint();
    std::fstream(dir / "T.JNL", std::ios::in | std::ios::out | std::ios::binary | std::ios::ate)
        .write(append.bytes.data(), static_cast<std::streamsize>(append.bytes.size()));
    std::ofstream(dir / "T.IDX", std::ios::binary) << "untouched";
    EXPECT_FALSE(open.journal.NeedsRecovery());
    EXPECT_EQ(open.journal.Recover(true), 0u);
    EXPECT_EQ(Contents("T.IDX"), "untouched");
}

TEST(JournalFileName, ReplacesTheDataExtension) {
    EXPECT_EQ(JournalFileName("dir\\T.DAT"), "dir\\T.JNL");
    EXPECT_EQ(JournalFileName("a.b\\T"), "a.b\\T.JNL");
}

}  // namespace
}  // namespace kestrio::engine
