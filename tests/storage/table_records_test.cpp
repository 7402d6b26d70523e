// Records of real tables written through the test writer and read back by the dump: how
// values are stored, the free-record chain and slot reuse, tables without a primary key, row
// ids at their wrap, BLOB chains as records change, and a table whose index file was lost.
#include <gtest/gtest.h>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/disk_layout.h"
#include "engine/storage/value_text.h"
#include "platform/os/file_system.h"
#include "tests/storage/storage_fixture.h"

namespace kestrio::engine::testing {
namespace {

using nlohmann::json;
using Setting = TFieldSetting;

// Each test creates a "people" table, changes it through TTableWriter and flushes, then compares
// what a fresh open reads back, through the dump, the file objects or the raw file bytes. Files
// are opened in inner scopes so that one set is released before the next open, which makes the
// later checks depend on what was written and not on a cache. Record numbers, row ids and BLOB
// block numbers all start at 1 in a new table, and the expected values are counted from there. The
// byte offsets hold for the six fields of CreatePeople in their present order.
class TableRecords : public StorageTest {
  protected:
    // ID auto-increment, Name string[5], Active boolean, Born date, Start time, Note memo:
    // record size 9 + 7 + 3 + 5 + 5 + 9 = 38.
    void CreatePeople(bool primaryKey = true) {
        // ID has no term in the record size: its value is the row id, so Name starts right after
        // the 9 leading bytes. Name takes 7 bytes for five characters, with a null flag in front
        // and a zero behind.
        TTableCreateRequest request =
            Request("people",
                    {Field("ID", ftAutoInc), Field("Name", ftString, 5), Field("Active", ftBoolean),
                     Field("Born", ftDate), Field("Start", ftTime), Field("Note", ftMemo)});
        // Field numbers count from 1, so {1} is ID. Without this definition the index file reports
        // NoPrimaryKey, which changes how inserts choose a slot.
        if (primaryKey) {
            request.primaryIndex = {"", {1}, ixPrimary};
        }
        CreateTableFiles(request);
    }
    // Inserts records named "p1".."pN" and writes them.
    void InsertPeople(int count) {
        auto files = OpenFiles("people");
        TTableWriter writer(*files);
        for (int i = 1; i <= count; ++i) {
            writer.Insert({Setting::Of("Name", "p" + std::to_string(i))});
        }
        writer.Flush();
    }
    static std::vector<std::string> Names(const std::vector<json>& records) {
        std::vector<std::string> names;
        for (const json& record : records) {
            // Converting a JSON null to a string throws, so a null name gets a visible marker and
            // the comparison can still show the whole list.
            names.push_back(record["Name"].is_null() ? "<null>"
                                                     : record["Name"].get<std::string>());
        }
        return names;
    }
    // The slots follow 127 bytes of header and 768 bytes for each of the six fields, so the first
    // is at 127 + 4608 = 4735. Adding a field to CreatePeople moves this offset and changes
    // kRecordSize.
    static constexpr size_t kSlotsAt = 127 + 6 * 768;
    static constexpr size_t kRecordSize = 38;
};

TEST_F(TableRecords, ValuesAreStoredByTheFieldRulesAndDumpedAsJson) {
    CreatePeople();
    const uint16_t seven = 7;
    // A raw boolean is two bytes wide. Any nonzero value should count as true, and 7 shows below
    // that it is stored as 1 and not copied as it came.
    const std::string booleanSeven(reinterpret_cast<const char*>(&seven), sizeof seven);
    ASSERT_EQ(DayNumberOf(2004, 2, 21), 731632);
    struct Case {
        Setting setting;
        const char* field;
        json dumped;
    };
    // The order matters: the case at index i becomes record i + 1, and the slot checks at the end
    // pick records by that number. Blanks at the end are dropped, a name of blanks alone becomes
    // null, and seven letters are cut to five.
    const Case cases[] = {
        {Setting::Of("Name", std::string("abc   ")), "Name", "abc"},
        {Setting::Of("Name", std::string("      ")), "Name", nullptr},
        {Setting::Of("Name", std::string("ABCDEFG")), "Name", "ABCDE"},
        {Setting::Raw("Active", booleanSeven), "Active", true},
        {Setting::Of("Active", false), "Active", false},
        {Setting::Of("Born", TDateValue{731632}), "Born", "2004-02-21"},
        {Setting::Of("Start", TTimeValue{43200000}), "Start", "12:00:00.000"},
        {Setting::Blob("Note", "memo text"), "Note", "memo text"},
        {Setting::Blob("Note", ""), "Note", nullptr},
    };
    {
        auto files = OpenFiles("people");
        TTableWriter writer(*files);
        for (const Case& c : cases) {
            writer.Insert({c.setting});
        }
        writer.Flush();
    }
    std::vector<json> records = Dump("people");
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        // The parentheses make the right side a std::string first; two character pointers could
        // not be added.
        SCOPED_TRACE(cases[i].field + (" case " + std::to_string(i)));
        EXPECT_EQ(records[i]["_recno"], i + 1);
        EXPECT_EQ(records[i]["_rowid"], i + 1);
        EXPECT_EQ(records[i]["ID"], i + 1);
        EXPECT_EQ(records[i][cases[i].field], cases[i].dumped);
    }
    // The stored bytes behind the dump: three letters and a zero tail, null flags, 0/1, day
    // numbers and milliseconds.
    std::vector<uint8_t> bytes = FileBytes("people.DAT");
    // Record numbers start at 1, so record 4 begins at 4735 + 3 * 38 = 4849.
    auto slot = [&](int recNo) { return bytes.data() + kSlotsAt + (recNo - 1) * kRecordSize; };
    // The length is given because the expected text contains zeros: one flag byte, three letters
    // and three zeros make the 7 bytes of the field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot(1)) + 9, 7),
              std::string("\1abc\0\0\0", 7));
    EXPECT_EQ(slot(2)[9], 0);  // six blanks: null
    EXPECT_EQ(disk::Get<uint16_t>(slot(4), 17), 1);
    EXPECT_EQ(disk::Get<int32_t>(slot(6), 20), 731632);
    EXPECT_EQ(disk::Get<int32_t>(slot(7), 25), 43200000);
    EXPECT_EQ(slot(9)[29], 0);  // an empty BLOB is null
}

