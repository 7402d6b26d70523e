// Tests of opening tables through a session: file names, one shared TDataTable per name,
// exclusive conflicts inside a session, between sessions and between processes, the password
// check at open and at a header read, the missing .IDX, the missing table.
#include "engine/data_table.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/data_directory.h"
#include "engine/session_list.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "platform/dataset/database_error.h"
#include "platform/os/file_system.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"

namespace kestrio::engine {
namespace {

using dataset::TComponent;
using testing::EngineCodeOfCall;
using testing::EngineErrorOfCall;
using testing::Field;

// Table files are written into a scratch directory, then opened by file name through a session and
// one of its databases; the tests look at the returned TDataTable, its use count, or the engine
// error raised instead. Sessions and databases made by the fixture's helpers belong to form, while
// the default session outlives a test and is only deactivated. An open is paired with a close
// through the same database, because later steps depend on the count having dropped. This function
// gives paths the backslash form a create request takes; databases get the scratch path unchanged.
std::string EnginePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\";
}

// The length test comes first because the subtraction is unsigned: a text shorter than the tail
// would otherwise give a huge start position and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class DataTableTest : public ::testing::Test {
  protected:
    // The form goes first, taking the test's sessions and databases with it. The default session
    // is shared by the whole test program, so it is deactivated to keep its state out of the next
    // test.
    void TearDown() override {
        form.reset();
        DefaultVAROZISession().SetActive(false);
    }

    // A table with an auto-increment key, a title and a memo (so it has a .BLB file).
    void CreateTable(const std::string& name, const std::string& password = {}) {
        TTableCreateRequest request;
        request.directory = EnginePath(scratch.Path());
        request.tableName = name;
        request.fields = {Field("ID", ftAutoInc), Field("Title", ftString, 20),
                          Field("Content", ftMemo)};
        // Field numbers count from 1 here, so 1 is ID, the first entry of the list above.
        request.primaryIndex.fieldNumbers = {1};
        // An empty password means a plain table, so callers that leave the argument out get an
        // unencrypted one.
        request.encrypted = !password.empty();
        request.password = password;
        CreateTableFiles(request);
    }

    // The form owns the returned session, so callers must not delete it.
    TVAROZISession* NewSession(const std::string& name) {
        auto* session = new TVAROZISession(form.get());
        session->SetSessionName(name);
        return session;
    }

    // The database finds its session by name, not by pointer, so the session must have been named
    // before this call. Two sessions can each have a database of the same name, which the conflict
    // tests use.
    TVAROZIDatabase* NewDatabase(TVAROZISession& session, const std::string& name) {
        auto* database = new TVAROZIDatabase(form.get());
        database->SetSessionName(session.SessionName());
        database->SetDatabaseName(name);
        database->SetDirectory(scratch.Path());
        return database;
    }

    os::ScratchDirectory scratch;
    // Declared after scratch, so it is destroyed before the directory that its databases point to.
    std::unique_ptr<TComponent> form = std::make_unique<TComponent>();
};

TEST(TableFileNameTest, TheDirectoryPartAndATrailingDatAreDropped) {
    struct Case {
        std::string given;
        std::string name;
    };
    // The rows fix the order of the steps: in " main.DAT " the blanks must go before the extension
    // can be recognised at the end. Just one .dat is cut, whatever its case, so "main.dat.dat"
    // keeps its first one, and another extension such as .old counts as part of the name.
    const std::vector<Case> cases = {
        {"main", "main"},
        {"main.dat", "main"},
        {" main.DAT ", "main"},
        {"sub\\main.Dat", "main"},
        {"c/d/main", "main"},
        {"main.old", "main.old"},
        {"main.dat.dat", "main.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TDataDirectory::TableFileName(c.given), c.name) << c.given;
    }
}

TEST_F(DataTableTest, MainDatOpensMainDatIdxAndBlb) {
    CreateTable("main");
    TVAROZISession& session = DefaultVAROZISession();
    TVAROZIDatabase* database = NewDatabase(session, "articles");
    TDataTable* table = session.OpenTable(*database, "main.dat", false);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Name(), "main");
    EXPECT_TRUE(EndsWith(table->DataFile()->FileName(), "main.DAT"));
    EXPECT_TRUE(EndsWith(table->IndexFile()->FileName(), "main.IDX"));
    ASSERT_NE(table->BlobFile(), nullptr);
    EXPECT_TRUE(EndsWith(table->BlobFile()->FileName(), "main.BLB"));
    EXPECT_FALSE(table->ReadOnly());
    EXPECT_FALSE(table->NeedsIndexRebuild());
    // Compares addresses: the table must hang in the very directory object the database uses, not
    // in an equal copy.
    EXPECT_EQ(&table->Directory(), database->DataDirectory());
    table->PrepareForFirstCursor();
    session.CloseTable(*database, table);
    // Closing the last use takes the table out of the directory's list, so the table pointer must
    // not be used after that.
    EXPECT_TRUE(database->DataDirectory()->Tables().empty());
}

