// kestrio-admin append, dump (index order, ranges, counts), edit and delete run as the real
// program on real tables in a temporary directory, all through the table component.
#include "tools/table_edit.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/os/scratch_directory.h"
#include "tools/admin_test_support.h"
#include "tools/table_dump.h"

namespace {

using RunResult = kestrio::tools::TAdminRun;
using kestrio::tools::ReadWholeFile;

// Cuts as many characters from each line as the prefix has, without comparing them, so a test that
// cares about the prefix checks it itself. An empty line makes the parse throw, which fails the
// test.
std::vector<nlohmann::json> JsonLines(const std::string& text, const std::string& prefix = "") {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line.substr(prefix.size())));
    }
    return lines;
}

// ByTopic is not unique, so the edit test can give two articles the same Topic and see which of
// them counts as the first match.
const char kArticles[] = R"({"fields": [
    {"name": "ID", "type": "ftAutoInc"}, {"name": "题目", "type": "ftString", "size": 20},
    {"name": "Topic", "type": "ftInteger"}, {"name": "Content", "type": "ftBlob"}],
  "indexes": [{"name": "", "fields": ["ID"]},
    {"name": "ByTopic", "fields": ["Topic"], "unique": false}]})";

// Without any index there is no primary key, which changes what append prints and the order in
// which dump lists the records.
const char kLog[] = R"({"fields": [{"name": "Text", "type": "ftString", "size": 10}],
  "indexes": []})";

// Each Run is a separate run of the program on the same scratch directory, so a command sees only
// what the earlier ones left in the table's files.
class AdminRecordCommands : public ::testing::Test {
  protected:
    // The scratch directory is also the working directory, which lets an input line name a file
    // such as "a.rvf" without a path.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        return kestrio::tools::RunAdmin(dir_.Path(), args, input,
                                        {.workingDirectory = dir_.Path()});
    }
    void Create(const std::string& table, const char* definition) {
        // The temporary stream is closed at the end of this statement, so the definition is
        // completely written before the program reads it.
        std::ofstream(dir_ / "def.json") << definition;
        RunResult created = Run({"create", Data(), table, dir_ / "def.json"});
        ASSERT_EQ(created.exitCode, 0) << created.err;
    }
    std::string Data() const { return dir_.Path(); }
    std::vector<nlohmann::json> Dump(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"dump", Data(), "main"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult dumped = Run(args);
        // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns void.
        EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
        return JsonLines(dumped.out);
    }

    kestrio::os::ScratchDirectory dir_;
};

