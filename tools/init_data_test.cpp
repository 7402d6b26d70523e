// init-data on real files in a temporary directory: the four encrypted tables and the Manager
// row read back through an engine cursor, the refusal of a directory already holding a table,
// the rollback of a failed run, and the command line end to end.
#include "tools/init_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "app/operator_passwords.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/table_files.h"
#include "platform/os/scratch_directory.h"
#include "tools/admin_test_support.h"

namespace kestrio::tools {
namespace {

// Two different values, so that a table encrypted with the wrong one of them shows up. Both keep
// within the engine's limit of 15 characters (10 and 11).
constexpr char kArticlePassword[] = "article-pw";
constexpr char kOperatorPassword[] = "operator-pw";

TInitDataRequest RequestFor(const std::string& directory, const std::string& manager = "s3cret") {
    TInitDataRequest request;
    request.directory = directory;
    request.managerPassword = manager;
    request.articlePassword = kArticlePassword;
    request.operatorPassword = kOperatorPassword;
    return request;
}

// Reads a table back as the program would, through an engine session holding `password`.
struct TTableReader {
    // Throws the engine's error when the password doesn't open the table, which the password tests
    // rely on. The destructor doesn't run in that case; the members alone are destroyed, in
    // reverse order.
    TTableReader(const std::string& directory, const std::string& table,
                 const std::string& password) {
        session.AddTablePassword(password);
        dir = session.OpenDataDirectory("db", app::EngineDirectory(directory));
        cursor = std::make_unique<engine::TDataCursor>(*dir, table);
        cursor->Open();
    }
    ~TTableReader() {
        // The cursor refers to the directory and has to go before it is closed.
        cursor.reset();
        session.CloseDataDirectory(dir);
    }
    // A value that holds no string, such as that of a field never set, comes back as "", so
    // callers can't tell it from an empty string.
    std::string String(const char* utf8Field) const {
        engine::TFieldValue value = cursor->FieldValue(app::EngineName(utf8Field));
        return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "";
    }
    // The session is declared first and the cursor last, so that the cursor is destroyed before
    // the session, also after a constructor that failed halfway.
    engine::TDataSession session;
    engine::TDataDirectory* dir = nullptr;
    std::unique_ptr<engine::TDataCursor> cursor;
};

// Returns 0 when the call ends normally. Only engine errors are turned into a code; another
// exception, such as TInitDataError, passes through and fails the test.
int EngineCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const engine::EVAROZIEngineError& error) {
        return error.EngineCode;
    }
    return 0;
}

TEST(InitData, CreatesTheEncryptedTablesAndTheManagerWithAHashedPassword) {
    os::ScratchDirectory scratch;
    // The path doesn't exist yet, so this run also covers making the folder.
    const std::string data = scratch / "data";  // created by init-data
    InitData(RequestFor(data, "s3cret"));

    EXPECT_EQ(ExistingApplicationTables(data),
              (std::vector<std::string>{"tree", "main", "power", "powerid"}));

    TTableReader power(data, app::kPowerTable, kOperatorPassword);
    ASSERT_EQ(power.cursor->CursorRecordCount(), 1);
    // With a single record both calls return 0: CursorFirst stops ahead of the record and
    // CursorNext moves onto it, after which its fields can be read.
    ASSERT_EQ(power.cursor->CursorFirst(), 0);
    ASSERT_EQ(power.cursor->CursorNext(), 0);
    EXPECT_EQ(power.String(app::kPowerName), "Manager");
    const std::string stored = power.String(app::kPowerPwd);
    EXPECT_TRUE(stored.starts_with("$argon2id$")) << "stored form must be the hashed one";
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_TRUE(app::StoredPasswordMatches(stored, "s3cret"));
    // Differs from the right password only in the case of one letter, so the match must be exact.
    EXPECT_FALSE(app::StoredPasswordMatches(stored, "S3cret"));

    // The article tables are under the other password, and main carries the topic index.
    TTableReader main(data, app::kMainTable, kArticlePassword);
    EXPECT_EQ(main.cursor->CursorRecordCount(), 0);
    // Selecting an index that the table lacks would fail here, so this shows that the schema's
    // topic index was really created.
    EXPECT_NO_THROW(main.cursor->CursorSetIndexName(app::EngineName(app::kMainTopicIndex)));
    EXPECT_EQ(main.cursor->IndexName(), app::EngineName(app::kMainTopicIndex));
}

TEST(InitData, AManagerWithoutPasswordKeepsAnEmptyPwd) {
    os::ScratchDirectory scratch;
    // The scratch directory itself is the target here, so init-data also has to work in an empty
    // folder that is already there.
    InitData(RequestFor(scratch.Path(), ""));
    TTableReader power(scratch.Path(), app::kPowerTable, kOperatorPassword);
    ASSERT_EQ(power.cursor->CursorFirst(), 0);
    ASSERT_EQ(power.cursor->CursorNext(), 0);
    EXPECT_EQ(power.String(app::kPowerName), "Manager");
    EXPECT_EQ(power.String(app::kPowerPwd), "");
}

