// The real tables the damaged-table fuzzer starts from: a plain table, the same table
// encrypted, and one without a primary key, each with records whose memos span none, one and
// several BLOB blocks, with deleted records and edits among them. Each must read back whole
// and verify clean; with KESTRIO_TABLE_SEED_DIR set, the files are also packed as fuzz inputs
// into that directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/scratch_directory.h"
#include "tests/crash/crash_table_support.h"
#include "tests/crash/table_fuzz_input.h"
#include "tools/table_verify.h"

namespace kestrio::engine {
namespace {

using namespace testing;

// One table variant. The name serves twice, as the suffix of the test's name and as the start of
// each packed file's name, so two variants must not share it.
struct TSeedTable {
    const char* name;
    bool encrypted;
    bool primaryKey;
};

class FuzzSeedTablesTest : public ::testing::TestWithParam<TSeedTable> {
  protected:
    os::ScratchDirectory dir_;
};

TEST_P(FuzzSeedTablesTest, ReadsBackVerifiesCleanAndPacks) {
    const TSeedTable& seed = GetParam();
    TTableCreateRequest request = ArticlesRequest(dir_.Path(), kFuzzTableName);
    // Without a key, ID becomes a plain integer that the test fills itself, and the empty field
    // list asks for a table with no primary index.
    if (!seed.primaryKey) {
        request.fields[0] = Field("ID", ftInteger);
        request.primaryIndex.fieldNumbers.clear();
    }
    request.textIndexFields = {2};
    request.encrypted = seed.encrypted;
    request.password = kFuzzTablePassword;
    CreateTableFiles(request);
    // The writer, the reader and verify all open with this list. It stays empty for an unencrypted
    // table, although the create request carries the password either way.
    std::vector<std::string> passwords;
    if (seed.encrypted) {
        passwords.push_back(kFuzzTablePassword);
    }

    std::map<std::string, std::string> expected;  // title -> memo
    {
        // The block closes this user before the reader opens, so the read-back does not lean on a
        // writer that is still open.
        TCrashTableUser user(dir_.Path(), kFuzzTableName, passwords);
        // Memo length by record number. After the deletes of 2 and 5 and the edit of 3, the six
        // records left have memos of 0, 40, 900, 5, 0 and 300 bytes.
        const size_t lengths[] = {0, 40, 700, 1800, 5, 1100, 0, 300};
        for (int i = 0; i < 8; ++i) {
            std::string title = "title " + std::to_string(i);
            std::string memo = CrashMemo(i, lengths[i]);
            user.writer->CursorInitRecord(user.buffer.data());
            if (!seed.primaryKey) {
                user.writer->CursorSetField(1, user.buffer.data(), TFieldValue(int64_t{i}));
            }
            user.Assign(title, memo);
            user.writer->CursorAppendRecord(user.buffer.data());
            expected[title] = memo;
        }
        // Delete two records and rewrite a third, so the free lists are not empty.
        for (const char* title : {"title 2", "title 5"}) {
            ASSERT_TRUE(user.cursor->Locate("Title", {TFieldValue(std::string(title))}, {}));
            user.writer->CursorDeleteRecord();
            expected.erase(title);
        }
        ASSERT_TRUE(user.cursor->Locate("Title", {TFieldValue(std::string("title 3"))}, {}));
        // The edit changes the title, which is the key of the expected map, so the old entry has
        // to go as well as the new one come in.
        user.Modify("title 3 edited", CrashMemo(33, 900));
        expected.erase("title 3");
        expected["title 3 edited"] = CrashMemo(33, 900);
    }

    {
        TCrashTableUser reader(dir_.Path(), kFuzzTableName, passwords);
        std::map<std::string, std::string> stored;
        reader.cursor->CursorFirst();
        // CursorNext runs before the first read, so CursorFirst has to leave the cursor ahead of
        // the first record; otherwise "title 0" would be missing from the comparison.
        while (reader.cursor->CursorNext() == 0) {
            std::vector<uint8_t> memo =
                reader.cursor->BlobValue(reader.cursor->FieldNumber("Content"));
            stored[Text(reader.cursor->FieldValue("Title"))] =
                std::string(memo.begin(), memo.end());
        }
        EXPECT_EQ(stored, expected);
    }
    tools::TVerifyReport report = tools::VerifyTable(dir_.Path(), kFuzzTableName, passwords);
    EXPECT_TRUE(report.Clean()) << (report.Problems().empty() ? "" : report.Problems().front());

    const char* seedDirectory = std::getenv("KESTRIO_TABLE_SEED_DIR");
    // An unset or empty variable ends the test here, with the table already checked and nothing
    // written outside the scratch directory.
    if (seedDirectory == nullptr || *seedDirectory == '\0') {
        return;
    }
    std::filesystem::create_directories(seedDirectory);
    TTableFileNames names = TableFileNames(EnginePath(dir_.Path()), kFuzzTableName);
    auto host = [](std::string path) {
        // The names were built from an engine path, so backslashes are turned into slashes before
        // the host's file functions see them.
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    };
    TFuzzTableInput input;
    input.data = ReadFileBytes(host(names.data));
    input.index = ReadFileBytes(host(names.index));
    input.blob = ReadFileBytes(host(names.blob));
    ASSERT_FALSE(input.data.empty());
    ASSERT_FALSE(input.blob.empty());
    std::vector<uint8_t> optionSets = {0, kFuzzExclusive};
    if (seed.encrypted) {
        // The last set, 0, opens the encrypted table without its password, so that path gets a
        // seed too.
        optionSets = {kFuzzWithPassword, kFuzzWithPassword | kFuzzExclusive, 0};
    }
    // Each set once per command path the fuzzer runs after the open.
    for (const uint8_t open : std::vector<uint8_t>(optionSets)) {
        for (uint8_t command = 1; command <= 2; ++command) {
            // The shift binds before the or: exclusive (2) with command 1 gives 2 | 8 = 10, and
            // with command 2 gives 18. A plain table ends with 0, 2, 8, 16, 10 and 18.
            optionSets.push_back(static_cast<uint8_t>(open | command << 3));
        }
    }
    for (uint8_t options : optionSets) {
        input.options = options;
        std::vector<uint8_t> packed = PackFuzzTableInput(input);
        // The option byte in the name keeps the sets apart, as in "plain-10.tbl", and a later run
        // replaces the file of the same name.
        std::ofstream out(
            std::string(seedDirectory) + "/" + seed.name + "-" + std::to_string(options) + ".tbl",
            std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(packed.data()),
                  static_cast<std::streamsize>(packed.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, FuzzSeedTablesTest,
                         ::testing::Values(TSeedTable{"plain", false, true},
                                           TSeedTable{"encrypted", true, true},
                                           TSeedTable{"recordorder", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrio::engine
