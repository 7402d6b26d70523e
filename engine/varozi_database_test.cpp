// Tests of TVAROZIDatabase and of the databases a session acquires for tables: the name and
// directory rules with their messages, connecting through the named session, directory
// sharing, HandleShared, temporary databases, loading.
#include "engine/varozi_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/session_list.h"
#include "engine/varozi_session.h"
#include "platform/dataset/database_error.h"

namespace kestrio::engine {
namespace {

using dataset::EDatabaseError;
using dataset::TComponent;

// Another exception type is not caught here and fails the test through the framework. A missing
// error is recorded without stopping the test, so the remaining checks still run. The do-while
// wrapper makes the macro behave as one statement before a semicolon.
#define EXPECT_DATABASE_ERROR(statement, message)                       \
    do {                                                                \
        try {                                                           \
            statement;                                                  \
            ADD_FAILURE() << "no error from " #statement;               \
        } catch (const EDatabaseError& error) {                         \
            EXPECT_EQ(std::string(error.what()), std::string(message)); \
        }                                                               \
    } while (false)

class DatabaseTest : public ::testing::Test {
  protected:
    // The form goes first, taking the databases and named sessions it owns. The default session
    // belongs to no form and is shared between tests, so it is stopped here to let the next test
    // start with it inactive.
    void TearDown() override {
        form.reset();
        DefaultVAROZISession().SetActive(false);
    }

    // The session name is set before the database name because uniqueness is checked within the
    // session named at that moment. In the other order, "comm" meant for a second session would be
    // compared with the "comm" of the default one and refused.
    TVAROZIDatabase* NewDatabase(const std::string& name, const std::string& directory = {},
                                 const std::string& sessionName = {}) {
        auto* database = new TVAROZIDatabase(form.get());
        database->SetSessionName(sessionName);
        database->SetDatabaseName(name);
        database->SetDirectory(directory);
        return database;
    }