// The topics are appended as 3, 1, 2 for the IDs 1, 2, 3, so the order by ByTopic (2, 3, 1) cannot
// be mistaken for the primary order.
TEST_F(AdminRecordCommands, AppendThenDumpInIndexOrderWithinRanges) {
    Create("main", kArticles);
    std::ofstream(dir_ / "a.rvf") << "RVF bytes";
    RunResult appended =
        Run({"append", Data(), "main"},
            "{\"题目\": \"第一\", \"Topic\": 3, \"Content\": {\"file\": \"a.rvf\"}}\n"
            "\n"
            "{\"题目\": \"two\", \"Topic\": 1}\n"
            "{\"题目\": \"three\", \"Topic\": 2, \"Content\": {\"base64\": \"AAE=\"}}\n");
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    // The blank second input line is skipped and uses up no ID: four input lines give three
    // records, each answered with a line holding its key.
    EXPECT_EQ(appended.out, "{\"ID\":1}\n{\"ID\":2}\n{\"ID\":3}\n");

    std::vector<nlohmann::json> primary = Dump();
    ASSERT_EQ(primary.size(), 3u);
    EXPECT_EQ(primary[0]["题目"], "第一");
    // The nine bytes "RVF bytes" taken from the file, in base64; nine divides by three, so there
    // is no padding.
    EXPECT_EQ(primary[0]["Content"]["base64"], "UlZGIGJ5dGVz");
    EXPECT_EQ(primary[2]["Content"]["base64"], "AAE=");

    std::vector<nlohmann::json> byTopic = Dump({"--index", "ByTopic"});
    ASSERT_EQ(byTopic.size(), 3u);
    EXPECT_EQ(byTopic[0]["ID"], 2);
    EXPECT_EQ(byTopic[1]["ID"], 3);
    EXPECT_EQ(byTopic[2]["ID"], 1);

    struct Case {
        std::string from, to;
        std::string count;
    } cases[] = {{"1", "2", "2\n"}, {"3", "3", "1\n"}, {"2", "1", "0\n"}, {"4", "9", "0\n"}};
    // Both ends of a range belong to it: 1 to 2 counts two topics and 3 to 3 counts one. A range
    // that runs backwards or lies past the last topic is simply empty, with count 0 and exit code
    // 0.
    for (const Case& c : cases) {
        RunResult counted =
            Run({"dump", Data(), "main", "--index", "ByTopic", "--range", c.from, c.to, "--count"});
        EXPECT_EQ(counted.exitCode, 0) << counted.err;
        EXPECT_EQ(counted.out, c.count) << c.from << ".." << c.to;
    }
    std::vector<nlohmann::json> ranged = Dump({"--index", "ByTopic", "--range", "2", "3"});
    ASSERT_EQ(ranged.size(), 2u);
    // Topics 2 and 3 belong to the IDs 3 and 1, so the record with the lower topic comes first
    // although its ID is higher.
    EXPECT_EQ(ranged[0]["ID"], 3);

    // An index name the table does not have must end in an error and not in an empty dump that
    // looks like a valid answer.
    RunResult unknown = Run({"dump", Data(), "main", "--index", "Nothing"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("10022"), std::string::npos) << unknown.err;
}

TEST_F(AdminRecordCommands, AppendRefusesWhatCannotBeStoredAndKeepsEarlierRecords) {
    Create("main", kArticles);
    // Records are stored line by line: the first stays, the second is refused because of its
    // emoji, and the third is not reached. The output therefore lists ID 1 alone.
    RunResult emoji = Run({"append", Data(), "main"},
                          "{\"题目\": \"ok\"}\n{\"题目\": \"a😀\"}\n{\"题目\": \"never\"}\n");
    EXPECT_EQ(emoji.exitCode, 1);
    EXPECT_EQ(emoji.out, "{\"ID\":1}\n");
    EXPECT_NE(emoji.err.find("😀"), std::string::npos) << emoji.err;
    // Input that is not JSON ends with exit code 2, apart from the 1 for a value the table cannot
    // store.
    RunResult badLine = Run({"append", Data(), "main"}, "not json\n");
    EXPECT_EQ(badLine.exitCode, 2);
    RunResult badValue = Run({"append", Data(), "main"}, "{\"Topic\": \"x\"}\n");
    EXPECT_NE(badValue.exitCode, 0);
    RunResult unknownField = Run({"append", Data(), "main"}, "{\"Nope\": 1}\n");
    EXPECT_NE(unknownField.exitCode, 0);
    EXPECT_NE(unknownField.err.find("Nope"), std::string::npos) << unknownField.err;

    std::vector<nlohmann::json> rows = Dump();
    // One row after four failed runs shows that none of the refused lines left a partly filled
    // record behind.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["题目"], "ok");
}

TEST_F(AdminRecordCommands, EditAndDeleteTheFirstMatch) {
    Create("main", kArticles);
    ASSERT_EQ(Run({"append", Data(), "main"},
                  "{\"题目\": \"a\", \"Topic\": 1}\n{\"题目\": \"b\", \"Topic\": 1}\n"
                  "{\"题目\": \"c\", \"Topic\": 2}\n")
                  .exitCode,
              0);

    // Topic=1 fits the IDs 1 and 2, and only the first may change. Both --set changes go into one
    // edit, the second of them to the very field the record was found by.
    RunResult edited = Run({"edit", Data(), "main", "--where", "Topic=1", "--set", "题目=\"10\"",
                            "--set", "Topic=7", "--exclusive"});
    ASSERT_EQ(edited.exitCode, 0) << edited.err;
    ASSERT_EQ(edited.out.rfind("edited ", 0), 0u) << edited.out;
    nlohmann::json changed = JsonLines(edited.out, "edited ").at(0);
    EXPECT_EQ(changed["ID"], 1);
    EXPECT_EQ(changed["题目"], "10");  // a JSON string stays a string
    EXPECT_EQ(changed["Topic"], 7);

    // A bare b is not JSON, so the value is taken as text and needs no quotes.
    RunResult deleted = Run({"delete", Data(), "main", "--where", "题目=b"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(JsonLines(deleted.out, "deleted ").at(0)["ID"], 2);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"delete", Data(), "main", "--where", "ID=9"},
          std::vector<std::string>{"edit", Data(), "main", "--where", "题目=zz", "--set",
                                   "Topic=1"}}) {
        RunResult missing = Run(args);
        // Exit code 3 is kept for "nothing matched", so a script can tell it from the 1 and 2 of
        // the append test.
        EXPECT_EQ(missing.exitCode, 3);
        EXPECT_NE(missing.err.find("no record"), std::string::npos) << missing.err;
    }

    std::vector<nlohmann::json> rows = Dump();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["Topic"], 7);
    EXPECT_EQ(rows[1]["题目"], "c");
    // An edit of an indexed field and a delete both touch the indexes as well as the record, so
    // the table's own check has the last word.
    RunResult verified = Run({"verify", Data(), "main"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
}

TEST_F(AdminRecordCommands, WithoutAPrimaryKeyRowIdsAndRecordNumberOrder) {
    Create("main", kLog);
    RunResult appended = Run({"append", Data(), "main"}, "{\"Text\": \"x\"}\n{\"Text\": \"y\"}\n");
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    // With no key field to report, append answers with the row id instead.
    EXPECT_EQ(appended.out, "{\"_rowid\":1}\n{\"_rowid\":2}\n");
    ASSERT_EQ(Run({"delete", Data(), "main", "--where", "Text=x"}).exitCode, 0);
    // Row ids are not handed out again: id 1 went with the deleted record, yet the new one gets 3,
    // even if it takes over the freed slot.
    ASSERT_EQ(Run({"append", Data(), "main"}, "{\"Text\": \"z\"}\n").out, "{\"_rowid\":3}\n");
    // Record-number order, whichever slot the new record took.
    std::vector<nlohmann::json> rows = Dump();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LT(rows[0]["_recno"].get<int>(), rows[1]["_recno"].get<int>());
    // If the new record took slot 1, "z" is listed first; if it went behind the others, "y" is.
    EXPECT_EQ(rows[0]["Text"], rows[0]["_recno"] == 1 ? "z" : "y");
}

TEST(FieldAssignment, ValuesReadAsJsonOrAsText) {
    using kestrio::tools::ParseFieldAssignment;
    EXPECT_EQ(ParseFieldAssignment("ID=3").value, 3);
    EXPECT_EQ(ParseFieldAssignment("T=\"3\"").value, "3");
    // Only the first equals sign separates, so the later one stays in the value.
    EXPECT_EQ(ParseFieldAssignment("T=a=b").value, "a=b");
    EXPECT_TRUE(ParseFieldAssignment("T=null").value.is_null());
    EXPECT_THROW(ParseFieldAssignment("=3"), kestrio::tools::TValueError);
    EXPECT_THROW(ParseFieldAssignment("ID"), kestrio::tools::TValueError);
}

}  // namespace
