// Damaged tables against every command, run as the real program: each case of the table below
// (a file, an offset, the bytes written there) makes info, dump, verify, append, edit and
// delete fail with exit 1 and the engine's message naming the table, and leaves the three files
// as they were; repair then either rebuilds the table with all its rows or refuses with exit 1
// and leaves it as it was. Also an index file of another table, and one of an older copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/os/scratch_directory.h"
#include "tools/admin_test_support.h"

namespace {

namespace fs = std::filesystem;
using kestrio::tools::ReadWholeFile;
using kestrio::tools::TAdminRun;

constexpr int kRows = 40;

const char kDefinition[] = R"({"blockSize": 64, "fields": [
    {"name": "ID", "type": "ftAutoInc"}, {"name": "Title", "type": "ftString", "size": 20},
    {"name": "Topic", "type": "ftInteger"}, {"name": "Body", "type": "ftMemo"}],
  "indexes": [{"name": "", "fields": ["ID"]},
    {"name": "ByTopic", "fields": ["Topic"], "unique": false}]})";

const char kOtherDefinition[] = R"({"fields": [
    {"name": "ID", "type": "ftAutoInc"}, {"name": "Name", "type": "ftString", "size": 8},
    {"name": "Topic", "type": "ftSmallint"}, {"name": "Body", "type": "ftMemo"}],
  "indexes": [{"name": "", "fields": ["ID"]},
    {"name": "ByTopic", "fields": ["Topic"], "unique": false}]})";

class DamagedTable : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeTable("t", kDefinition, kRows);
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            pristine_[extension] = ReadWholeFile(File(extension));
        }
    }
    void MakeTable(const std::string& name, const char* definition, int rows) {
        std::ofstream(dir_ / (name + ".json")) << definition;
        ASSERT_EQ(Run({"create", Data(), name, dir_ / (name + ".json")}).exitCode, 0);
        std::string lines;
        for (int i = 1; i <= rows; ++i) {
            lines += "{\"Topic\": " + std::to_string(i % 7) + ", \"Body\": \"" +
                     std::string(static_cast<size_t>(30 + i), 'b') + "\"}\n";
        }
        ASSERT_EQ(Run({"append", Data(), name}, lines).exitCode, 0);
    }
    TAdminRun Run(const std::vector<std::string>& args, const std::string& input = "") {
        return kestrio::tools::RunAdmin(dir_.Path(), args, input);
    }
    std::string Data() const { return dir_.Path(); }
    std::string File(const std::string& extension) const { return dir_ / ("t" + extension); }
    void Restore() {
        for (const auto& [extension, bytes] : pristine_) {
            std::ofstream(File(extension), std::ios::binary | std::ios::trunc) << bytes;
        }
    }
    void Patch(const std::string& extension, size_t offset, const std::vector<uint8_t>& bytes) {
        std::fstream file(File(extension), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(offset));
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            files[extension] = ReadWholeFile(File(extension));
        }
        return files;
    }
    // Every command but repair fails with the engine's message and changes nothing.
    void ExpectEveryCommandRefuses() {
        const std::map<std::string, std::string> before = Files();
        const std::vector<std::vector<std::string>> commands = {
            {"info", Data(), "t"},
            {"dump", Data(), "t"},
            {"dump", Data(), "t", "--count"},
            {"dump", Data(), "t", "--index", "ByTopic", "--range", "1", "3"},
            {"verify", Data(), "t"},
            {"append", Data(), "t"},
            {"edit", Data(), "t", "--where", "ID=3", "--set", "Topic=5"},
            {"delete", Data(), "t", "--where", "ID=4"},
        };
        for (const auto& command : commands) {
            SCOPED_TRACE(command[0] + (command.size() > 3 ? " " + command[3] : ""));
            TAdminRun run = Run(command, command[0] == "append" ? "{\"Topic\": 1}\n" : "");
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_NE(run.err.find("VAROZI Engine Error # "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("'t'"), std::string::npos) << run.err;
        }
        EXPECT_EQ(Files(), before) << "a command changed the damaged files";
    }
    // The files that differ from `before`, by extension ("" when none does).
    std::string ChangedFiles(const std::map<std::string, std::string>& before) const {
        std::string changed;
        for (const auto& [extension, bytes] : Files()) {
            if (before.at(extension) != bytes) {
                changed += extension;
            }
        }
        return changed;
    }
    int Rows() {
        TAdminRun dumped = Run({"dump", Data(), "t"});
        EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
        return static_cast<int>(std::count(dumped.out.begin(), dumped.out.end(), '\n'));
    }

    kestrio::os::ScratchDirectory dir_;
    std::map<std::string, std::string> pristine_;
};