    std::unique_ptr<TComponent> form = std::make_unique<TComponent>();
};

TEST_F(DatabaseTest, NameAndDirectoryRules) {
    TVAROZIDatabase* database = NewDatabase("");
    EXPECT_FALSE(database->Connected());
    EXPECT_TRUE(database->KeepConnection());
    EXPECT_FALSE(database->HandleShared());
    EXPECT_EQ(database->EngineVersion(), "3.25");

    struct Case {
        std::string name;
        std::string message;  // empty: accepted
    };
    // The message for "a/b" shows a backslash because the name is converted before it is checked.
    // A percent sign is an ordinary character in a name.
    const std::vector<Case> cases = {
        {"articles", ""},
        {"a/b", "Database name a\\b is not valid."},
        {"a\\b", "Database name a\\b is not valid."},
        {"c:data", "Database name c:data is not valid."},
        {"50%s", ""},
    };
    for (const Case& c : cases) {
        if (c.message.empty()) {
            database->SetDatabaseName(c.name);
            EXPECT_EQ(database->DatabaseName(), c.name);
        } else {
            EXPECT_DATABASE_ERROR(database->SetDatabaseName(c.name), c.message);
        }
    }
    // The setter only converts separators, so the trailing one stays.
    database->SetDirectory("./data/");
    EXPECT_EQ(database->Directory(), ".\\data\\");

    // An empty name is accepted by the setter and refused at connecting, before a session is
    // looked up.
    database->SetDatabaseName("");
    EXPECT_DATABASE_ERROR(database->SetConnected(true), "Database name is missing.");
    EXPECT_FALSE(database->Connected());

    database->SetDatabaseName("articles");
    database->SetConnected(true);
    EXPECT_TRUE(database->Connected());
    // The session name was left empty, which selects the default session, and connecting started
    // it.
    EXPECT_EQ(database->Session(), &DefaultVAROZISession());
    EXPECT_TRUE(DefaultVAROZISession().Active());
    EXPECT_EQ(database->DataDirectory()->Path(), ".\\data\\");
    const std::string open = "Cannot perform this operation on an open database.";
    EXPECT_DATABASE_ERROR(database->SetDatabaseName("other"), open);
    EXPECT_DATABASE_ERROR(database->SetDirectory(".\\other"), open);
    // Being connected is enough for a refusal; the new value is not looked at.
    EXPECT_DATABASE_ERROR(database->SetSessionName("Default"), open);
    database->SetConnected(false);
    EXPECT_EQ(database->DataDirectory(), nullptr);
    // Once disconnected, the same call that was refused above must go through without an error.
    database->SetDirectory(".\\other");
}

TEST_F(DatabaseTest, NamesAreUniqueWithinASessionUnlessBothShareHandles) {
    auto* session = new TVAROZISession(form.get());
    session->SetSessionName("Second");
    TVAROZIDatabase* first = NewDatabase("comm");
    // It starts unnamed because NewDatabase would set a clashing name before HandleShared could be
    // turned on.
    TVAROZIDatabase* duplicate = NewDatabase("");
    // Case is ignored in the comparison, while the message quotes the spelling being set.
    EXPECT_DATABASE_ERROR(duplicate->SetDatabaseName("COMM"), "Database name COMM already exists.");

    // Another session may use the name.
    NewDatabase("comm", "", "second");

    // Both flags are needed: with one of them off, the name would still be refused.
    first->SetHandleShared(true);
    duplicate->SetHandleShared(true);
    duplicate->SetDatabaseName("comm");
    EXPECT_EQ(duplicate->DatabaseName(), "comm");
    // The session is called "Second" and the database names "second", so session names match
    // regardless of case too.
    EXPECT_EQ(session->LookupDatabase("COMM")->SessionName(), "second");
    // Two databases of the default session now carry this name, and the lookup returns the one
    // created earlier.
    EXPECT_EQ(DefaultVAROZISession().LookupDatabase("comm"), first);
    EXPECT_EQ(DefaultVAROZISession().LookupDatabase("nothing"), nullptr);
}

TEST_F(DatabaseTest, ConnectingNamesItsSessionAndFiresBeforeConnectFirst) {
    TVAROZIDatabase* database = NewDatabase("db", "", "Missing");
    // Naming an unknown session is accepted until connecting, when the name is resolved. The
    // failure leaves the database disconnected, so the same object can connect below once a
    // session of that name exists.
    EXPECT_DATABASE_ERROR(database->SetConnected(true), "Session name Missing is not valid.");

    auto* session = new TVAROZISession(form.get());
    session->SetSessionName("missing");
    std::vector<std::string> journal;
    session->OnStartup = [&](TComponent*) { journal.push_back("startup"); };
    database->BeforeConnect = [&](TComponent* sender) {
        EXPECT_EQ(sender, database);
        journal.push_back("before connect");
        // The password is added before the engine session has started, and the check below expects
        // to find it in the started one.
        session->AddTablePassword("registered before connect");
    };
    database->SetConnected(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"before connect", "startup"}));
    EXPECT_EQ(database->Session(), session);
    EXPECT_TRUE(session->EngineSession()->HasTablePassword("registered before connect"));
    // An empty directory is the start-up directory of the engine session.
    EXPECT_EQ(database->DataDirectory()->Path(), session->EngineSession()->StartupDirectory());

    // Stopping the session disconnects it.
    session->SetActive(false);
    EXPECT_FALSE(database->Connected());
}

