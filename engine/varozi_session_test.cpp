// Tests of TVAROZISession and the session list: defaults, start and stop, names and
// auto-session names with their messages, settings copied into the engine session, passwords
// and the password request, loading.
#include "engine/varozi_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/data_session.h"
#include "engine/session_list.h"
#include "engine/varozi_database.h"
#include "platform/dataset/database_error.h"

namespace kestrio::engine {
namespace {

using dataset::EDatabaseError;
using dataset::TComponent;

// Runs the statement and expects the framework's database error with exactly that message.
#define EXPECT_DATABASE_ERROR(statement, message)                       \
    do {                                                                \
        try {                                                           \
            statement;                                                  \
            ADD_FAILURE() << "no error from " #statement;               \
        } catch (const EDatabaseError& error) {                         \
            EXPECT_EQ(std::string(error.what()), std::string(message)); \
        }                                                               \
    } while (false)

// Gives each test a fresh owner for its sessions. The default session is shared by the whole
// process, so it has to be stopped between tests.
class SessionTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The test's sessions go first, while the default session is still active. The default
        // session object itself survives; only its engine session is dropped.
        form.reset();
        DefaultVAROZISession().SetActive(false);
    }

    TVAROZISession* NewSession(const std::string& sessionName, TComponent* owner = nullptr) {
        // The owner deletes the session, so tests use the plain pointer and may also delete it
        // early. An empty sessionName leaves the session unnamed.
        auto* session = new TVAROZISession(owner != nullptr ? owner : form.get());
        if (!sessionName.empty()) {
            session->SetSessionName(sessionName);
        }
        return session;
    }

    // Owns what a test creates, as a form would.
    std::unique_ptr<TComponent> form = std::make_unique<TComponent>();
};

TEST_F(SessionTest, DefaultSessionIsCreatedFirstAndUsesTheProcessEngineSession) {
    TVAROZISessionList& list = VAROZISessions();
    TVAROZISession& defaultSession = DefaultVAROZISession();
    EXPECT_EQ(defaultSession.SessionName(), "Default");
    EXPECT_TRUE(defaultSession.IsDefault());
    EXPECT_TRUE(list.UsesProcessEngineSession(&defaultSession));
    EXPECT_EQ(list.Sessions().front(), &defaultSession);
    // An empty name means the default session, and case is ignored.
    EXPECT_EQ(list.FindSession(""), &defaultSession);
    EXPECT_EQ(list.FindSession("dEfAuLt"), &defaultSession);
    EXPECT_EQ(list.FindSession("nobody"), nullptr);
    // FindSession reports an unknown name with nullptr, while SessionByName throws.
    EXPECT_DATABASE_ERROR(list.SessionByName("nobody"), "Session name nobody is not valid.");

    TVAROZISession* other = NewSession("Other");
    EXPECT_FALSE(other->IsDefault());
    EXPECT_FALSE(list.UsesProcessEngineSession(other));
    EXPECT_EQ(list.FindSession("OTHER"), other);
    // Compared with a count taken just before, so the test does not depend on how many sessions
    // are listed.
    const int count = list.Count();
    delete other;
    EXPECT_EQ(list.Count(), count - 1);
}

TEST_F(SessionTest, PropertiesStartWithTheirDefaults) {
    TVAROZISession* session = NewSession("");
    EXPECT_FALSE(session->Active());
    EXPECT_FALSE(session->AutoSessionName());
    EXPECT_FALSE(session->ForceBufferFlush());
    EXPECT_TRUE(session->KeepConnections());
    EXPECT_EQ(session->LockRetryCount(), 15);
    EXPECT_EQ(session->LockWaitTime(), 100);
    EXPECT_EQ(session->LockProtocol(), lpPessimistic);
    EXPECT_EQ(session->PrivateDir(), "");
    EXPECT_EQ(session->ProgressSteps(), 20);
    EXPECT_EQ(session->SessionName(), "");
    EXPECT_FALSE(session->StrictChangeDetection());
    EXPECT_EQ(session->SessionType, stLocal);
    EXPECT_EQ(session->RemoteType, rtLAN);
    EXPECT_EQ(session->RemoteAddress, "127.0.0.1");
    EXPECT_EQ(session->RemotePort, 12005);
    EXPECT_FALSE(session->RemoteTrace);
    EXPECT_EQ(session->EngineVersion(), "3.25");
    // The setter has an empty body, so the version stays as it was.
    session->SetEngineVersion("9.99");
    EXPECT_EQ(session->EngineVersion(), "3.25");
}

