// Record changes between real processes on one shared table: the pessimistic edit lock seen
// from another process, the optimistic protocol's refused second post, and a stress run of
// several processes appending, editing and deleting records with BLOBs at once, after which
// the table's trees are sound, every auto-increment value was given out once and every
// process finds its own last writes.
//
// Children open the table only after the fork (OFD locks would be shared otherwise) and report
// a failed step by their exit code; an exception's message goes to a file in the scratch
// directory so the parent can show it.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/record_test_support.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_tree.h"
#include "engine/table_locks.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"
#include "tools/table_verify.h"

namespace kestrio::engine {
namespace {

using testing::Bytes;
using testing::EngineCodeOfCall;
using testing::Text;
using testing::TTableUser;

constexpr int kContent = 4;

class RecordModifyProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        CreateTableFiles(testing::ArticlesRequest(dir_.Path(), "shared"));
    }

    // Runs a child's body, keeping the message of an exception for the parent.
    std::function<int(os::TestProcess&)> Child(const std::string& name,
                                               std::function<int(os::TestProcess&)> body) {
        std::string path = dir_ / ("error-" + name + ".txt");
        return [path, body](os::TestProcess& process) {
            try {
                return body(process);
            } catch (const std::exception& error) {
                std::ofstream(path) << error.what();
                return 99;
            }
        };
    }
    std::string ChildError(const std::string& name) const {
        std::ifstream in(dir_ / ("error-" + name + ".txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    os::ScratchDirectory dir_;
};

TEST_F(RecordModifyProcessTest, PessimisticEditLockIsSeenByAnotherProcess) {
    {
        TTableUser user(dir_.Path(), "shared");
        for (int i = 1; i <= 6; ++i) {
            user.Append({{"Title", "r" + std::to_string(i)}});
        }
    }
    os::TestProcess child(Child("b", [&](os::TestProcess& process) {
        process.Await();  // the parent edits record 5
        TTableUser user(dir_.Path(), "shared");
        if (!user.Find(5)) {
            return 1;
        }
        if (EngineCodeOfCall([&] { user.writer->CursorEdit(user.buffer.data()); }) !=
            VAROZI_RECLOCKFAILED) {
            return 2;
        }
        // The retry count of the session (2) plus the first attempt.
        if (user.Locks().LastRecordLockAttempts() != 3) {
            return 3;
        }
        if (!user.Find(6)) {
            return 4;
        }
        user.Modify({{"Title", std::string("six")}});
        process.Signal();
        process.Await();  // the parent posted record 5
        if (!user.Find(5)) {
            return 5;
        }
        // The cursor still shows the old record from its buffers; the edit's lock brings the
        // change to light (8708) and the cursor onto the new record, which a second edit takes.
        if (Text(user.cursor->FieldValue("Title")) != "r5") {
            return 7;
        }
        if (EngineCodeOfCall([&] { user.writer->CursorEdit(user.buffer.data()); }) !=
            VAROZI_KEYORRECDELETED) {
            return 8;
        }
        user.writer->CursorEdit(user.buffer.data());
        if (Text(user.writer->CursorGetField(2, user.buffer.data())) != "five") {
            return 6;
        }
        user.writer->CursorCancelEdit(user.buffer.data());
        return 0;
    }));
    TTableUser user(dir_.Path(), "shared");
    ASSERT_TRUE(user.Find(5));
    user.writer->CursorEdit(user.buffer.data());
    child.Signal();
    ASSERT_TRUE(child.Await());
    user.Assign({{"Title", std::string("five")}});
    user.writer->CursorModifyRecord(user.buffer.data());
    child.Signal();
    EXPECT_EQ(child.Wait(), 0) << ChildError("b");
    ASSERT_TRUE(user.Find(6));
    EXPECT_EQ(Text(user.cursor->FieldValue("Title")), "six");
}

TEST_F(RecordModifyProcessTest, OptimisticSecondPostFailsInTheOtherProcess) {
    {
        TTableUser user(dir_.Path(), "shared");
        user.Append({{"Title", std::string("a")}, {"Content", Bytes("memo")}});
    }
    os::TestProcess child(Child("b", [&](os::TestProcess& process) {
        TTableUser user(dir_.Path(), "shared", false, lpOptimistic);
        if (!user.Find(1)) {
            return 1;
        }
        user.writer->CursorEdit(user.buffer.data());
        process.Signal();
        process.Await();  // the parent has posted its edit
        user.Assign({{"Title", std::string("child")}});
        if (EngineCodeOfCall([&] { user.writer->CursorModifyRecord(user.buffer.data()); }) !=
            VAROZI_KEYORRECDELETED) {
            return 2;
        }
        user.writer->CursorCancelEdit(user.buffer.data());
        return 0;
    }));
    TTableUser user(dir_.Path(), "shared", false, lpOptimistic);
    ASSERT_TRUE(user.Find(1));
    user.writer->CursorEdit(user.buffer.data());
    ASSERT_TRUE(child.Await());
    user.Assign({{"Title", std::string("parent")}, {"Content", Bytes("new memo")}});
    user.writer->CursorModifyRecord(user.buffer.data());
    child.Signal();
    EXPECT_EQ(child.Wait(), 0) << ChildError("b");
    TTableUser reader(dir_.Path(), "shared");
    ASSERT_TRUE(reader.Find(1));
    EXPECT_EQ(Text(reader.cursor->FieldValue("Title")), "parent");
    EXPECT_EQ(reader.cursor->BlobValue(kContent), Bytes("new memo"));
}

// What one stress process left: its live records (id -> title and memo), and every id it was
// given.
struct TStressResult {
    std::map<int64_t, std::pair<std::string, std::string>> live;
    std::vector<int64_t> issued;
};

std::string MemoOf(int process, int operation, std::mt19937& random) {
    // Some memos are empty, the others span one to several BLOB blocks.
    size_t length = random() % 5 == 0 ? 0 : 100 + random() % 4000;
    std::string memo(length, static_cast<char>('a' + process));
    if (length > 0) {
        std::string tag = std::to_string(operation);
        memo.replace(0, std::min(tag.size(), length), tag.substr(0, length));
    }
    return memo;
}

int RunStressProcess(const std::string& directory, int process, int operations,
                     const std::string& resultPath) {
    TTableUser user(directory, "shared");
    user.session->SetLockRetryCount(15);
    std::mt19937 random(static_cast<uint32_t>(process * 7919 + 1));
    TStressResult result;
    auto pick = [&] {
        auto it = result.live.begin();
        std::advance(it, static_cast<long>(random() % result.live.size()));
        return it->first;
    };
    // Find runs on the cursor's buffers; the read lock makes them this moment's (as strict
    // change detection does).
    auto findUnderReadLock = [&](int64_t id) {
        TReadLockGuard read(user.Locks());
        if (read.Changed()) {
            user.cursor->CursorRefresh();
        }
        return user.Find(id);
    };
    for (int op = 0; op < operations; ++op) {
        const int kind = static_cast<int>(random() % 10);
        const std::string title = "p" + std::to_string(process) + "-" + std::to_string(op);
        if (result.live.size() < 3 || kind < 5) {
            std::string memo = MemoOf(process, op, random);
            int64_t id = user.Append({{"Title", title}, {"Content", Bytes(memo)}});
            result.live[id] = {title, memo};
            result.issued.push_back(id);
        } else if (kind < 8) {
            int64_t id = pick();
            if (!findUnderReadLock(id)) {
                return 10;
            }
            user.writer->CursorEdit(user.buffer.data());
            std::string memo = MemoOf(process, op, random);
            user.Assign({{"Title", title}, {"Content", Bytes(memo)}});
            user.writer->CursorModifyRecord(user.buffer.data());
            result.live[id] = {title, memo};
        } else {
            int64_t id = pick();
            if (!findUnderReadLock(id)) {
                return 11;
            }
            user.writer->CursorDeleteRecord();
            result.live.erase(id);
        }
    }
    // The process's own last writes, as the table holds them now.
    for (const auto& [id, expected] : result.live) {
        if (!findUnderReadLock(id)) {
            return 12;
        }
        if (Text(user.cursor->FieldValue("Title")) != expected.first ||
            user.cursor->BlobValue(kContent) != Bytes(expected.second)) {
            return 13;
        }
    }
    std::ofstream out(resultPath);
    for (const auto& [id, expected] : result.live) {
        out << "live " << id << ' ' << expected.first << ' ' << expected.second.size() << '\n';
    }
    for (int64_t id : result.issued) {
        out << "issued " << id << '\n';
    }
    return out.good() ? 0 : 14;
}

// KESTRIO_STRESS_PROCESSES and KESTRIO_STRESS_OPERATIONS scale the run; the defaults are the
// full load, short enough for CI on two cores.
TEST_F(RecordModifyProcessTest, StressOfMixedChangesLeavesASoundTable) {
    const int processes = os::EnvironmentCount("KESTRIO_STRESS_PROCESSES", 8);
    const int operations = os::EnvironmentCount("KESTRIO_STRESS_OPERATIONS", 2000);
    std::vector<std::unique_ptr<os::TestProcess>> children;
    for (int p = 0; p < processes; ++p) {
        const std::string name = "stress" + std::to_string(p);
        const std::string resultPath = dir_ / (name + ".txt");
        children.push_back(std::make_unique<os::TestProcess>(
            Child(name, [this, p, operations, resultPath](os::TestProcess&) {
                return RunStressProcess(dir_.Path(), p, operations, resultPath);
            })));
    }
    std::map<int64_t, std::pair<std::string, size_t>> expected;
    std::set<int64_t> issued;
    for (int p = 0; p < processes; ++p) {
        const std::string name = "stress" + std::to_string(p);
        ASSERT_EQ(children[p]->Wait(), 0) << name << ": " << ChildError(name);
        std::ifstream in(dir_ / (name + ".txt"));
        std::string kind;
        while (in >> kind) {
            int64_t id = 0;
            in >> id;
            if (kind == "issued") {
                EXPECT_TRUE(issued.insert(id).second) << "id " << id << " given out twice";
            } else {
                std::string title;
                size_t memoLength = 0;
                in >> title >> memoLength;
                expected[id] = {title, memoLength};
            }
        }
    }

    TTableUser reader(dir_.Path(), "shared");
    TDataCursor& cursor = *reader.cursor;
    std::map<int64_t, std::pair<std::string, size_t>> found;
    cursor.CursorFirst();
    while (cursor.CursorNext() == 0) {
        int64_t id = std::get<int64_t>(cursor.FieldValue("ID"));
        found[id] = {Text(cursor.FieldValue("Title")), cursor.BlobValue(kContent).size()};
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(cursor.Index().RecordCount(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(cursor.Data().Header().LastRowId(), static_cast<int32_t>(issued.size()));
    for (int slot : {0, 1, 2, kSysDeletedSlot}) {
        TIndexFile& index = cursor.Index();
        TKeyLayout layout(index.Descriptor(slot), slot, cursor.Fields());
        TIndexTree tree(index, slot, TKeyComparer(layout, 0));
        EXPECT_EQ(tree.CheckStructure(), std::vector<std::string>()) << "slot " << slot;
        const int32_t keys = slot == kSysDeletedSlot ? cursor.Data().SlotCount()
                                                     : static_cast<int32_t>(expected.size());
        EXPECT_EQ(tree.KeyCount(), keys) << "slot " << slot;
    }
    // And what kestrio-admin verify finds.
    tools::TVerifyReport report = tools::VerifyTable(dir_.Path(), "shared", {});
    EXPECT_EQ(report.Problems(), std::vector<std::string>());
    EXPECT_FALSE(report.Coverage().empty());
}

}  // namespace
}  // namespace kestrio::engine