TEST_F(DatabaseTest, DatabasesOfOnePathShareOneDirectoryObject) {
    TVAROZIDatabase* backslashes = NewDatabase("one", ".\\data");
    TVAROZIDatabase* slashes = NewDatabase("two", "./data/");
    TVAROZIDatabase* elsewhere = NewDatabase("three", ".\\elsewhere");
    backslashes->SetConnected(true);
    slashes->SetConnected(true);
    elsewhere->SetConnected(true);
    // ".\data" and "./data/" are one path once separators and the trailing one are evened out, so
    // the second connection adds a reference instead of a new object.
    EXPECT_EQ(backslashes->DataDirectory(), slashes->DataDirectory());
    EXPECT_NE(backslashes->DataDirectory(), elsewhere->DataDirectory());
    EXPECT_EQ(backslashes->DataDirectory()->ReferenceCount(), 2);

    backslashes->SetConnected(false);
    // A disconnected database returns a null directory, which the next line would dereference, so
    // the test stops here on failure.
    ASSERT_TRUE(slashes->Connected());
    EXPECT_EQ(slashes->DataDirectory()->ReferenceCount(), 1);
    // Two remain: the data directory, still held by one database, and the other path.
    EXPECT_EQ(DefaultVAROZISession().EngineSession()->Directories().size(), 2u);
}

TEST_F(DatabaseTest, HandleSharedDatabasesUseTheDirectoryOfTheConnectedOne) {
    TVAROZIDatabase* lender = NewDatabase("shared", ".\\lent");
    lender->SetHandleShared(true);
    // HandleShared has to be on before the name is set, since the lender already has it.
    TVAROZIDatabase* borrower = NewDatabase("");
    borrower->SetHandleShared(true);
    borrower->SetDatabaseName("SHARED");
    // This path is never opened, because borrowing matches by name alone.
    borrower->SetDirectory(".\\ignored");
    lender->SetConnected(true);
    borrower->SetConnected(true);
    EXPECT_TRUE(borrower->SharesDirectory());
    EXPECT_EQ(borrower->DataDirectory(), lender->DataDirectory());

    // The borrower keeps a working directory when the lender disconnects first.
    lender->SetConnected(false);
    ASSERT_TRUE(borrower->Connected());
    // The size is asserted because the next check reads the first element.
    ASSERT_EQ(DefaultVAROZISession().EngineSession()->Directories().size(), 1u);
    EXPECT_EQ(DefaultVAROZISession().EngineSession()->Directories()[0].get(),
              borrower->DataDirectory());
    EXPECT_EQ(borrower->DataDirectory()->Path(), ".\\lent\\");
    borrower->SetConnected(false);
    // The last reference is gone, so the engine session has dropped the directory.
    EXPECT_TRUE(DefaultVAROZISession().EngineSession()->Directories().empty());
}

TEST_F(DatabaseTest, AcquireDatabaseCreatesAndDestroysTemporaryDatabases) {
    auto* session = new TVAROZISession(form.get());
    session->SetSessionName("Tables");
    // With this off, a temporary database is destroyed by the release that brings its table count
    // to zero.
    session->SetKeepConnections(false);

    TVAROZIDatabase* temporary = session->AcquireDatabase("/work/data", form.get());
    ASSERT_NE(temporary, nullptr);
    EXPECT_TRUE(temporary->Temporary());
    EXPECT_TRUE(temporary->Connected());
    // Name and directory both hold the converted path without a trailing separator; the opened
    // directory object adds one.
    EXPECT_EQ(temporary->DatabaseName(), "\\work\\data");
    EXPECT_EQ(temporary->Directory(), "\\work\\data");
    EXPECT_FALSE(temporary->KeepConnection());
    EXPECT_EQ(temporary->Owner(), session);
    EXPECT_EQ(temporary->DataDirectory()->Path(), "\\work\\data\\");

    // A second table shares it, also when it writes the path as first given; the last
    // release destroys it.
    EXPECT_EQ(session->AcquireDatabase("\\WORK\\DATA", form.get()), temporary);
    EXPECT_EQ(session->AcquireDatabase("/work/data", form.get()), temporary);
    EXPECT_EQ(session->LookupDatabase("/WORK/data"), temporary);
    // Three acquisitions were made and the lookup is not counted, so two releases leave the
    // database alive at a count of one.
    EXPECT_EQ(temporary->TableCount(), 3);
    session->ReleaseDatabase(temporary);
    session->ReleaseDatabase(temporary);
    EXPECT_EQ(session->LookupDatabase("\\work\\data"), temporary);
    session->ReleaseDatabase(temporary);
    EXPECT_EQ(session->LookupDatabase("\\work\\data"), nullptr);
    // The session owns its temporary databases, so an empty component list shows that this one was
    // destroyed and not merely unbound.
    EXPECT_EQ(session->ComponentCount(), 0);
    EXPECT_TRUE(session->EngineSession()->Directories().empty());

    // Kept connections outlive their tables until the session stops.
    session->SetKeepConnections(true);
    // The release below takes the count from one to zero, yet the connection stays. That idle
    // state is what lets the component created next take over the name.
    TVAROZIDatabase* kept = session->AcquireDatabase("kept", form.get());
    session->ReleaseDatabase(kept);
    EXPECT_EQ(session->LookupDatabase("kept"), kept);
    EXPECT_TRUE(kept->Connected());

    // A database component taking the name of an unused temporary one replaces it.
    TVAROZIDatabase* named = NewDatabase("KEPT", "", "Tables");
    EXPECT_EQ(session->LookupDatabase("kept"), named);
    EXPECT_EQ(session->ComponentCount(), 0);

    TVAROZIDatabase* again = session->AcquireDatabase("again", form.get());
    // This database was never released and its count is still one, but stopping the session
    // destroys it anyway. The pointer dangles afterwards, so the checks go by name.
    session->SetActive(false);
    EXPECT_EQ(session->LookupDatabase("again"), nullptr);
    EXPECT_EQ(session->ComponentCount(), 0);
    (void)again;
}