// The count is followed through the test: two shared opens make it 2, a refused exclusive open
// leaves it at 2, the first close makes it 1, which still blocks an exclusive open, and the second
// close empties the list so that the exclusive open succeeds.
TEST_F(DataTableTest, OneTableObjectPerNameAndExclusiveOpensConflictWithAnyOtherUse) {
    CreateTable("main");
    TVAROZISession& session = DefaultVAROZISession();
    TVAROZIDatabase* database = NewDatabase(session, "articles");
    TDataTable* first = session.OpenTable(*database, "main", false);
    // Blanks, case and extension all differ from the first open, yet the lookup must still arrive
    // at the same object.
    TDataTable* second = session.OpenTable(*database, " MAIN.dat", false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->OpenCount(), 2);

    EVAROZIEngineError denied =
        EngineErrorOfCall([&] { session.OpenTable(*database, "main", true); });
    EXPECT_EQ(denied.EngineCode, VAROZI_OSEACCES);
    EXPECT_STREQ(denied.what(), "VAROZI Engine Error # 11013 Access denied to table 'main'");
    // A refused open must not leave a use behind, or the two closes below would not free the
    // table.
    EXPECT_EQ(first->OpenCount(), 2);

    session.CloseTable(*database, first);
    EXPECT_EQ(second->OpenCount(), 1);
    EXPECT_EQ(EngineCodeOfCall([&] { session.OpenTable(*database, "main", true); }),
              VAROZI_OSEACCES);
    session.CloseTable(*database, second);
    EXPECT_TRUE(database->DataDirectory()->Tables().empty());

    TDataTable* exclusive = session.OpenTable(*database, "main", true);
    EXPECT_TRUE(exclusive->Exclusive());
    // The conflict works in the other direction too: a shared open is refused while the exclusive
    // one lasts, even in the same session.
    EXPECT_EQ(EngineCodeOfCall([&] { session.OpenTable(*database, "main", false); }),
              VAROZI_OSEACCES);
    // A second database on the same path shares the directory, and so the conflict.
    TVAROZIDatabase* sameDirectory = NewDatabase(session, "again");
    EXPECT_EQ(EngineCodeOfCall([&] { session.OpenTable(*sameDirectory, "main", false); }),
              VAROZI_OSEACCES);
    session.CloseTable(*database, exclusive);
}

// Each session has its own database on the same path, so the refusal has to come from something
// that reaches beyond one session's table list. Both orders are tried: exclusive before shared,
// then shared before exclusive.
TEST_F(DataTableTest, ExclusiveOpensConflictBetweenSessionsOfOneProcess) {
    CreateTable("main");
    TVAROZISession* first = NewSession("First");
    TVAROZISession* second = NewSession("Second");
    TVAROZIDatabase* firstDatabase = NewDatabase(*first, "articles");
    TVAROZIDatabase* secondDatabase = NewDatabase(*second, "articles");

    TDataTable* exclusive = first->OpenTable(*firstDatabase, "main", true);
    EXPECT_EQ(EngineCodeOfCall([&] { second->OpenTable(*secondDatabase, "main", false); }),
              VAROZI_OSEACCES);
    first->CloseTable(*firstDatabase, exclusive);

    TDataTable* shared = second->OpenTable(*secondDatabase, "main", false);
    EXPECT_EQ(EngineCodeOfCall([&] { first->OpenTable(*firstDatabase, "main", true); }),
              VAROZI_OSEACCES);
    // Disconnecting the database closes its tables: the files are free again.
    secondDatabase->SetConnected(false);
    (void)shared;
    // The shared table was never closed by hand, so this exclusive open can succeed only if
    // disconnecting gave up its use.
    TDataTable* reopened = first->OpenTable(*firstDatabase, "main", true);
    first->CloseTable(*firstDatabase, reopened);
}

