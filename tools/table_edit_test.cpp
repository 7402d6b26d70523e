// kestrio-admin append, dump (index order, ranges, counts), edit and delete run as the real
// program on real tables in a temporary directory, all through the table component.
#include "tools/table_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Drops prefix.size() characters from each line without comparing them to the prefix, so a caller
// that passes one checks for it first. A line that is not JSON throws from parse and fails the
// test; empty text gives an empty vector.
std::vector<nlohmann::json> JsonLines(const std::string& text, const std::string& prefix = "") {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line.substr(prefix.size())));
    }
    return lines;
}

// ByTopic is not unique, so several records can share a Topic, which the edit test relies on. The
// size of 20 is the bound that the long-string cases cross.
const char kArticles[] = R"({"fields": [
    {"name": "ID", "type": "ftAutoInc"}, {"name": "题目", "type": "ftString", "size": 20},
    {"name": "Topic", "type": "ftInteger"}, {"name": "Content", "type": "ftBlob"}],
  "indexes": [{"name": "", "fields": ["ID"]},
    {"name": "ByTopic", "fields": ["Topic"], "unique": false}]})";

// With no index at all, append has no key to print and the dump falls back to record-number order.
const char kLog[] = R"({"fields": [{"name": "Text", "type": "ftString", "size": 10}],
  "indexes": []})";

class AdminRecordCommands : public ::testing::Test {
  protected:
    // The program runs inside the scratch directory, so a relative path in the input, such as
    // {"file": "a.rvf"}, resolves to a file the test wrote there.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        return kestrio::tools::RunAdmin(dir_.Path(), args, input,
                                        {.workingDirectory = dir_.Path()});
    }
    // The temporary stream closes at the end of its statement, so the definition is on disk before
    // the program starts. ASSERT_EQ returns from this helper only: the calling test goes on after
    // a failed create.
    void Create(const std::string& table, const char* definition) {
        std::ofstream(dir_ / "def.json") << definition;
        RunResult created = Run({"create", Data(), table, dir_ / "def.json"});
        ASSERT_EQ(created.exitCode, 0) << created.err;
    }
    std::string Data() const { return dir_.Path(); }
    // An EXPECT is used because ASSERT macros need a void function; after a failed dump the output
    // is still parsed and returned.
    std::vector<nlohmann::json> Dump(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"dump", Data(), "main"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult dumped = Run(args);
        EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
        return JsonLines(dumped.out);
    }

    kestrio::os::ScratchDirectory dir_;
};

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
    // Three objects give three IDs: the blank line in the input neither prints anything nor uses
    // up a number.
    EXPECT_EQ(appended.out, "{\"ID\":1}\n{\"ID\":2}\n{\"ID\":3}\n");

    std::vector<nlohmann::json> primary = Dump();
    ASSERT_EQ(primary.size(), 3u);
    EXPECT_EQ(primary[0]["题目"], "第一");
    // The 9 bytes of "RVF bytes" become 12 characters without padding; the two bytes of "AAE="
    // come back with the same padding they went in with.
    EXPECT_EQ(primary[0]["Content"]["base64"], "UlZGIGJ5dGVz");
    EXPECT_EQ(primary[2]["Content"]["base64"], "AAE=");

    std::vector<nlohmann::json> byTopic = Dump({"--index", "ByTopic"});
    ASSERT_EQ(byTopic.size(), 3u);
    // Topics 1, 2 and 3 belong to the records with ID 2, 3 and 1, so this order differs from the
    // primary one.
    EXPECT_EQ(byTopic[0]["ID"], 2);
    EXPECT_EQ(byTopic[1]["ID"], 3);
    EXPECT_EQ(byTopic[2]["ID"], 1);

    // The stored topics are 1, 2 and 3 and both ends count, so 1..2 selects two and 3..3 one. A
    // reversed range and one beyond the values select nothing and still exit 0.
    struct Case {
        std::string from, to;
        std::string count;
    } cases[] = {{"1", "2", "2\n"}, {"3", "3", "1\n"}, {"2", "1", "0\n"}, {"4", "9", "0\n"}};
    for (const Case& c : cases) {
        RunResult counted =
            Run({"dump", Data(), "main", "--index", "ByTopic", "--range", c.from, c.to, "--count"});
        EXPECT_EQ(counted.exitCode, 0) << counted.err;
        EXPECT_EQ(counted.out, c.count) << c.from << ".." << c.to;
    }
    std::vector<nlohmann::json> ranged = Dump({"--index", "ByTopic", "--range", "2", "3"});
    ASSERT_EQ(ranged.size(), 2u);
    EXPECT_EQ(ranged[0]["ID"], 3);

    RunResult unknown = Run({"dump", Data(), "main", "--index", "Nothing"});
    // An unknown index name is a failure on the data (1), not on the command line (2).
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("10022"), std::string::npos) << unknown.err;
}

