// kestrio-admin run as a program on a temporary directory: create and info, their exit codes
// and messages.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/storage/record.h"
#include "engine/storage/table_files.h"
#include "platform/os/scratch_directory.h"
#include "tools/admin_test_support.h"

namespace {

using RunResult = kestrio::tools::TAdminRun;
using kestrio::tools::ReadWholeFile;

// GoogleTest builds a new fixture object for each test, so each one has its own dir_ and tables
// made in one test are not seen by another. The helpers supply the folder as an argument and as a
// path for definition files.
class AdminTool : public ::testing::Test {
  protected:
    // Runs the real program with these arguments, standard input from `input`.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        return kestrio::tools::RunAdmin(dir_.Path(), args, input);
    }
    // Each call writes the same def.json, so a second call replaces the first definition; the
    // tests that need several files at once write the others themselves. The stream is a
    // temporary, closed at the end of its statement, so the text is on disk before the path is
    // returned.
    std::string WriteDefinition(const std::string& text) {
        std::string path = dir_ / "def.json";
        std::ofstream(path) << text;
        return path;
    }
    std::string Data() const { return dir_.Path(); }

    kestrio::os::ScratchDirectory dir_;
};

// Mixes an auto-increment key, a string with constraints, a date with a default, a BLOB and an
// integer, so that one table exercises all three files. The Chinese names also check that UTF-8
// names come back unchanged.
const char kArticles[] = R"({
  "description": "文章表", "locale": "ANSI Standard", "blockSize": 512, "userVersion": [1, 0],
  "fields": [
    {"name": "ID", "type": "ftAutoInc"},
    {"name": "题目", "type": "ftString", "size": 10, "required": true, "case": "upper"},
    {"name": "开始日", "type": "ftDate", "default": "CURRENT_DATE"},
    {"name": "内容", "type": "ftBlob"},
    {"name": "目录树号", "type": "ftInteger"}],
  "indexes": [
    {"name": "", "fields": ["ID"]},
    {"name": "目录树号", "fields": ["目录树号"], "unique": false, "compression": "leading"}]})";