TEST(InitData, TablesOpenOnlyWithTheirOwnPassword) {
    os::ScratchDirectory scratch;
    InitData(RequestFor(scratch.Path()));
    struct Case {
        const char* table;
        const char* password;
        int code;
    };
    // Code 0 stands for a table that opened. The two passwords are tried crosswise, tree with the
    // operator's and powerid with the article's, so a mix-up in InitData's choice between them
    // would fail two cases.
    for (const Case& c :
         {Case{"tree", kOperatorPassword, engine::VAROZI_NOTSUFFTABLERIGHTS},
          Case{"main", "wrong", engine::VAROZI_NOTSUFFTABLERIGHTS},
          Case{"powerid", kArticlePassword, engine::VAROZI_NOTSUFFTABLERIGHTS},
          Case{"tree", kArticlePassword, 0}, Case{"powerid", kOperatorPassword, 0}}) {
        // The reader is built and destroyed inside the lambda, so each case starts with a fresh
        // session that holds just the one password.
        EXPECT_EQ(EngineCodeOf([&] { TTableReader reader(scratch.Path(), c.table, c.password); }),
                  c.code)
            << c.table << " with " << c.password;
    }
}

// Looks only at the create request made from the schema and writes no files, so the empty
// directory and "pw" are mere fillers. A narrower power field could not take the hashed password
// whole.
TEST(InitData, StringWidthsHoldChineseTitlesTopicNamesAndTheHashedPassword) {
    struct Case {
        const char* table;
        const char* field;
        int atLeast;
    };
    for (const Case& c : {Case{"main", app::kMainTitle, 100}, Case{"tree", app::kTreeName, 100},
                          Case{"power", app::kPowerPwd, app::kArgon2idStoredLength}}) {
        engine::TTableCreateRequest request =
            app::CreateRequestFor(app::ApplicationTable(c.table), "", "pw");
        // Without this flag a field missing from the request would pass unnoticed, as the size
        // check would simply not run.
        bool found = false;
        for (const engine::TFieldDescriptor& field : request.fields) {
            if (field.Name() == app::EngineName(c.field)) {
                found = true;
                EXPECT_GE(field.Size(), c.atLeast) << c.field;
            }
        }
        EXPECT_TRUE(found) << c.field;
    }
}

// Each table is tried alone, because one is enough for a refusal. It is made with a password
// init-data doesn't know: the check looks for the table, not for whether it can be opened.
TEST(InitData, RefusesADirectoryHoldingAnyOfTheTablesAndLeavesItAlone) {
    for (const app::TSchemaTable& table : app::ApplicationTables()) {
        os::ScratchDirectory scratch;
        engine::CreateTableFiles(app::CreateRequestFor(table, scratch.Path(), "other"));
        EXPECT_THROW(InitData(RequestFor(scratch.Path())), TInitDataError) << table.name;
        // Exactly the table put there: none was added, and the rollback didn't take the one that
        // was found.
        EXPECT_EQ(ExistingApplicationTables(scratch.Path()), std::vector<std::string>{table.name});
    }
}

TEST(InitData, AFailedRunRemovesTheTablesItCreated) {
    os::ScratchDirectory scratch;
    TInitDataRequest request = RequestFor(scratch.Path());
    // Too long for the engine (1..15 characters): tree and main are made, power fails.
    request.operatorPassword = "a-password-far-too-long";
    // The failure must arrive as the engine's own error, not be replaced by one from the cleanup.
    EXPECT_NE(EngineCodeOf([&] { InitData(request); }), 0);
    EXPECT_TRUE(ExistingApplicationTables(scratch.Path()).empty());
    // A second run in the same folder succeeds only if the failed one left nothing that counts as
    // a table.
    EXPECT_NO_THROW(InitData(RequestFor(scratch.Path())));
}

// Passing false for the terminal flag keeps the guard from touching the terminal the tests run in.
TEST(InitData, ManagerPasswordIsAskedTwiceAndMustMatch) {
    std::ostringstream prompts;
    std::istringstream same("pw one\npw one\n");
    EXPECT_EQ(AskManagerPassword(same, prompts, false), "pw one");
    EXPECT_NE(prompts.str().find("Repeat"), std::string::npos);
    std::istringstream differ("pw one\npw two\n");
    EXPECT_THROW(AskManagerPassword(differ, prompts, false), TInitDataError);
    // The first entry is read, then the input ends, so the repeat fails in ReadSecretLine before
    // anything is compared.
    std::istringstream missing("only\n");
    EXPECT_THROW(AskManagerPassword(missing, prompts, false), TInitDataError);
}

// ---- the command line ----

using TRun = TAdminRun;