TEST_F(DatabaseTest, AcquireDatabasePrefersASharedDatabaseOfTheTablesOwner) {
    // This second owner is a local object and goes out of scope before TearDown, taking its
    // database with it.
    TComponent otherForm;
    auto* plain = new TVAROZIDatabase(&otherForm);
    plain->SetDatabaseName("articles");
    plain->SetHandleShared(true);
    TVAROZIDatabase* mine = NewDatabase("");
    // Sharing comes first here because the name is already taken; the database above could do it
    // in either order.
    mine->SetHandleShared(true);
    mine->SetDatabaseName("articles");

    TVAROZISession& session = DefaultVAROZISession();
    // Another database of this name was created earlier, so the result shows that the owner passed
    // in decides, not creation order.
    TVAROZIDatabase* acquired = session.AcquireDatabase("ARTICLES", form.get());
    EXPECT_EQ(acquired, mine);
    EXPECT_TRUE(mine->Connected());
    EXPECT_EQ(mine->TableCount(), 1);
    EXPECT_EQ(session.AcquireDatabase("articles", &otherForm), plain);
    // Without a shared one of the same owner, the first of that name.
    EXPECT_EQ(session.AcquireDatabase("articles", nullptr), plain);
    // Its count falls from one to zero, and the connection stays because KeepConnection is on by
    // default.
    session.ReleaseDatabase(mine);
    EXPECT_TRUE(mine->Connected());  // KeepConnection
}

TEST_F(DatabaseTest, ConnectedIsAppliedWhenLoadingEnds) {
    // Components created under the form from here on count as loading, so both the session and the
    // database only remember being switched on.
    form->BeginLoading();
    auto* session = new TVAROZISession(form.get());
    session->SetSessionName("FormSession");
    session->SetActive(true);
    auto* database = new TVAROZIDatabase(form.get());
    database->SetSessionName("FormSession");
    // Names are stored and checked at once even while loading; only the connection is put off.
    database->SetDatabaseName("loaded");
    database->SetConnected(true);
    EXPECT_FALSE(database->Connected());
    EXPECT_FALSE(session->Active());
    // The remembered values are applied now, with the session and database names already in place.
    form->EndLoading();
    EXPECT_TRUE(session->Active());
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(database->Session(), session);
}

}  // namespace
}  // namespace kestrio::engine