TEST_F(TableRecords, DeletedSlotsAreReusedLastDeletedFirstThenTheTableGrows) {
    CreatePeople();
    InsertPeople(6);
    {
        auto files = OpenFiles("people");
        TTableWriter writer(*files);
        writer.Delete(3);
        writer.Delete(5);
        writer.Flush();
    }
    std::vector<uint8_t> bytes = FileBytes("people.DAT");
    // Slot 5 was freed last, so it heads the chain and links to slot 3, which was freed before it.
    EXPECT_EQ(disk::Get<int32_t>(bytes.data(), 9), 5);  // free-record head
    EXPECT_EQ(bytes[kSlotsAt + 4 * kRecordSize], rsDeleted);
    EXPECT_EQ(disk::Get<int32_t>(bytes.data(), kSlotsAt + 4 * kRecordSize + 1), 3);
    EXPECT_EQ(RecordNumbers(Dump("people")), (std::vector<int>{1, 2, 4, 6}));

    std::vector<int32_t> taken;
    {
        auto files = OpenFiles("people");
        TTableWriter writer(*files);
        for (const char* name : {"a", "b", "c"}) {
            taken.push_back(writer.Insert({Setting::Of("Name", std::string(name))}));
        }
        writer.Flush();
    }
    // Two inserts empty the chain from its head, 5 and then 3. The third finds it empty and takes
    // slot 7, after the six existing ones.
    EXPECT_EQ(taken, (std::vector<int32_t>{5, 3, 7}));
    std::vector<json> records = Dump("people");
    EXPECT_EQ(Names(records), (std::vector<std::string>{"p1", "p2", "b", "p4", "a", "p6", "c"}));
    // The first six inserts used row ids 1 to 6, so "a" in slot 5 gets 7 and "b" in slot 3 gets 8.
    // The dump runs in slot order, not in row id order.
    EXPECT_EQ(records[4]["_rowid"], 7);  // a reused slot gets a fresh row id
    EXPECT_EQ(records[2]["_rowid"], 8);
    auto files = OpenFiles("people");
    // Six inserted, two deleted and three inserted again: 6 - 2 + 3 = 7.
    EXPECT_EQ(files->Index().RecordCount(), 7);
}

TEST_F(TableRecords, ATableWithoutPrimaryKeyAlwaysAppends) {
    CreatePeople(false);
    InsertPeople(3);
    std::vector<int32_t> taken;
    {
        auto files = OpenFiles("people");
        ASSERT_TRUE(files->Index().NoPrimaryKey());
        TTableWriter writer(*files);
        writer.Delete(2);
        writer.Delete(1);
        writer.Flush();
    }
    {
        auto files = OpenFiles("people");
        EXPECT_EQ(files->Data().Header().FreeRecordHead(), 1);  // the chain is still kept
        TTableWriter writer(*files);
        taken.push_back(writer.Insert({Setting::Of("Name", std::string("x"))}));
        taken.push_back(writer.Insert({Setting::Of("Name", std::string("y"))}));
        writer.Flush();
    }
    // Slots 2 and 1 are free, yet the inserts take 4 and 5 behind the three original slots.
    EXPECT_EQ(taken, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(Names(Dump("people")), (std::vector<std::string>{"p3", "x", "y"}));
}

TEST_F(TableRecords, RowIdsWrapFromTheLargestToOne) {
    CreatePeople();
    {
        auto files = OpenFiles("people");
        // One below the largest 32-bit signed value, so the first insert reaches the maximum and
        // the second has to wrap. Zero is skipped.
        files->Data().SetLastRowId(2147483646);
        TTableWriter writer(*files);
        for (int i = 0; i < 3; ++i) {
            writer.Insert({});
        }
        writer.Flush();
    }
    std::vector<json> records = Dump("people");
    ASSERT_EQ(records.size(), 3u);
    const int64_t expected[] = {2147483647, 1, 2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i]["_rowid"], expected[i]);
        EXPECT_EQ(records[i]["ID"], expected[i]);  // the auto-increment value is the row id
    }
}