// Goes through the real program twice, so what info reports was read back from the files that
// create wrote and not from memory.
TEST_F(AdminTool, CreateThenInfoDescribesTheTable) {
    RunResult created = Run({"create", Data(), "main", WriteDefinition(kArticles)});
    ASSERT_EQ(created.exitCode, 0) << created.err;

    RunResult info = Run({"info", Data(), "main"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    nlohmann::json table = nlohmann::json::parse(info.out);
    EXPECT_EQ(table["table"], "main");
    EXPECT_EQ(table["version"], 5);
    EXPECT_EQ(table["description"], "文章表");
    // Left as a sum so that each part can be checked against the definition: 40 bytes in all. The
    // first 9 equal the offset expected below for the second field, and the 12 belong to the
    // string of size 10.
    EXPECT_EQ(table["recordSize"], 9 + 12 + 5 + 9 + 5);
    EXPECT_EQ(table["fieldCount"], 5);
    EXPECT_EQ(table["blobFieldCount"], 1);
    // The table is still empty, so the first record will get number 1, which is the _recno seen in
    // the dump of the encrypted table below.
    EXPECT_EQ(table["nextRecordNumber"], 1);
    EXPECT_EQ(table["encrypted"], false);
    EXPECT_EQ(table["localeName"], "ANSI Standard");
    EXPECT_EQ(table["userMajorVersion"], 1);
    EXPECT_EQ(table["engineBuild"], 32500);
    const auto& title = table["fields"][1];
    EXPECT_EQ(title["name"], "题目");
    EXPECT_EQ(title["type"], "ftString");
    EXPECT_EQ(title["offset"], 9);
    EXPECT_EQ(title["required"], true);
    EXPECT_EQ(title["case"], "upper");
    EXPECT_EQ(table["fields"][0]["offset"], 5);
    EXPECT_EQ(table["fields"][2]["default"], "CURRENT_DATE");
    const auto& indexes = table["indexes"];
    // Two indexes come from the definition and two, checked by name below, are added by the
    // engine. This is an ASSERT because the lines after it read entries 0 to 3.
    ASSERT_EQ(indexes.size(), 4u);
    EXPECT_EQ(indexes[0]["slot"], 0);
    EXPECT_EQ(indexes[0]["keyLength"], 5);
    EXPECT_EQ(indexes[1]["name"], "目录树号");
    EXPECT_EQ(indexes[1]["fields"][0], "目录树号");
    EXPECT_EQ(indexes[1]["keyLength"], 9);
    EXPECT_EQ(indexes[1]["compression"], "leading");
    EXPECT_EQ(indexes[2]["name"], "Sys Deleted");
    EXPECT_EQ(indexes[3]["name"], "Sys Text");
    EXPECT_EQ(table["blobNextBlock"], 1);

    // Compared in full and not searched: FailureDetail has nothing to say for this code, so a
    // second line on standard error would fail the test.
    RunResult again = Run({"create", Data(), "main", WriteDefinition(kArticles)});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "VAROZI Engine Error # 13060 The table 'main' already exists\n");
}

TEST_F(AdminTool, EngineFailuresExitWithOneAndTheEngineMessage) {
    // The folder exists and the index check lets an absent table through, so the engine's open
    // reports it. Only the .DAT is listed, although the .IDX is absent too, because the search for
    // missing files stops at the data file.
    RunResult missing = Run({"info", Data(), "nothing"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "VAROZI Engine Error # 11010 Table 'nothing' does not exist\n"
              "kestrio-admin: missing: " +
                  Data() + "/nothing.DAT\n");

    // A definition that is valid JSON but not a valid table has to come back as the engine's
    // error, naming the field and the table, with no detail line after it.
    RunResult tooWide = Run(
        {"create", Data(), "wide", WriteDefinition(R"({"fields": [{"name": "S", "type": "ftString",
                                                             "size": 251}]})")});
    EXPECT_EQ(tooWide.exitCode, 1);
    EXPECT_EQ(tooWide.err,
              "VAROZI Engine Error # 10000 Invalid field definition specified for the field 'S' "
              "in the table 'wide'\n");
}

// What is wrong is said, and where: the missing file, the folder that is not there, the full
// disk (here a file-size limit, which must not kill the program).
TEST_F(AdminTool, FailuresOnDataExitWithOneNamingTheFileOrFolder) {
    const std::string definition = WriteDefinition(kArticles);
    // Cut off after the opening brace, so the parser fails at the end of the input.
    std::ofstream(dir_ / "broken.json") << "{";
    std::ofstream(dir_ / "unstorable.json")
        << R"({"fields": [{"name": "한", "type": "ftInteger"}]})";
    ASSERT_EQ(Run({"create", Data(), "main", definition}).exitCode, 0);
    // The .DAT and .IDX stay, so the command passes the index check and it is the open that fails
    // and gets the "missing" detail. The noidx table below is the opposite case and is stopped by
    // the check itself.
    std::filesystem::remove(dir_ / "main.BLB");
    ASSERT_EQ(Run({"create", Data(), "noidx", definition}).exitCode, 0);
    std::filesystem::remove(dir_ / "noidx.IDX");
    // Each case gives the arguments and a part of the message. A part is enough here because the
    // rest comes from the engine or the JSON library.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"dump", Data(), "main"}, "missing: " + Data() + "/main.BLB"},
        {{"create", Data() + "/nowhere", "t", definition},
         "the folder " + Data() + "/nowhere does not exist"},
        {{"dump", Data() + "/nowhere", "main"}, "the folder " + Data() + "/nowhere does not exist"},
        {{"dump", Data(), "noidx"}, "a reading command creates no files"},
        {{"info", Data(), "noidx"}, "a reading command creates no files"},
        {{"verify", Data(), "noidx"}, "a reading command creates no files"},
        {{"create", Data(), "t", dir_ / "none.json"}, "cannot read"},
        {{"create", Data(), "t", dir_ / "broken.json"}, "not valid JSON"},
        {{"create", Data(), "t", dir_ / "unstorable.json"}, "936"},
    };
    // The checks inside are EXPECTs, so one failing case does not hide the others, and the trace
    // names the command and folder concerned.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    // A refused command must leave nothing behind: create made no folder, and the three reading
    // commands did not bring the index file back.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "noidx.IDX"));

    // The .BLB is already gone, so this clears the rest of main. Otherwise create would stop at
    // "already exists" and never reach the write that is to fail.
    std::filesystem::remove(dir_ / "main.DAT");
    std::filesystem::remove(dir_ / "main.IDX");
    // With files limited to 2000 bytes, creating the table fails partway through. Since the
    // program ignores SIGXFSZ, the write returns an error, and the run ends with status 1 and the
    // disk-full detail instead of a signal.
    RunResult limited = kestrio::tools::RunAdmin(
        dir_.Path(), {"create", Data(), "main", definition}, "", {.fileSizeLimit = 2000});
    EXPECT_EQ(limited.exitCode, 1) << "killed by SIGXFSZ instead";
    EXPECT_NE(limited.err.find("9218"), std::string::npos) << limited.err;
    EXPECT_NE(limited.err.find("is full"), std::string::npos) << limited.err;
}