std::vector<uint8_t> Int32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

TEST_F(DamagedTable, EveryCommandRefusesEachDamageAndRepairRebuildsWhatTheRecordsAllow) {
    constexpr size_t kSlot0 = 14, kSlot1 = 14 + 120, kRoot = 86, kKeyLength = 31;
    const struct {
        const char* file;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool repairRebuilds;  // else repair refuses: what it would rebuild from is damaged
        const char* says;     // in the refusal of the commands, beside the engine's message
    } cases[] = {
        {".DAT", 21, {0, 0}, false, "Header information corrupt"},  // record size
        {".DAT", 21, {0xFF, 0xFF}, false, "Header information corrupt"},
        {".DAT", 23, {0xFF, 0xFF}, false, "Header information corrupt"},  // field count
        {".DAT", 25, {0, 0}, false, "Header information corrupt"},        // BLOB-field count
        {".DAT", 25, {2, 0}, false, "Header information corrupt"},
        {".DAT", 13, Int32(0x7FFFFFFF), true, "Header information corrupt"},  // next record
        {".DAT", 13, Int32(0x80000000), true, "Header information corrupt"},
        {".DAT", 9, Int32(0x7FFFFFFF), true, "Header information corrupt"},  // free head
        {".DAT", 8, {4}, false, "not the correct version"},
        {".DAT", 4, Int32(63), false, "Header information corrupt"},  // BLOB block size
        {".DAT", 4, Int32(0x50500000), false, "Header information corrupt"},
        {".IDX", 13, {0xFF}, false, "Header information corrupt"},  // secondary count
        {".IDX", 13, {31}, false, "Header information corrupt"},
        {".IDX", kSlot0 + kKeyLength, {0, 0}, false, "Header information corrupt"},
        {".IDX", kSlot0 + kKeyLength, {0xFF, 0xFF}, false, "Header information corrupt"},
        {".IDX", kSlot1 + kKeyLength, {0, 0}, false, "Header information corrupt"},
        {".IDX", kSlot1 + kKeyLength, {5, 0}, false, "Header information corrupt"},
        {".IDX", 9, Int32(0x80000000), true, "Header information corrupt"},  // next page
        {".IDX", 9, Int32(0x7FFFFFFF), true, "Header information corrupt"},
        {".IDX", 9, Int32(0), true, "Header information corrupt"},
        {".IDX", kSlot0 + kRoot, Int32(0x7FFFFFFF), true, "Header information corrupt"},
        {".IDX", kSlot1 + kRoot, Int32(0x80000000), true, "Header information corrupt"},
        {".IDX", 3974, Int32(0x7FFFFFFF), true, "Header information corrupt"},  // record count
        {".IDX", 3974, Int32(0xFFFFFFFF), true, "Header information corrupt"},
        {".BLB", 13, Int32(0x7FFFFFFF), true, "Header information corrupt"},  // next block
        {".BLB", 9, Int32(0x7FFFFFFF), true, "Header information corrupt"},   // free head
        {".BLB", 8, {0}, false, "not the correct version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " offset " + std::to_string(c.offset));
        Restore();
        Patch(c.file, c.offset, c.bytes);
        ExpectEveryCommandRefuses();
        TAdminRun refused = Run({"dump", Data(), "t"});
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;

        const std::map<std::string, std::string> before = Files();
        TAdminRun repaired = Run({"repair", Data(), "t"});
        if (c.repairRebuilds) {
            EXPECT_EQ(repaired.exitCode, 0) << repaired.out << repaired.err;
            EXPECT_EQ(Rows(), kRows);
            EXPECT_EQ(Run({"verify", Data(), "t"}).exitCode, 0);
        } else {
            EXPECT_EQ(repaired.exitCode, 1) << repaired.out << repaired.err;
            EXPECT_EQ(Files(), before) << "a refused repair changed the table";
        }
        EXPECT_FALSE(fs::exists(dir_ / "t~repair.DAT"));
    }
}

// A little-endian integer of a table file, for finding where to put the damage.
int32_t ReadInt(const std::string& bytes, size_t offset, size_t width = 4) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(offset + i))) << (8 * i);
    }
    return static_cast<int32_t>(value);
}