TEST_F(TableRecords, BlobChainsFollowTheirRecords) {
    CreatePeople();
    std::string thousand;
    for (int i = 0; thousand.size() < 1000; ++i) {
        thousand += "line " + std::to_string(i) + ";";
    }
    thousand.resize(1000);
    auto freeBlocks = [&](TBlobFile& blob) {
        std::vector<int32_t> chain;
        // Block number 0 ends the chain. The limit of 10 is well above the four blocks this test
        // uses and stops the walk if a broken chain runs in a circle.
        for (int32_t n = blob.FreeBlockHead(); n != 0 && chain.size() < 10;
             n = blob.GetBlock(n).NextBlock()) {
            chain.push_back(n);
        }
        return chain;
    };
    {
        auto files = OpenFiles("people");
        TTableWriter writer(*files);
        writer.Insert({Setting::Of("Name", std::string("long")), Setting::Blob("Note", thousand)});
        writer.Insert({Setting::Of("Name", std::string("other")), Setting::Blob("Note", "x")});
        writer.Flush();
        // The 1000 bytes take three blocks and "x" takes one, so blocks 1 to 4 are in use and the
        // next new one is 5.
        EXPECT_EQ(files->Blob()->NextBlock(), 5);
    }
    EXPECT_EQ(Dump("people")[0]["Note"], thousand);
    {
        // Shrinking to one block keeps the first and frees the other two.
        auto files = OpenFiles("people");
        TTableWriter writer(*files);
        writer.Edit(1, {Setting::Blob("Note", "short")});
        writer.Flush();
        EXPECT_EQ(freeBlocks(*files->Blob()).size(), 2u);
    }
    std::vector<json> records = Dump("people");
    EXPECT_EQ(records[0]["Note"], "short");
    EXPECT_EQ(records[1]["Note"], "x");
    {
        // Emptying frees the rest of the chain; deleting a record frees its value too.
        auto files = OpenFiles("people");
        TTableWriter writer(*files);
        writer.Edit(1, {Setting::Blob("Note", "")});
        // The two blocks freed by shrinking are joined by the last one of the value, which makes
        // three. The chain is already up to date in memory before the flush.
        EXPECT_EQ(freeBlocks(*files->Blob()).size(), 3u);
        writer.Delete(2);
        EXPECT_EQ(freeBlocks(*files->Blob()).size(), 4u);
        writer.Flush();
        // Note is field 6, counting from 1. The reference keeps the new identifier although it no
        // longer points to a block.
        TBlobReference emptied =
            StoredBlobReference(files->Data().GetRecord(1).Data(), files->Data().Field(6));
        EXPECT_EQ(emptied.firstBlock, 0);
        EXPECT_EQ(emptied.blobId, 4);  // ids 1 and 2 at insert, 3 shrinking, 4 emptying
    }
    records = Dump("people");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0]["Note"].is_null());
    EXPECT_EQ(FileBytes("people.BLB").size(), 512u + 4 * 512);  // nothing was appended
}

TEST_F(TableRecords, ALostIndexFileIsRecreatedAndItsSystemIndexRebuiltByTheDump) {
    CreatePeople();
    InsertPeople(5);
    {
        auto files = OpenFiles("people");
        TTableWriter writer(*files);
        writer.Delete(2);
        writer.Flush();
    }
    std::vector<json> before = Dump("people");
    ASSERT_TRUE(os::DeleteFile(PathOf("people.IDX")));

    // The dump has to recreate the index file by itself and still return the same four records,
    // since their values live in the other files.
    EXPECT_EQ(Dump("people"), before);
    auto files = OpenFiles("people");
    // The dump above left a usable index file on disk, so this open finds one and has nothing to
    // recreate.
    EXPECT_FALSE(files->IndexRecreated());
    // Five inserted and one deleted leaves 4; the lost file held the old count, so this one was
    // worked out again.
    EXPECT_EQ(files->Index().RecordCount(), 4);
    EXPECT_NE(files->Index().RootPage(kSysDeletedSlot), 0);
    EXPECT_TRUE(files->Index().NoPrimaryKey());  // the definitions themselves are lost
    files->Verify();
    files.reset();
    // A second dump finds the rebuilt file and leaves it alone.
    EXPECT_EQ(Dump("people"), before);
}

}  // namespace
}  // namespace kestrio::engine::testing
