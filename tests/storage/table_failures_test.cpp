// Operating-system failures under real tables: a file cut short behind the engine's back and a
// full disk (a file-size limit in a forked process) raise 9217 and 9218 naming the table, and
// the changes the engine holds in its caches survive to be written once the cause is gone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "platform/os/test_process.h"
#include "tests/storage/storage_fixture.h"

namespace kestrio::engine::testing {
namespace {

using Setting = TFieldSetting;

class TableFailures : public StorageTest {
  protected:
    void CreateNotes(bool encrypted) {
        TTableCreateRequest request = Request(
            "notes", {Field("ID", ftAutoInc), Field("Title", ftString, 20), Field("Body", ftMemo)});
        request.primaryIndex = {"", {1}, ixPrimary};
        request.secondaryIndexes = {{"ByTitle", {2}}};
        request.encrypted = encrypted;
        request.password = encrypted ? "pw" : "";
        CreateTableFiles(request);
    }
    static std::string Body(int i) { return std::string(700, static_cast<char>('a' + i % 26)); }
    // Inserts `count` notes after the ones there are.
    static void InsertNotes(TTableWriter& writer, int from, int count) {
        for (int i = from; i < from + count; ++i) {
            writer.Insert({Setting::Of("Title", "note " + std::to_string(i)),
                           Setting::Blob("Body", Body(i))});
        }
    }
    std::vector<std::string> passwords_ = {"pw"};
};

TEST_F(TableFailures, AFileCutShortFailsTheReadNamingTheTableAndKeepsTheChange) {
    const std::pair<const char*, size_t> cuts[] = {
        {"notes.DAT", 127 + 3 * 768 + 2 * 40},  // after the second slot
        {"notes.BLB", 512 + 4 * 512},           // inside the third value's chain
    };
    for (bool encrypted : {false, true}) {
        for (auto [file, size] : cuts) {
            SCOPED_TRACE(std::string(file) + (encrypted ? " encrypted" : " plain"));
            CreateNotes(encrypted);
            {
                auto files = OpenFiles("notes", passwords_);
                TTableWriter writer(*files);
                InsertNotes(writer, 0, 5);
                writer.Flush();
            }
            auto files = OpenFiles("notes", passwords_);
            TTableWriter writer(*files);
            writer.Edit(1, {Setting::Of("Title", std::string("edited"))});
            files->Data().DropRecordCache();
            files->Blob()->DropCachedBlocks();
            std::filesystem::resize_file(PathOf(file), size);

            std::ostringstream out;
            EVAROZIEngineError error =
                EngineErrorOfCall([&] { tools::DumpRecords(files->Data(), files->Blob(), out); });
            EXPECT_EQ(error.EngineCode, VAROZI_READERR);
            EXPECT_EQ(error.ContextTable, "notes");
            EXPECT_TRUE(files->Data().HasChangedRecords());
            writer.Flush();
            files.reset();
            // The edit reached the file: the first slot reads back on its own.
            files = OpenFiles("notes", passwords_);
            EXPECT_EQ(StringValueOf(files->Data().GetRecord(1).Data(), files->Data().Field(2)),
                      "edited");
        }
    }
}

// The child may not grow any file beyond the size of the largest one: the next flush fails with
// 9218, the records, blocks and pages stay cached, and once the limit is lifted the same flush
// writes them all.
TEST_F(TableFailures, AFullDiskFailsTheWriteNamingTheTableAndLosesNoChange) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        CreateNotes(encrypted);
        {
            auto files = OpenFiles("notes", passwords_);
            TTableWriter writer(*files);
            InsertNotes(writer, 0, 3);
            writer.Flush();
        }
        rlim_t largest = 0;
        for (const char* file : {"notes.DAT", "notes.IDX", "notes.BLB"}) {
            largest = std::max<rlim_t>(largest, std::filesystem::file_size(PathOf(file)));
        }
        os::TestProcess child([&](os::TestProcess&) {
            std::signal(SIGXFSZ, SIG_IGN);
            auto files = OpenFiles("notes", passwords_);
            TTableWriter writer(*files);
            writer.Edit(2, {Setting::Of("Title", std::string("edited"))});
            InsertNotes(writer, 3, 150);
            rlimit limit{largest, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 10;
            EVAROZIEngineError error = EngineErrorOfCall([&] { writer.Flush(); });
            if (error.EngineCode != VAROZI_WRITEERR)
                return 11;
            if (error.ContextTable != "notes")
                return 12;
            // Whatever the write did not reach is still cached.
            if (!files->Data().HasChangedRecords() && !files->Blob()->HasChangedBlocks())
                return 13;
            limit.rlim_cur = RLIM_INFINITY;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 14;
            writer.Flush();
            return files->Data().HasChangedRecords() || files->Blob()->HasChangedBlocks() ? 15 : 0;
        });
        ASSERT_EQ(child.Wait(), 0);

        std::vector<nlohmann::json> records = Dump("notes", passwords_);
        ASSERT_EQ(records.size(), 153u);
        EXPECT_EQ(records[1]["Title"], "edited");
        for (int i : {0, 3, 152}) {
            EXPECT_EQ(records[i]["Body"], Body(i)) << i;
        }
        EXPECT_EQ(OpenFiles("notes", passwords_)->Index().RecordCount(), 153);
        OpenFiles("notes", passwords_)->Verify();
    }
}

}  // namespace
}  // namespace kestrio::engine::testing