// Damage that the open and the reads need not meet, in what a write is about to change: the
// free-record chain an append takes its slot from, the BLOB chain an edit or a delete frees,
// the sibling link and the free pages an index page split uses, the neighbours of a page a
// delete leaves under half full. The write fails with the engine's error, shared or
// exclusive, and the files stay byte for byte as they were.
TEST_F(DamagedTable, AWriteThatMeetsDamageInWhatItChangesFailsAndChangesNothing) {
    const std::string dat = ReadWholeFile(File(".DAT"));
    const size_t recordSize = static_cast<size_t>(ReadInt(dat, 21, 2));
    const size_t records = 127 + 768 * static_cast<size_t>(ReadInt(dat, 23, 2));
    auto slot = [&](int recNo) { return records + (static_cast<size_t>(recNo) - 1) * recordSize; };
    constexpr size_t kBodyAt = 36;  // the memo's null byte, then its first block and identifier
    const size_t blockSize = static_cast<size_t>(ReadInt(dat, 4));
    auto block = [&](int32_t number) {
        return 512 + (static_cast<size_t>(number) - 1) * blockSize;
    };
    const std::vector<std::string> append = {"append", Data(), "t"};
    const std::vector<std::string> editBody = {"edit",  Data(),  "t",         "--where",
                                               "ID=30", "--set", "Body=short"};
    const std::vector<std::string> deleteRecord = {"delete", Data(), "t", "--where", "ID=30"};
    const std::vector<std::string> editTopic = {"edit",  Data(),  "t",      "--where",
                                                "ID=30", "--set", "Topic=5"};

    struct TCase {
        const char* what;
        std::function<void()> damage;
        std::vector<std::vector<std::string>> writes;
    };
    auto deleted = [&](std::initializer_list<int> ids) {
        for (int id : ids) {
            ASSERT_EQ(Run({"delete", Data(), "t", "--where", "ID=" + std::to_string(id)}).exitCode,
                      0);
        }
    };
    const std::string blb = ReadWholeFile(File(".BLB"));
    const int32_t firstBlock = ReadInt(dat, slot(30) + kBodyAt + 1);
    const int32_t secondBlock = ReadInt(blb, block(firstBlock) + 4);
    const int32_t otherFirstBlock = ReadInt(dat, slot(31) + kBodyAt + 1);
    ASSERT_GT(secondBlock, 0) << "record 30's memo spans two blocks";
    const std::vector<TCase> cases = {
        {"the free-record head names an active record",
         [&] {
             deleted({5});
             Patch(".DAT", slot(5), {0});
         },
         {append}},
        {"the free-record head's link runs out of the file",
         [&] {
             deleted({5});
             Patch(".DAT", slot(5) + 1, Int32(0x7FFFFFFF));
         },
         {append}},
        {"the free-record chain's second slot is active",
         [&] {
             deleted({5, 6});
             Patch(".DAT", slot(5), {0});
         },
         {append}},
        {"a memo's second block runs out of the file",
         [&] { Patch(".BLB", block(firstBlock) + 4, Int32(0x7FFFFFFF)); },
         {editBody, deleteRecord}},
        {"a memo's second block is another record's",
         [&] { Patch(".BLB", block(firstBlock) + 4, Int32(otherFirstBlock)); },
         {editBody, deleteRecord}},
        {"the BLOB file's next block leaves the record's memo outside it",
         [&] { Patch(".BLB", 13, Int32(1)); },
         {editTopic}},
        {"a memo's second block carries another identifier",
         [&] { Patch(".BLB", block(secondBlock) + 10, Int32(999)); },
         {editBody, deleteRecord}},
    };
    auto expectRefused = [&](const std::vector<TCase>& cases) {
        for (const TCase& c : cases) {
            for (const bool exclusive : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (exclusive ? ", exclusive" : ""));
                Restore();
                c.damage();
                const std::map<std::string, std::string> before = Files();
                for (std::vector<std::string> write : c.writes) {
                    SCOPED_TRACE(write[0]);
                    if (exclusive) {
                        write.push_back("--exclusive");
                    }
                    TAdminRun run = Run(write, write[0] == "append" ? "{\"Topic\": 1}\n" : "");
                    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
                    EXPECT_NE(run.err.find("VAROZI Engine Error # "), std::string::npos) << run.err;
                    EXPECT_EQ(ChangedFiles(before), "") << "the write changed the damaged table";
                }
            }
        }
    };
    expectRefused(cases);

    // An index page split: 680 records fill the primary index's second leaf to its 453 keys
    // (4083 bytes of 5-byte keys and record numbers), so the next append splits it.
    Restore();
    std::string more;
    for (int i = kRows; i < 680; ++i) {
        more += "{\"Topic\": 2}\n";
    }
    ASSERT_EQ(Run({"append", Data(), "t"}, more).exitCode, 0);
    for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
        pristine_[extension] = ReadWholeFile(File(extension));
    }
    const std::string idx = pristine_[".IDX"];
    constexpr size_t kPage = 4096, kPrimary = 14, kByTopic = 14 + 120, kRootAt = 86;
    const int32_t root = ReadInt(idx, kPrimary + kRootAt);
    ASSERT_EQ(idx.at(root * kPage), 0) << "the primary index's root is a node";
    const int32_t children = ReadInt(idx, root * kPage + 1, 2);
    const int32_t lastLeaf = ReadInt(idx, root * kPage + 13 + (children - 1) * 13 + 5);
    ASSERT_EQ(ReadInt(idx, lastLeaf * kPage + 1, 2), 453) << "the last leaf is full";
    const int32_t otherIndexPage = ReadInt(idx, kByTopic + kRootAt);
    expectRefused({
        {"the splitting leaf's next link runs out of the file",
         [&] { Patch(".IDX", lastLeaf * kPage + 7, Int32(0x7FFF)); },
         {append}},
        {"the splitting leaf's next link names a page of another index",
         [&] { Patch(".IDX", lastLeaf * kPage + 7, Int32(otherIndexPage)); },
         {append}},
        {"the free-page head the split takes a page from names a page in use",
         [&] { Patch(".IDX", kPrimary + 90, Int32(otherIndexPage)); },
         {append}},
    });
    // A delete that leaves the first leaf under half full (453 / 2 keys) shares or merges
    // with its neighbour, which must link back.
    Restore();
    ASSERT_EQ(Run({"delete", Data(), "t", "--where", "ID=1"}).exitCode, 0);
    for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
        pristine_[extension] = ReadWholeFile(File(extension));
    }
    const int32_t firstLeaf = ReadInt(idx, root * kPage + 13 + 5);
    ASSERT_EQ(ReadInt(pristine_[".IDX"], firstLeaf * kPage + 1, 2), 226);
    const std::vector<std::string> deleteSecond = {"delete", Data(), "t", "--where", "ID=2"};
    expectRefused({
        {"the neighbour of the leaf a delete empties below half links elsewhere",
         [&] { Patch(".IDX", lastLeaf * kPage + 3, Int32(otherIndexPage)); },
         {deleteSecond}},
        {"the neighbour of the leaf a delete empties below half lies outside the file",
         [&] { Patch(".IDX", firstLeaf * kPage + 7, Int32(0x7FFF)); },
         {deleteSecond}},
    });
    Restore();
    ASSERT_EQ(Run(deleteSecond).exitCode, 0) << "the undamaged table rebalances";
    ASSERT_EQ(Run(append, "{\"Topic\": 1}\n").exitCode, 0) << "the undamaged table splits";
    EXPECT_EQ(Run({"verify", Data(), "t"}).exitCode, 0);
}