TEST_F(SessionTest, StartFiresOnStartupStartsTheDefaultSessionAndCopiesSettings) {
    TVAROZISession* session = NewSession("Work");
    int startups = 0;
    session->OnStartup = [&](TComponent* sender) {
        EXPECT_EQ(sender, session);
        // The handler runs before the engine session exists, so the session is still inactive
        // here.
        EXPECT_FALSE(session->Active());
        // The start runs inside the session's engine lock.
        EXPECT_GT(session->EngineLockNesting(), 0);
        ++startups;
    };
    // Set while inactive, these values reach only the component's fields; the engine session gets
    // them from CopySettings during the start.
    session->SetLockRetryCount(3);
    session->SetLockWaitTime(7);
    session->SetLockProtocol(lpOptimistic);
    session->SetStrictChangeDetection(true);
    session->SetForceBufferFlush(true);
    session->SetProgressSteps(50);
    session->SetPrivateDir("\\tmp\\work\\");

    session->SetActive(true);
    EXPECT_EQ(startups, 1);
    // Back at zero, so the start has released each lock it took.
    EXPECT_EQ(session->EngineLockNesting(), 0);
    ASSERT_TRUE(session->Active());
    // Starting a named session starts the default one as well, but the two work on separate engine
    // sessions.
    EXPECT_TRUE(DefaultVAROZISession().Active());
    EXPECT_NE(session->EngineSession(), DefaultVAROZISession().EngineSession());
    // This reference is valid only until the session stops, because stopping destroys the engine
    // session.
    TDataSession& engine = *session->EngineSession();
    EXPECT_EQ(engine.LockRetryCount(), 3);
    EXPECT_EQ(engine.LockWaitTime(), 7);
    EXPECT_EQ(engine.LockProtocol(), lpOptimistic);
    EXPECT_TRUE(engine.StrictChangeDetection());
    EXPECT_TRUE(engine.ForceBufferFlush());
    EXPECT_EQ(engine.ProgressSteps(), 50);
    EXPECT_EQ(engine.PrivateDir(), "\\tmp\\work\\");

    // Later changes reach the engine session at once; progress steps above 100 are ignored.
    session->SetLockRetryCount(0);
    // One above the limit of 100, so both the component and the engine session keep 50.
    session->SetProgressSteps(101);
    session->SetStrictChangeDetection(false);
    EXPECT_EQ(engine.LockRetryCount(), 0);
    EXPECT_EQ(engine.ProgressSteps(), 50);
    EXPECT_EQ(session->ProgressSteps(), 50);
    EXPECT_FALSE(engine.StrictChangeDetection());

    // The session is already active, so SetActive returns before Start and the count stays at 1.
    session->SetActive(true);
    EXPECT_EQ(startups, 1);
    session->SetActive(false);
    EXPECT_FALSE(session->Active());
    EXPECT_EQ(session->EngineSession(), nullptr);
}