TEST_F(AdminTool, BadArgumentsExitWithTwo) {
    const std::string good = WriteDefinition(R"({"fields": [{"name": "A", "type": "ftInteger"}]})");
    struct Case {
        std::vector<std::string> args;
        const char* errContains;
    };
    // The first four are refused by the command line parser: no subcommand, an unknown one, a
    // missing DEF and a missing TABLE. The last one parses and is refused in ChangeRecords. Table
    // t does not exist, so status 2 instead of 1 also shows that the condition is checked before
    // the table is opened.
    const Case cases[] = {
        {{}, ""},
        {{"drop", Data(), "t"}, ""},
        {{"create", Data(), "t"}, ""},
        {{"info", Data()}, ""},
        {{"edit", Data(), "t", "--where", "novalue", "--set", "A=1"}, "is not FIELD=VALUE"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        RunResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.errContains), std::string::npos) << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "t.DAT"));
}

// An encrypted table made by create --password opens for info and dump only with it; the
// password may come on standard input; one of 16 characters is refused by the engine.
TEST_F(AdminTool, EncryptedTablesAreCreatedInspectedAndDumpedWithTheirPassword) {
    const std::string definition = WriteDefinition(kArticles);
    // The two passwords sit on either side of the limit: this one has 16 characters and must fail,
    // the next has 15 and must work.
    RunResult tooLong =
        Run({"create", Data(), "main", definition, "--password", "sixteen-chars-xy"});
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.err.find("10015"), std::string::npos) << tooLong.err;
    // The refusal comes before any file is written, so the next create can use the same name.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "main.DAT"));

    RunResult created =
        Run({"create", Data(), "main", definition, "--password", "-"}, "fifteen-chars-x\n");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    // The password was piped in at creation and is given on the command line here. That this opens
    // the table shows that both ways yield the same text, without the line end.
    RunResult appended =
        Run({"append", Data(), "main", "--password", "fifteen-chars-x"},
            "{\"题目\": \"第一篇\", \"开始日\": \"2004-02-21\", \"目录树号\": 42}\n");
    ASSERT_EQ(appended.exitCode, 0) << appended.err;

    // Both commands are tried because they open the table by different routes: info opens the
    // table files itself, while dump goes through DumpTable.
    for (const char* command : {"info", "dump"}) {
        RunResult refused = Run({command, Data(), "main"});
        EXPECT_EQ(refused.exitCode, 1) << command;
        EXPECT_EQ(refused.err,
                  "VAROZI Engine Error # 10498 Insufficient rights to the table 'main', a "
                  "password is required\n");
    }
    RunResult info = Run({"info", Data(), "main", "--password", "fifteen-chars-x"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["encrypted"], true);
    RunResult dump = Run({"dump", Data(), "main", "--password", "-"}, "fifteen-chars-x\n");
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // The appended line gave neither ID nor the BLOB: ID is filled by auto-increment with 1 and
    // the BLOB reads as null. The fields come out in the order of the definition.
    EXPECT_EQ(dump.out,
              "{\"_recno\":1,\"_rowid\":1,\"ID\":1,\"题目\":\"第一篇\",\"开始日\":\"2004-02-21\","
              "\"内容\":null,\"目录树号\":42}\n");
}

// Help needs neither DIR nor TABLE and ends with status 0, although the parser reports it by an
// exception. The keys below are a sample of what the footer of info must list.
TEST_F(AdminTool, HelpListsTheInfoKeys) {
    RunResult help = Run({"info", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* key :
         {"changeCounter", "nextRecordNumber", "passwordVerifierLength", "localeLanguage",
          "lastBlobId", "engineBuild", "fields[]", "indexes[]"}) {
        EXPECT_NE(help.out.find(key), std::string::npos) << key;
    }
}

}  // namespace