TEST_F(AdminRecordCommands, AppendRefusesWhatCannotBeStoredAndKeepsEarlierRecords) {
    Create("main", kArticles);
    // Lines are stored one by one: the first stays when the second is refused, and the third is
    // not reached, so only ID 1 is printed.
    RunResult emoji = Run({"append", Data(), "main"},
                          "{\"题目\": \"ok\"}\n{\"题目\": \"a😀\"}\n{\"题目\": \"never\"}\n");
    EXPECT_EQ(emoji.exitCode, 1);
    EXPECT_EQ(emoji.out, "{\"ID\":1}\n");
    EXPECT_NE(emoji.err.find("😀"), std::string::npos) << emoji.err;
    RunResult badLine = Run({"append", Data(), "main"}, "not json\n");
    EXPECT_EQ(badLine.exitCode, 1);
    RunResult badValue = Run({"append", Data(), "main"}, "{\"Topic\": \"x\"}\n");
    EXPECT_NE(badValue.exitCode, 0);
    RunResult unknownField = Run({"append", Data(), "main"}, "{\"Nope\": 1}\n");
    EXPECT_NE(unknownField.exitCode, 0);
    EXPECT_NE(unknownField.err.find("Nope"), std::string::npos) << unknownField.err;

    std::vector<nlohmann::json> rows = Dump();
    // The three later runs each fail on their single line and add nothing, which leaves the "ok"
    // record alone.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["题目"], "ok");
}

// Each hostile or unstorable line stops the run with exit 1, names its line and (for a value)
// its field, and leaves the table with the records of the lines before it only.
TEST_F(AdminRecordCommands, AppendRefusesHostileLinesNamingTheLineAndField) {
    Create("main", kArticles);
    std::ofstream(dir_ / "big.rvf") << "RVF";
    ::mkfifo((dir_ / "pipe").c_str(), 0600);
    // A parser that recursed once per bracket could run out of stack on 100000 levels, so the
    // nesting limit has to stop it first.
    const std::string deep =
        "{\"Topic\":" + std::string(100000, '[') + "1" + std::string(100000, ']') + "}";
    // Some cases sit just past a limit: 21 letters in a field of 20, and 18446744073709551615,
    // which fits an unsigned but not a signed 64-bit integer. Eleven Chinese characters are
    // refused by the same field, so its size counts stored bytes and not characters. -1.9 must be
    // refused, not cut to -1.
    struct Case {
        std::string line;
        const char* field;  // nullptr when the line fails as a whole
        const char* says;
    } cases[] = {
        {deep, nullptr, "nested more than"},
        {R"({"Content": {"file": "/dev/zero"}})", "Content", "not a regular file"},
        {R"({"Content": {"file": "pipe"}})", "Content", "not a regular file"},
        {R"({"Content": {"file": "absent.rvf"}})", "Content", "cannot read the file"},
        {R"({"Topic": 1.5})", "Topic", "not a whole number"},
        {R"({"Topic": -1.9})", "Topic", "not a whole number"},
        {R"({"Topic": 1e300})", "Topic", "beyond the range"},
        {R"({"Topic": 18446744073709551615})", "Topic", "beyond the range"},
        {R"({"题目": ")" + std::string(21, 'x') + "\"}", "题目", "longer than the field"},
        {R"({"题目": "一二三四五六七八九十一"})", "题目", "longer than the field"},
        {R"({"题目": "a\u0000b"})", nullptr, "NUL"},
        {R"({"a\u0000": 1})", nullptr, "NUL"},
        {R"({"Topic": 1, "Topic": 2})", nullptr, "appears twice"},
        {R"({"Topic": "x"})", "Topic", "not a valid integer"},
        {R"({"Topic": {"base64": 5}})", "Topic", "does not fit"},
        {R"({"Topic": 1)", nullptr, "not JSON"},
        {R"([1])", nullptr, "not a JSON object"},
    };
    for (const Case& c : cases) {
        // The nested case is over 200000 characters long, so the trace shows only its start.
        SCOPED_TRACE(c.line.substr(0, 60));
        // The good line in front proves that the message counts lines, and it leaves one record
        // per case to be counted after the loop.
        RunResult refused = Run({"append", Data(), "main"}, "{\"Topic\": 9}\n" + c.line + "\n");
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_NE(refused.err.find("line 2"), std::string::npos) << refused.err;
        if (c.field != nullptr) {
            EXPECT_NE(refused.err.find(std::string("field ") + c.field), std::string::npos)
                << refused.err;
        }
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    }
    std::vector<nlohmann::json> rows = Dump();
    EXPECT_EQ(rows.size(), std::size(cases)) << "only each run's first line was stored";

    // Whole numbers written with a point are whole; --truncate lets a long string be cut.
    RunResult accepted = Run({"append", Data(), "main", "--truncate"},
                             R"({"Topic": 2.0, "题目": ")" + std::string(25, 'y') + "\"}\n");
    ASSERT_EQ(accepted.exitCode, 0) << accepted.err;
    rows = Dump();
    EXPECT_EQ(rows.back()["Topic"], 2);
    // The 25 letters are cut to the field's 20, and 2.0 has been stored as the integer 2.
    EXPECT_EQ(rows.back()["题目"], std::string(20, 'y'));
}

