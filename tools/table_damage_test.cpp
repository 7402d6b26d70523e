// Damaged tables against every command, run as the real program: each case of the table below
// (a file, an offset, the bytes written there) makes info, dump, verify, append, edit and
// delete fail with exit 1 and the engine's message naming the table, and leaves the three files
// as they were; repair then either rebuilds the table with all its rows or refuses with exit 1
// and leaves it as it was. Also an index file of another table, and one of an older copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