// Keys that lead to no live row of theirs, with the counts made to agree so that the open does
// not notice: a record deleted behind its keys, and a record whose indexed value changed
// behind them. A read steps over such a key rather than show it as a row (a killed writer
// leaves one, and the table must still read); verify names the key; repair rebuilds the
// indexes from the records.
TEST_F(DamagedTable, AKeyLeadingToADeletedOrChangedRecordIsNoRow) {
    const std::string dat = ReadWholeFile(File(".DAT"));
    const size_t recordSize = static_cast<size_t>(ReadInt(dat, 21, 2));
    const size_t slot5 = 127 + 768 * static_cast<size_t>(ReadInt(dat, 23, 2)) + 4 * recordSize;
    constexpr size_t kTopicAt = 31;  // the null byte, then the integer
    const struct {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool deleted;
        const char* verifySays;
    } cases[] = {
        {"deleted", slot5, {1}, true, "a key leads to record 5, which is deleted"},
        {"changed", slot5 + kTopicAt + 1, Int32(3), false,
         "a key leads to record 5, whose values make another key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        Patch(".DAT", c.offset, c.bytes);
        if (c.deleted) {
            Patch(".IDX", 3974, Int32(kRows - 1));  // the record count agrees
        }
        // The deleted record's keys are stale in both indexes, the changed one's in ByTopic.
        for (const char* index : {"", "ByTopic"}) {
            SCOPED_TRACE(index);
            const bool stale = c.deleted || *index != '\0';
            TAdminRun dumped = Run({"dump", Data(), "t", "--index", index});
            EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
            EXPECT_EQ(std::count(dumped.out.begin(), dumped.out.end(), '\n'),
                      stale ? kRows - 1 : kRows);
            EXPECT_EQ(dumped.out.find("\"ID\":5,") == std::string::npos, stale) << dumped.out;
        }
        if (c.deleted) {
            EXPECT_EQ(Run({"edit", Data(), "t", "--where", "ID=5", "--set", "Topic=1"}).exitCode, 3)
                << "a stale key is not found";
        }
        TAdminRun verified = Run({"verify", Data(), "t"});
        EXPECT_EQ(verified.exitCode, 1);
        EXPECT_NE(verified.out.find(c.verifySays), std::string::npos) << verified.out;
        EXPECT_EQ(Run({"repair", Data(), "t"}).exitCode, 0);
        EXPECT_EQ(Rows(), c.deleted ? kRows - 1 : kRows);
        EXPECT_EQ(Run({"verify", Data(), "t"}).exitCode, 0);
        EXPECT_EQ(Run({"dump", Data(), "t", "--index", "ByTopic"}).exitCode, 0);
    }
}

// Header values that leave the files readable but stop a command: verify says so, since
// "clean" means every command works.
TEST_F(DamagedTable, VerifyNamesHeaderValuesThatStopACommand) {
    const struct {
        const char* file;
        size_t offset;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {".DAT", 17, Int32(1), "the header's last row id 1 makes the next row id 2"},
        {".DAT", 17, Int32(0xFFFFFFFF), "the header's last row id -1 is negative"},
        {".IDX", 13, {0}, "index slot 1 \"ByTopic\" lies beyond the header's 0 secondary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " offset " + std::to_string(c.offset));
        Restore();
        Patch(c.file, c.offset, c.bytes);
        TAdminRun verified = Run({"verify", Data(), "t"});
        EXPECT_EQ(verified.exitCode, 1);
        EXPECT_NE(verified.out.find(c.says), std::string::npos) << verified.out;
    }
}

// An index file that is not this data file's: another table's, or an older copy of this one
// made before records were added.
TEST_F(DamagedTable, AnIndexFileOfAnotherTableOrAnOlderCopyIsNotUsed) {
    MakeTable("other", kOtherDefinition, 5);
    fs::copy_file(dir_ / "other.IDX", File(".IDX"), fs::copy_options::overwrite_existing);
    ExpectEveryCommandRefuses();
    EXPECT_EQ(Run({"repair", Data(), "t"}).exitCode, 1) << "the foreign definitions are not kept";

    Restore();
    const std::string older = ReadWholeFile(File(".IDX"));
    std::string more;
    for (int i = 0; i < 60; ++i) {
        more += "{\"Topic\": 3}\n";
    }
    ASSERT_EQ(Run({"append", Data(), "t"}, more).exitCode, 0);
    std::ofstream(File(".IDX"), std::ios::binary | std::ios::trunc) << older;
    ExpectEveryCommandRefuses();
}

}  // namespace