TEST_F(DataTableTest, ExclusiveOpensConflictBetweenProcesses) {
    CreateTable("main");
    // A child that ended early must fail the test, not kill it with a broken pipe.
    ::signal(SIGPIPE, SIG_IGN);
    // A copy of the path, which the lambdas capture by value, so the child's code needs nothing
    // from the fixture.
    const std::string directory = scratch.Path();
    // The child opens the table (after waiting for the parent's turn when asked to) and tells
    // the parent; one that holds the table keeps it until the parent answers. It exits 0 when
    // it opened, 13 when refused with 11013. Both processes open their files only after the
    // fork.
    auto child = [directory](bool exclusive, bool parentFirst, bool hold) {
        // The outer lambda only fixes the three choices; the inner one runs in the child, and its
        // return value becomes the exit code that Wait reports. Besides 0 and 13, it gives 2 when
        // the parent's turn never came and 1 for another engine error.
        return [directory, exclusive, parentFirst, hold](os::TestProcess& parent) {
            if (parentFirst && !parent.Await()) {
                return 2;
            }
            TVAROZIDatabase database;
            database.SetDatabaseName("child");
            database.SetDirectory(directory);
            TVAROZISession& session = DefaultVAROZISession();
            try {
                TDataTable* table = session.OpenTable(database, "main", exclusive);
                parent.Signal();
                // Holding keeps the table open across the parent's own attempt; without it the
                // child could close before the parent has tried, and the result would depend on
                // timing.
                if (hold) {
                    parent.Await();
                }
                session.CloseTable(database, table);
                return 0;
            } catch (const EVAROZIEngineError& error) {
                // A refusal is signalled as well, so that the parent's Await succeeds and the
                // parent goes on to read the exit code.
                parent.Signal();
                // An exit status carries only eight bits, so 11013 itself would arrive as 5; a
                // small code stands for it.
                return error.EngineCode == VAROZI_OSEACCES ? 13 : 1;
            }
        };
    };

    TVAROZISession& session = DefaultVAROZISession();
    TVAROZIDatabase* database = NewDatabase(session, "articles");
    {
        os::TestProcess exclusiveChild(child(true, false, true));
        // Waits until the child really holds the table. If that fails the test stops, since the
        // refusal expected next would prove nothing.
        ASSERT_TRUE(exclusiveChild.Await());
        EXPECT_EQ(EngineCodeOfCall([&] { session.OpenTable(*database, "main", false); }),
                  VAROZI_OSEACCES);
        // Lets the child close its table and end; Wait before this signal would block, as the
        // child is still waiting for its answer.
        exclusiveChild.Signal();
        EXPECT_EQ(exclusiveChild.Wait(), 0);
    }
    {
        os::TestProcess exclusiveChild(child(true, true, false));
        // The child was started first but waits for its turn, so the parent's shared use is
        // certainly in place when the child tries its exclusive open.
        TDataTable* shared = session.OpenTable(*database, "main", false);
        exclusiveChild.Signal();
        ASSERT_TRUE(exclusiveChild.Await());
        EXPECT_EQ(exclusiveChild.Wait(), 13);
        session.CloseTable(*database, shared);
    }
    {
        // Shared opens in two processes coexist.
        os::TestProcess sharedChild(child(false, true, true));
        TDataTable* shared = session.OpenTable(*database, "main", false);
        sharedChild.Signal();
        // Once this returns, the child has opened too and is holding, so both shared uses exist at
        // the same moment. The exit code 0 below then confirms that it was not refused.
        ASSERT_TRUE(sharedChild.Await());
        sharedChild.Signal();
        EXPECT_EQ(sharedChild.Wait(), 0);
        session.CloseTable(*database, shared);
    }
}