TEST_F(SessionTest, FailedStartsLeaveTheSessionStopped) {
    TVAROZISession* unnamed = NewSession("");
    bool fired = false;
    unnamed->OnStartup = [&](TComponent*) { fired = true; };
    EXPECT_DATABASE_ERROR(unnamed->SetActive(true), "Session name is missing.");
    // OnStartup fires before the name is checked, so the handler ran even though the start failed.
    EXPECT_TRUE(fired);
    EXPECT_FALSE(unnamed->Active());

    TVAROZISession* failing = NewSession("Failing");
    failing->OnStartup = [](TComponent*) { throw std::runtime_error("startup failed"); };
    // An error from the handler reaches the caller with its own type, after the start has been
    // undone.
    EXPECT_THROW(failing->SetActive(true), std::runtime_error);
    EXPECT_FALSE(failing->Active());

    // A handler that registers a password starts the session from inside its own start.
    TVAROZISession* eager = NewSession("Eager");
    eager->OnStartup = [&](TComponent*) { eager->AddTablePassword("pw"); };
    // The outer start fires OnStartup, and AddTablePassword then starts the session again from
    // inside. That inner start skips the event and creates the engine session, which receives the
    // password. The outer start then finds the session active.
    eager->SetActive(true);
    ASSERT_TRUE(eager->Active());
    // The password is still there, so the outer start did not replace the engine session made by
    // the inner one.
    EXPECT_TRUE(eager->EngineSession()->HasTablePassword("pw"));
}

TEST_F(SessionTest, SessionNameRules) {
    TVAROZISession* first = NewSession("Alpha");
    TVAROZISession* second = NewSession("");
    // Names are compared without case, and the message repeats the name as it was asked for.
    EXPECT_DATABASE_ERROR(second->SetSessionName("ALPHA"), "Session name ALPHA already exists.");
    // The default session is in the list too, so its name is taken from the beginning.
    EXPECT_DATABASE_ERROR(second->SetSessionName("default"),
                          "Session name default already exists.");
    second->SetSessionName("Beta");
    EXPECT_EQ(second->SessionName(), "Beta");

    first->SetActive(true);
    EXPECT_DATABASE_ERROR(first->SetSessionName("Gamma"),
                          "Cannot perform this operation on an active session.");
    // Even the unchanged name is refused, because the active check comes before any comparison.
    EXPECT_DATABASE_ERROR(first->SetSessionName("Alpha"),
                          "Cannot perform this operation on an active session.");
    first->SetActive(false);
    first->SetSessionName("Gamma");
    EXPECT_EQ(VAROZISessions().FindSession("gamma"), first);
}

TEST_F(SessionTest, AutoSessionNamesTakeTheLowestFreeNumberAndNameTheOwnersDatabases) {
    TVAROZISessionList& list = VAROZISessions();
    TComponent formA;
    TComponent formB;
    // Created before the session, so it is already a sibling when the automatic name is handed
    // out.
    auto* databaseA = new TVAROZIDatabase(&formA);
    auto* sessionA = new TVAROZISession(&formA);
    // The component name must be set first, since the automatic session name is built from it.
    sessionA->SetName("Session1");
    sessionA->SetAutoSessionName(true);
    // The first free number is 0, and names count from 1, hence the ending "_1".
    EXPECT_EQ(sessionA->SessionName(), "Session1_1");
    EXPECT_EQ(databaseA->SessionName(), "Session1_1");
    EXPECT_TRUE(list.AutoSessionNumberInUse(0));

    auto* sessionB = new TVAROZISession(&formB);
    sessionB->SetName("Session1");
    sessionB->SetAutoSessionName(true);
    // Number 0 is still held by sessionA, so this one gets 1 and the ending "_2". The number keeps
    // the two names apart although both components are called "Session1".
    EXPECT_EQ(sessionB->SessionName(), "Session1_2");

    EXPECT_DATABASE_ERROR(sessionA->SetSessionName("Manual"),
                          "Cannot perform this operation on the active auto-session.");
    // The constructor throws after its base class was built with formA as owner. The count of 2
    // below shows that the failed session did not stay among the components.
    EXPECT_DATABASE_ERROR(new TVAROZISession(&formA), "This auto-session already exists.");
    EXPECT_EQ(formA.ComponentCount(), 2);

    // Renaming the component renames the session.
    sessionA->SetName("Main");
    EXPECT_EQ(sessionA->SessionName(), "Main_1");

    // A freed number is taken again first.
    delete sessionA;
    EXPECT_FALSE(list.AutoSessionNumberInUse(0));
    TComponent formC;
    auto* sessionC = new TVAROZISession(&formC);
    sessionC->SetName("Third");
    sessionC->SetAutoSessionName(true);
    EXPECT_EQ(sessionC->SessionName(), "Third_1");
    // Switching the flag off frees the number and lifts the ban on SetSessionName; the name itself
    // stays "Third_1" until it is changed.
    sessionC->SetAutoSessionName(false);
    EXPECT_FALSE(list.AutoSessionNumberInUse(0));
    sessionC->SetSessionName("Manual");
    EXPECT_EQ(sessionC->SessionName(), "Manual");
}