TEST_F(AdminRecordCommands, EditAndDeleteTheFirstMatch) {
    Create("main", kArticles);
    // Two records share Topic 1, so the edit below has to pick the first of them, ID 1.
    ASSERT_EQ(Run({"append", Data(), "main"},
                  "{\"题目\": \"a\", \"Topic\": 1}\n{\"题目\": \"b\", \"Topic\": 1}\n"
                  "{\"题目\": \"c\", \"Topic\": 2}\n")
                  .exitCode,
              0);

    RunResult edited = Run({"edit", Data(), "main", "--where", "Topic=1", "--set", "题目=\"10\"",
                            "--set", "Topic=7", "--exclusive"});
    ASSERT_EQ(edited.exitCode, 0) << edited.err;
    // rfind with position 0 matches only at the start of the text; JsonLines then cuts the prefix
    // off unchecked.
    ASSERT_EQ(edited.out.rfind("edited ", 0), 0u) << edited.out;
    nlohmann::json changed = JsonLines(edited.out, "edited ").at(0);
    EXPECT_EQ(changed["ID"], 1);
    EXPECT_EQ(changed["题目"], "10");  // a JSON string stays a string
    EXPECT_EQ(changed["Topic"], 7);

    // A bare b is not JSON and is taken as the text "b".
    RunResult deleted = Run({"delete", Data(), "main", "--where", "题目=b"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(JsonLines(deleted.out, "deleted ").at(0)["ID"], 2);

    // A well-formed request that matches no record has its own exit status, 3, apart from failures
    // (1) and usage errors (2).
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"delete", Data(), "main", "--where", "ID=9"},
          std::vector<std::string>{"edit", Data(), "main", "--where", "题目=zz", "--set",
                                   "Topic=1"}}) {
        RunResult missing = Run(args);
        EXPECT_EQ(missing.exitCode, 3);
        EXPECT_NE(missing.err.find("no record"), std::string::npos) << missing.err;
    }

    std::vector<nlohmann::json> rows = Dump();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["Topic"], 7);
    EXPECT_EQ(rows[1]["题目"], "c");
    // Verifying afterwards shows that the edit and the delete left the table's files consistent,
    // not just that the dump looks right.
    RunResult verified = Run({"verify", Data(), "main"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
}

TEST_F(AdminRecordCommands, WithoutAPrimaryKeyRowIdsAndRecordNumberOrder) {
    Create("main", kLog);
    RunResult appended = Run({"append", Data(), "main"}, "{\"Text\": \"x\"}\n{\"Text\": \"y\"}\n");
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    EXPECT_EQ(appended.out, "{\"_rowid\":1}\n{\"_rowid\":2}\n");
    ASSERT_EQ(Run({"delete", Data(), "main", "--where", "Text=x"}).exitCode, 0);
    // Row id 1 was freed by the delete but is not given out again: the new record gets 3.
    ASSERT_EQ(Run({"append", Data(), "main"}, "{\"Text\": \"z\"}\n").out, "{\"_rowid\":3}\n");
    // Record-number order, whichever slot the new record took.
    std::vector<nlohmann::json> rows = Dump();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LT(rows[0]["_recno"].get<int>(), rows[1]["_recno"].get<int>());
    // Both placements are accepted: if z took the freed slot 1 it comes first, otherwise y in slot
    // 2 does.
    EXPECT_EQ(rows[0]["Text"], rows[0]["_recno"] == 1 ? "z" : "y");
}

TEST(FieldAssignment, ValuesReadAsJsonOrAsText) {
    using kestrio::tools::ParseFieldAssignment;
    EXPECT_EQ(ParseFieldAssignment("ID=3").value, 3);
    EXPECT_EQ(ParseFieldAssignment("T=\"3\"").value, "3");
    // Only the first "=" splits, so the value keeps its own; "a=b" is not JSON and stays text.
    EXPECT_EQ(ParseFieldAssignment("T=a=b").value, "a=b");
    EXPECT_TRUE(ParseFieldAssignment("T=null").value.is_null());
    EXPECT_THROW(ParseFieldAssignment("=3"), kestrio::tools::TUsageError);
    EXPECT_THROW(ParseFieldAssignment("ID"), kestrio::tools::TUsageError);
    // A repeated key is valid JSON syntax, so the text passes accept() and is then refused by
    // ParseJsonInput instead of falling back to a plain string.
    EXPECT_THROW(ParseFieldAssignment("T={\"a\": 1, \"a\": 2}"), kestrio::tools::TValueError);
}

}  // namespace