TEST_F(DataTableTest, EncryptedTablesOpenOnlyWithTheirPassword) {
    CreateTable("secret", "s3cret");
    TVAROZISession* session = NewSession("Vault");
    TVAROZIDatabase* database = NewDatabase(*session, "vault");
    const std::string indexFile = scratch / "secret.IDX";
    // The index file is removed beforehand so that the refused open can be shown not to recreate
    // it, and the successful one can be seen doing so.
    ASSERT_TRUE(os::DeleteFile(indexFile));

    int asked = 0;
    // This handler counts the request but leaves proceed false, which means giving up: the open
    // fails after one question instead of asking again.
    session->OnPassword = [&](TComponent* sender, bool& proceed) {
        EXPECT_EQ(sender, session);
        EXPECT_FALSE(proceed);
        ++asked;
    };
    EVAROZIEngineError refused =
        EngineErrorOfCall([&] { session->OpenTable(*database, "secret", false); });
    EXPECT_EQ(refused.EngineCode, VAROZI_NOTSUFFTABLERIGHTS);
    EXPECT_STREQ(refused.what(),
                 "VAROZI Engine Error # 10498 Insufficient rights to the table 'secret', a "
                 "password is required");
    EXPECT_EQ(asked, 1);
    // The refused open left the files as they were.
    EXPECT_FALSE(os::FileExists(indexFile));
    EXPECT_TRUE(database->DataDirectory()->Tables().empty());

    // Passwords compare exactly: another case is another password.
    session->AddTablePassword("S3CRET");
    // Reading the header goes through the same password check as an open. The wrong password in
    // the list does not help, so the handler is asked a second time.
    EXPECT_EQ(EngineCodeOfCall([&] { session->ReadTableInfo(*database, "secret"); }),
              VAROZI_NOTSUFFTABLERIGHTS);
    EXPECT_EQ(asked, 2);

    // Adding the password and setting proceed makes the session try again within the same call, so
    // OpenTable succeeds after one more question, the third in all.
    session->OnPassword = [&](TComponent*, bool& proceed) {
        ++asked;
        session->AddTablePassword("s3cret");
        proceed = true;
    };
    TDataTable* table = session->OpenTable(*database, "secret", false);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(table->NeedsIndexRebuild());
    session->CloseTable(*database, table);

    // Listed now: neither an open nor a header read asks again.
    table = session->OpenTable(*database, "secret", false);
    EXPECT_TRUE(session->ReadTableInfo(*database, "secret").Encrypted());
    EXPECT_EQ(asked, 3);
    session->CloseTable(*database, table);

    // Without a handler the default request is asked, which gives up without a window system.
    TVAROZISession* other = NewSession("Other");
    TVAROZIDatabase* otherDatabase = NewDatabase(*other, "vault");
    EXPECT_EQ(EngineCodeOfCall([&] { other->OpenTable(*otherDatabase, "secret", false); }),
              VAROZI_NOTSUFFTABLERIGHTS);
    // The default request applies to the whole process, not to one session, so the previous one is
    // kept and put back at the end for the tests that follow.
    TVAROZIPasswordRequest previous = SetDefaultPasswordRequest([&](TVAROZISession& asking) {
        asking.AddTablePassword("s3cret");
        return true;
    });
    table = other->OpenTable(*otherDatabase, "secret", false);
    other->CloseTable(*otherDatabase, table);
    SetDefaultPasswordRequest(previous);
}

TEST_F(DataTableTest, AMissingIndexFileIsRecreatedAndFlaggedForRebuild) {
    CreateTable("main");
    ASSERT_TRUE(os::DeleteFile(scratch / "main.IDX"));
    TVAROZISession& session = DefaultVAROZISession();
    TVAROZIDatabase* database = NewDatabase(session, "articles");
    TDataTable* table = session.OpenTable(*database, "main", false);
    EXPECT_TRUE(table->NeedsIndexRebuild());
    // The file is there as soon as the table is open, before PrepareForFirstCursor has run; the
    // flag tells that its contents still have to be built.
    EXPECT_TRUE(os::FileExists(scratch / "main.IDX"));
    table->PrepareForFirstCursor();
    session.CloseTable(*database, table);

    // The second open must no longer find the flag, which shows that the work done by
    // PrepareForFirstCursor reached the files and not just the closed table object.
    table = session.OpenTable(*database, "main", false);
    EXPECT_FALSE(table->NeedsIndexRebuild());
    session.CloseTable(*database, table);
}

TEST_F(DataTableTest, AMissingTableAndAMissingNameAreReported) {
    TVAROZISession& session = DefaultVAROZISession();
    TVAROZIDatabase* database = NewDatabase(session, "articles");
    EVAROZIEngineError missing =
        EngineErrorOfCall([&] { session.OpenTable(*database, "nothing", false); });
    EXPECT_EQ(missing.EngineCode, VAROZI_OSENOENT);
    EXPECT_STREQ(missing.what(), "VAROZI Engine Error # 11010 Table 'nothing' does not exist");
    // The failed open must not leave an entry for the missing table in the directory's list.
    EXPECT_TRUE(database->DataDirectory()->Tables().empty());
    // A blank name is refused with a general database error that has no engine code, so it is
    // caught by hand here instead of through EngineErrorOfCall.
    try {
        session.OpenTable(*database, "  ", false);
        ADD_FAILURE() << "a blank table name was accepted";
    } catch (const dataset::EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "Missing table name.");
    }
}

TEST_F(DataTableTest, TablesOfTemporaryDatabasesAreFoundByPath) {
    CreateTable("main");
    TVAROZISession* session = NewSession("Paths");
    // The database is requested by path instead of by name. An acquired database is given back
    // with ReleaseDatabase, after its tables are closed.
    TVAROZIDatabase* temporary = session->AcquireDatabase(scratch.Path(), form.get());
    TDataTable* table = session->OpenTable(*temporary, "main", false);
    EXPECT_EQ(table->Name(), "main");
    session->CloseTable(*temporary, table);
    session->ReleaseDatabase(temporary);
}

}  // namespace
}  // namespace kestrio::engine