TEST_F(SessionTest, AutoSessionMustBeTheOwnersOnlySession) {
    TComponent owner;
    auto* plain = new TVAROZISession(&owner);
    plain->SetName("Plain");
    auto* second = new TVAROZISession(&owner);
    second->SetName("Second");
    // Refused by the check of the siblings, before any number is taken, so the number stays at -1.
    EXPECT_DATABASE_ERROR(second->SetAutoSessionName(true),
                          "The active auto-session can be the only active session.");
    EXPECT_FALSE(second->AutoSessionName());
    EXPECT_EQ(second->AutoSessionNumber(), -1);

    // An active session cannot be renamed automatically; its number goes back.
    TComponent lone;
    // The only session of its owner, so the sibling check passes and the refusal comes from the
    // session being active.
    auto* active = new TVAROZISession(&lone);
    active->SetName("Active");
    active->SetSessionName("ActiveSession");
    active->SetActive(true);
    // Number 0 is taken first, then ApplySessionName refuses the active session and the number is
    // handed back. That is why 0 is free again below.
    EXPECT_DATABASE_ERROR(active->SetAutoSessionName(true),
                          "Cannot perform this operation on an active session.");
    EXPECT_FALSE(active->AutoSessionName());
    EXPECT_FALSE(VAROZISessions().AutoSessionNumberInUse(0));
}

TEST_F(SessionTest, PasswordsStartTheSessionAndTheRequestFallsBackToTheDefault) {
    TVAROZISession* session = NewSession("Keys");
    // No explicit start: adding a password starts the session by itself.
    session->AddTablePassword("first");
    ASSERT_TRUE(session->Active());
    session->AddTablePassword("second");
    session->RemoveTablePassword("first");
    EXPECT_EQ(session->EngineSession()->TablePasswords(), std::vector<std::string>{"second"});
    session->ClearTablePasswords();
    EXPECT_TRUE(session->EngineSession()->TablePasswords().empty());

    // No handler and no window system: the request gives up.
    EXPECT_FALSE(session->RequestPassword());

    int dialogs = 0;
    // The lambda refers to local variables of this test, so the previous request has to be put
    // back before the test ends.
    TVAROZIPasswordRequest previous = SetDefaultPasswordRequest([&](TVAROZISession& asked) {
        EXPECT_EQ(&asked, session);
        ++dialogs;
        return true;
    });
    EXPECT_TRUE(session->RequestPassword());
    EXPECT_EQ(dialogs, 1);

    // A handler takes precedence and starts with Continue false.
    session->OnPassword = [&](TComponent* sender, bool& proceed) {
        EXPECT_EQ(sender, session);
        EXPECT_FALSE(proceed);
    };
    // The handler leaves Continue at false, so the result is false although the installed request
    // would return true. The unchanged count shows that the request was not asked.
    EXPECT_FALSE(session->RequestPassword());
    EXPECT_EQ(dialogs, 1);

    SetDefaultPasswordRequest(previous);
    // Without the handler the call falls through to the restored request, which gives up again.
    session->OnPassword = nullptr;
    EXPECT_FALSE(session->RequestPassword());
}

TEST_F(SessionTest, ActiveIsAppliedWhenLoadingEnds) {
    form->BeginLoading();
    TVAROZISession* session = NewSession("Loaded");
    // The owner is still loading, so the value is only remembered; nothing starts until EndLoading
    // leads to Loaded().
    session->SetActive(true);
    EXPECT_FALSE(session->Active());
    form->EndLoading();
    EXPECT_TRUE(session->Active());
}

}  // namespace
}  // namespace kestrio::engine