// Shortens the calls below: the scratch directory object stands in for its path and the
// environment is the only option. The inner call is qualified to reach the shared helper.
TRun RunAdmin(const os::ScratchDirectory& scratch, const std::vector<std::string>& args,
              const std::string& input, const std::vector<std::string>& environment = {}) {
    return tools::RunAdmin(scratch.Path(), args, input, {.environment = environment});
}

TEST(InitDataCommand, CreatesOnceReadsThePasswordFileAndOpensWithAppSettings) {
    os::ScratchDirectory scratch;
    const std::string data = scratch / "data", passwordFile = scratch / "manager.txt";
    std::ofstream(passwordFile) << "from-file\n";

    // No environment is passed, so the tables get the program's own password settings; the dump
    // with --app below has to arrive at the same ones.
    TRun created =
        RunAdmin(scratch, {"init-data", data, "--manager-password-file", passwordFile}, "");
    ASSERT_EQ(created.exitCode, 0) << created.err;

    TRun again =
        RunAdmin(scratch, {"init-data", data, "--manager-password-file", passwordFile}, "");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already holds"), std::string::npos) << again.err;

    TRun dumped = RunAdmin(scratch, {"--app", "dump", data, "power"}, "");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("\"Manager\""), std::string::npos) << dumped.out;
    // The dump shows the row decrypted, so a password stored in clear would be visible in it.
    EXPECT_EQ(dumped.out.find("from-file"), std::string::npos) << "no clear password stored";

    // The same dump without --app has no password to offer and must fail. Only the engine's code
    // is looked for, not the wording.
    TRun withoutPasswords = RunAdmin(scratch, {"dump", data, "power"}, "");
    EXPECT_EQ(withoutPasswords.exitCode, 1);
    EXPECT_NE(withoutPasswords.err.find("10498"), std::string::npos) << withoutPasswords.err;
}

// The operator table holds the password hashes: nobody but the owner reads the folder or a
// file in it, whatever the umask; a table created later in it follows the folder.
TEST(InitDataCommand, TheDataFolderAndItsFilesAreTheOwnersAlone) {
    os::ScratchDirectory scratch;
    const std::string data = scratch / "data", passwordFile = scratch / "manager.txt";
    std::ofstream(passwordFile) << "pw\n";
    // The child inherits this mask, under which default modes would come out as 0755 and 0644, so
    // the strict modes below can only come from the program. The old mask is restored before the
    // first assertion that may leave the test.
    const mode_t oldMask = ::umask(022);
    TRun created =
        RunAdmin(scratch, {"init-data", data, "--manager-password-file", passwordFile}, "");
    ::umask(oldMask);
    ASSERT_EQ(created.exitCode, 0) << created.err;
    namespace fs = std::filesystem;
    // Masked to the nine permission bits, so a set-group-ID bit taken over from the parent folder
    // doesn't matter.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(data)) {
        EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << entry.path();
        ++files;
    }
    // A lower bound, so that the loop can't pass by finding hardly any files.
    EXPECT_GE(files, 10);

    std::ofstream(scratch / "def.json") << R"({"fields": [{"name": "A", "type": "ftInteger"}]})";
    // Made by the create command, which doesn't go through InitData and its final pass over the
    // modes: here the engine alone must follow the folder.
    ASSERT_EQ(RunAdmin(scratch, {"create", data, "extra", scratch / "def.json"}, "").exitCode, 0);
    EXPECT_EQ(fs::status(data + "/extra.DAT").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(InitDataCommand, PasswordsFromTheEnvironmentAndFromStandardInput) {
    os::ScratchDirectory scratch;
    const std::string data = scratch / "data";
    const std::vector<std::string> environment = {"KESTRIO_ARTICLE_PASSWORD=envarticle",
                                                  "KESTRIO_OPERATOR_PASSWORD=envoperator"};
    // Without a password file the command asks on standard input. The entries differ, so it must
    // stop before a table is made.
    TRun differing = RunAdmin(scratch, {"init-data", data}, "one\ntwo\n", environment);
    EXPECT_EQ(differing.exitCode, 1);
    EXPECT_TRUE(ExistingApplicationTables(data).empty());

    TRun created = RunAdmin(scratch, {"init-data", data}, "same\nsame\n", environment);
    ASSERT_EQ(created.exitCode, 0) << created.err;
    // The temporary opens the table and closes it again within the statement, so only the opening
    // is tested.
    EXPECT_NO_THROW(TTableReader(data, "main", "envarticle"));
    EXPECT_NO_THROW(TTableReader(data, "power", "envoperator"));
    EXPECT_EQ(RunAdmin(scratch, {"--app", "dump", data, "main"}, "").exitCode, 1)
        << "the built-in passwords do not open tables made with others";
    // The same dump succeeds once the environment is passed, so the failure above was due to the
    // passwords and not to the table.
    EXPECT_EQ(RunAdmin(scratch, {"--app", "dump", data, "main"}, "", environment).exitCode, 0);
}

}  // namespace
}  // namespace kestrio::tools
