// Tests of the fault-injecting files: what they record, and the files a kill or a power
// loss after each prefix of the record leaves.
#include "engine/storage/fault_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/storage/file_handler.h"
#include "engine/storage/file_list.h"
#include "platform/os/file_system.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

// Runs a fixed script of engine writes on real files in a scratch directory, then checks the
// recorded events and the files that crashes rebuild from them. The fixture's tests call RunScript
// first and then only read the record or crash from it. The recorder is declared after the
// directory, so it is destroyed first, while the directory still exists. The last test uses its
// own recorder, because it checks what happens once one is gone.
class FaultFileTest : public ::testing::Test {
  protected:
    std::string EnginePath(const std::string& name) const { return dir.Path() + "\\" + name; }
    // A missing file also reads as "", so tests need Exists to tell it from an empty one.
    std::string Contents(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool Exists(const std::string& name) const { return os::FileExists(dir / name); }

    // On OLD (AAAA at the start): BB at 1, sync, CC at 4, cut at 5; then NEW is created
    // and gets x, never synced.
    void RunScript() {
        // Written and closed before Start, so "AAAA" belongs to the starting point and leaves no
        // event.
        std::ofstream(dir / "OLD", std::ios::binary) << "AAAA";
        recorder.Start({EnginePath("OLD"), EnginePath("NEW")});
        // Both handlers are local and gone when this returns, as Crash needs the files closed.
        TFileHandler old;
        old.Open(EnginePath("OLD"), false, false, false);
        old.WriteAt(1, "BB", 2);
        old.Flush();
        old.WriteAt(4, "CC", 2);
        // The empty write at 5 is recorded as a cut and turns "ABBACC" into "ABBAC".
        old.Seek(5, 0);
        old.Write(nullptr, 0);
        TFileHandler fresh;
        fresh.CreateFile(EnginePath("NEW"), false, false);
        fresh.WriteAt(0, "x", 1);
    }

    os::ScratchDirectory dir;
    TFaultRecorder recorder;
};

TEST_F(FaultFileTest, RecordsEveryWriteCutAndSyncInOrder) {
    RunScript();
    using K = TFaultEvent::Kind;
    const std::vector<TFaultEvent> events = recorder.Events();
    ASSERT_EQ(events.size(), 6u);
    const K kinds[] = {K::Write, K::Sync, K::Write, K::Cut, K::Create, K::Write};
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].kind, kinds[i]) << i;
    EXPECT_EQ(events[2].offset, 4);
    EXPECT_EQ(events[2].bytes, "CC");
    EXPECT_EQ(events[3].offset, 5);
    // Events 0 and 3 both belong to OLD, while event 5 is the write of x to NEW.
    EXPECT_EQ(events[0].path, events[3].path);
    EXPECT_NE(events[0].path, events[5].path);
    EXPECT_EQ(recorder.SyncCount(), 1u);
    EXPECT_EQ(Contents("OLD"), "ABBAC");
}

TEST_F(FaultFileTest, CrashRebuildsTheFilesAPrefixLeaves) {
    RunScript();
    // Each row is rebuilt from the starting point, so rows do not depend on their order. After all
    // 6 events a power loss leaves "ABBA" and no NEW: the only sync is event 1, which covers just
    // the BB write. A kill after 5 events leaves NEW created but still empty.
    struct Case {
        size_t events;
        TCrashKind kind;
        size_t torn;
        const char* old;
        const char* fresh;  // nullptr: absent
    } cases[] = {
        {0, TCrashKind::Kill, 0, "AAAA", nullptr},
        {0, TCrashKind::Kill, 1, "ABAA", nullptr},  // BB torn after its first byte
        {1, TCrashKind::Kill, 0, "ABBA", nullptr},
        {1, TCrashKind::PowerLoss, 0, "AAAA", nullptr},  // never synced
        {2, TCrashKind::PowerLoss, 0, "ABBA", nullptr},
        {3, TCrashKind::Kill, 0, "ABBACC", nullptr},
        {6, TCrashKind::Kill, 0, "ABBAC", "x"},
        {6, TCrashKind::PowerLoss, 0, "ABBA", nullptr},
        {5, TCrashKind::Kill, 0, "ABBAC", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.events << (c.kind == TCrashKind::Kill ? " kill" : " power") << " torn "
                     << c.torn);
        recorder.Crash(c.events, c.kind, c.torn);
        EXPECT_EQ(Contents("OLD"), c.old);
        EXPECT_EQ(Exists("NEW"), c.fresh != nullptr);
        if (c.fresh) {
            EXPECT_EQ(Contents("NEW"), c.fresh);
        }
    }
}

TEST(FaultRecorder, OnlyFilesMadeWhileItLivesAreFaultFiles) {
    // The directory lies outside the inner block so that the file is still there to be opened
    // again after the recorder is destroyed.
    os::ScratchDirectory dir;
    const std::string name = dir.Path() + "\\F";
    {
        TFaultRecorder recorder;
        // Declared after the recorder, so the handler goes first and the later Open starts without
        // it.
        TFileHandler handler;
        handler.CreateFile(name, false, false);
        EXPECT_NE(dynamic_cast<TFaultFile*>(handler.FileObject().get()), nullptr);
    }
    TFileHandler handler;
    handler.Open(name, false, false, false);
    EXPECT_EQ(dynamic_cast<TFaultFile*>(handler.FileObject().get()), nullptr);
}

}  // namespace
}  // namespace kestrio::engine
