// TVAROZISession: start and stop, names and auto-session names, settings, passwords, and the
// databases and tables reached through the session.
#include "engine/varozi_session.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "engine/component_links.h"
#include "engine/component_messages.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/session_list.h"
#include "engine/storage/disk_layout.h"
#include "engine/varozi_database.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

// The single engine session of the process, used by the default session; created when the
// default session first starts and destroyed when it stops.
std::unique_ptr<TDataSession>& ProcessEngineSession() {
    // The holder is allocated once and never deleted, so a session that is destroyed during static
    // destruction can still reset it.
    static auto* session = new std::unique_ptr<TDataSession>;
    return *session;
}

// Without a window system nobody can be asked, so the open gives up.
bool NoPasswordRequest(TVAROZISession&) {
    return false;
}

// Guards the request returned by InstalledPasswordRequest. It is not recursive, so it must not be
// held while a request runs.
std::mutex& PasswordRequestMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers must hold PasswordRequestMutex. The slot starts with NoPasswordRequest, and
// SetDefaultPasswordRequest puts that back for an empty request, so RequestPassword can call what
// it finds without testing it.
TVAROZIPasswordRequest& InstalledPasswordRequest() {
    static TVAROZIPasswordRequest request = NoPasswordRequest;
    return request;
}

// Numbers count from 0 but names count from 1: component "Session1" with number 0 gives
// "Session1_1".
std::string AutoSessionNameFor(const std::string& componentName, int number) {
    return componentName + "_" + std::to_string(number + 1);
}

}  // namespace

TVAROZIPasswordRequest SetDefaultPasswordRequest(TVAROZIPasswordRequest request) {
    std::lock_guard lock(PasswordRequestMutex());
    // Moving the old request out leaves the slot unspecified, so the next line must refill it
    // under the same lock.
    TVAROZIPasswordRequest previous = std::move(InstalledPasswordRequest());
    InstalledPasswordRequest() = request ? std::move(request) : NoPasswordRequest;
    return previous;
}

TVAROZISession::TVAROZISession(dataset::TComponent* owner)
    : TComponent(owner), list_(VAROZISessions()) {
    if (owner != nullptr) {
        // An auto-session must stay alone under its owner, so a second session is refused here.
        // SetAutoSessionName makes the opposite check when the flag is switched on later.
        for (dataset::TComponent* sibling : owner->Components()) {
            auto* session = dynamic_cast<TVAROZISession*>(sibling);
            if (session != nullptr && session != this && session->AutoSessionName()) {
                RaiseComponentError(SAutoSessionExists);
            }
        }
    }
    // The list is joined only after the check. A constructor that throws never runs this class's
    // destructor, so an earlier Add would leave a dangling pointer in the list.
    list_.Add(this);
}

// Sets the name directly, without the duplicate scan of ApplySessionName. With no owner there are
// no siblings to check either.
TVAROZISession::TVAROZISession(TVAROZISessionList& list, DefaultSessionTag)
    : TComponent(nullptr), list_(list), sessionName_("Default") {
    list_.Add(this);
}

TVAROZISession::~TVAROZISession() {
    MarkDestroying();
    try {
        // Stop may rethrow a database's error, and an exception leaving a destructor would end the
        // program.
        Stop();
    } catch (...) {
        // A destructor has nobody to report to; the engine session is gone either way.
    }
    if (autoSessionNumber_ >= 0) {
        list_.ReleaseAutoSessionNumber(autoSessionNumber_);
    }
    // Comes last, so the session is still listed while Stop disconnects its databases.
    list_.Remove(this);
}

bool TVAROZISession::IsDefault() const {
    // Decided by identity, not by name: only the object held by the list counts.
    return &list_.DefaultSession() == this;
}

std::string TVAROZISession::EngineVersion() const {
    return kEngineVersion;
}

void TVAROZISession::SetActive(bool value) {
    if (IsLoading()) {
        streamedActive_ = value;
        return;
    }
    // Setting the current value does nothing, so OnStartup does not fire again for a session that
    // is already active.
    if (value == Active()) {
        return;
    }
    if (value) {
        Start();
    } else {
        // Stop takes no lock itself, unlike Start, so it is taken here.
        auto guard = LockEngine();
        Stop();
    }
}

void TVAROZISession::Loaded() {
    TComponent::Loaded();
    // The siblings receive the session name before the session starts.
    if (autoSessionName_) {
        UpdateAutoSessionName();
    }
    if (streamedActive_) {
        // Cleared before the start, so the remembered value is applied only once even if the start
        // throws.
        streamedActive_ = false;
        SetActive(true);
    }
}

void TVAROZISession::Start() {
    auto guard = LockEngine();
    // An OnStartup handler that edits passwords starts the session from inside the start;
    // that inner start does the work and the outer one then finds the session active.
    const bool outermost = !starting_;
    // While set, a nested Start neither fires OnStartup again nor cleans up after a failure; both
    // belong to the outermost call.
    starting_ = true;
    try {
        if (outermost && OnStartup) {
            OnStartup(this);
        }
        // Tested after the handler, which may have started the session already. The name is also
        // checked only now, so OnStartup can still supply a missing one.
        if (!Active()) {
            if (sessionName_.empty()) {
                RaiseComponentError(SSessionNameMissing);
            }
            // Any other session brings up the default session first. Without this test the default
            // session would try to start itself.
            if (!IsDefault()) {
                list_.DefaultSession().SetActive(true);
            }
            if (list_.UsesProcessEngineSession(this)) {
                auto& process = ProcessEngineSession();
                if (!process) {
                    process = std::make_unique<TDataSession>();
                }
                // A borrowed pointer: ownEngineSession_ stays empty, which is how Stop tells the
                // two cases apart. Active() is true from here on.
                engineSession_ = process.get();
            } else {
                ownEngineSession_ = std::make_unique<TDataSession>();
                engineSession_ = ownEngineSession_.get();
            }
            // The callback holds a plain pointer to this session. Stop, which the destructor also
            // runs, drops the engine session that holds it.
            engineSession_->PasswordRequest = [this] { return RequestPassword(); };
            CopySettings();
        }
    } catch (...) {
        // An error from a nested start passes through the handler first; if it gets out, the
        // outermost call undoes the start once. The flag must be reset here too, or the next start
        // would skip OnStartup.
        if (outermost) {
            starting_ = false;
            try {
                Stop();
            } catch (...) {
                // The start's own error is the one to report.
            }
        }
        throw;
    }
    if (outermost) {
        starting_ = false;
    }
}

void TVAROZISession::Stop() {
    std::exception_ptr firstError;
    // Newest first; each database leaves boundDatabases_ as it disconnects.
    std::vector<TVAROZIDatabase*> databases = boundDatabases_;
    for (auto it = databases.rbegin(); it != databases.rend(); ++it) {
        TVAROZIDatabase* database = *it;
        // One failing database must not keep the others open, so the loop goes on and only the
        // first error is kept.
        try {
            if (database->Temporary()) {
                delete database;
            } else {
                database->SetConnected(false);
            }
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    if (engineSession_ != nullptr) {
        // Cleared first, so Active() is already false while the engine session is being destroyed.
        engineSession_ = nullptr;
        if (ownEngineSession_) {
            ownEngineSession_.reset();
        } else if (list_.UsesProcessEngineSession(this)) {
            ProcessEngineSession().reset();
        }
    }
    // Rethrown only after the engine session is gone, so the session ends up inactive even when
    // Stop reports an error.
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

// Setters called while inactive reach only the fields, so each start pushes them into the engine
// session; engineSession_ must be set by then. keepConnections_ is left out because
// AcquireDatabase reads it from the component.
void TVAROZISession::CopySettings() {
    TDataSession& engine = *engineSession_;
    engine.SetPrivateDir(privateDir_);
    engine.SetStrictChangeDetection(strictChangeDetection_);
    engine.SetForceBufferFlush(forceBufferFlush_);
    engine.SetLockRetryCount(lockRetryCount_);
    engine.SetLockWaitTime(lockWaitTime_);
    engine.SetLockProtocol(lockProtocol_);
    engine.SetProgressSteps(progressSteps_);
}

void TVAROZISession::SetSessionName(const std::string& name) {
    auto guard = LockEngine();
    if (autoSessionName_) {
        RaiseComponentError(SAutoSessionActive);
    }
    ApplySessionName(name);
}

// Shared by manual and automatic naming, and changes nothing when it throws. The active check
// comes first, so even setting the present name again is refused on an active session.
void TVAROZISession::ApplySessionName(const std::string& name) {
    if (Active()) {
        RaiseComponentError(SSessionActive);
    }
    // Several sessions may be unnamed at once, as Start refuses an empty name anyway. Skipping
    // this session in the scan allows a change of case only, such as "Beta" to "BETA".
    if (!name.empty()) {
        for (TVAROZISession* other : list_.Sessions()) {
            if (other != this && text::SameTextIgnoringCase(other->SessionName(), name)) {
                RaiseComponentError(SSessionNameExists, name);
            }
        }
    }
    sessionName_ = name;
}

void TVAROZISession::SetAutoSessionName(bool value) {
    auto guard = LockEngine();
    if (value == autoSessionName_) {
        return;
    }
    if (!value) {
        // Only the number is given back; the session keeps its last automatic name until another
        // one is set.
        list_.ReleaseAutoSessionNumber(autoSessionNumber_);
        autoSessionNumber_ = -1;
        autoSessionName_ = false;
        return;
    }
    if (Owner() != nullptr) {
        for (dataset::TComponent* sibling : Owner()->Components()) {
            if (sibling != this && dynamic_cast<TVAROZISession*>(sibling) != nullptr) {
                RaiseComponentError(SAutoSessionExclusive);
            }
        }
    }
    // The number is needed to build the name, so it is taken first and handed back if the name is
    // refused. The fields change only after that, so a failure leaves the session as it was.
    const int number = list_.AcquireAutoSessionNumber();
    try {
        ApplySessionName(AutoSessionNameFor(Name(), number));
    } catch (...) {
        list_.ReleaseAutoSessionNumber(number);
        throw;
    }
    autoSessionNumber_ = number;
    autoSessionName_ = true;
    UpdateAutoSessionName();
}

void TVAROZISession::SetName(const std::string& name) {
    if (autoSessionName_) {
        auto guard = LockEngine();
        // Comes before the component is renamed: if the new session name is refused, the component
        // keeps its old name too. With number 0, renaming to "Main" gives the session name
        // "Main_1".
        ApplySessionName(AutoSessionNameFor(name, autoSessionNumber_));
    }
    TComponent::SetName(name);
}

void TVAROZISession::UpdateAutoSessionName() {
    if (Owner() == nullptr) {
        return;
    }
    // Passes the name to the siblings that refer to a session by name, skipping those that already
    // have it.
    for (dataset::TComponent* sibling : Owner()->Components()) {
        auto* named = dynamic_cast<IVAROZISessionNamed*>(sibling);
        if (named != nullptr && named->SessionName() != sessionName_) {
            named->SetSessionName(sessionName_);
        }
    }
}

// Like the setters below, writes the field for the next start and, when active, the engine session
// for immediate effect.
void TVAROZISession::SetForceBufferFlush(bool value) {
    auto guard = LockEngine();
    forceBufferFlush_ = value;
    if (engineSession_ != nullptr) {
        engineSession_->SetForceBufferFlush(value);
    }
}

void TVAROZISession::SetLockRetryCount(uint8_t value) {
    auto guard = LockEngine();
    lockRetryCount_ = value;
    if (engineSession_ != nullptr) {
        engineSession_->SetLockRetryCount(value);
    }
}

void TVAROZISession::SetLockWaitTime(uint16_t value) {
    auto guard = LockEngine();
    lockWaitTime_ = value;
    if (engineSession_ != nullptr) {
        engineSession_->SetLockWaitTime(value);
    }
}

void TVAROZISession::SetLockProtocol(TVAROZILockProtocol value) {
    auto guard = LockEngine();
    lockProtocol_ = value;
    if (engineSession_ != nullptr) {
        engineSession_->SetLockProtocol(value);
    }
}

void TVAROZISession::SetPrivateDir(const std::string& value) {
    auto guard = LockEngine();
    privateDir_ = value;
    if (engineSession_ != nullptr) {
        engineSession_->SetPrivateDir(value);
    }
}

void TVAROZISession::SetProgressSteps(uint16_t value) {
    // An excessive value is dropped and the old one stays: with 50 set, 101 leaves 50, while 100
    // is accepted.
    if (value > 100) {
        return;
    }
    auto guard = LockEngine();
    progressSteps_ = value;
    if (engineSession_ != nullptr) {
        engineSession_->SetProgressSteps(value);
    }
}

void TVAROZISession::SetStrictChangeDetection(bool value) {
    auto guard = LockEngine();
    strictChangeDetection_ = value;
    if (engineSession_ != nullptr) {
        engineSession_->SetStrictChangeDetection(value);
    }
}

// Start either sets engineSession_ or throws, so the pointer is valid at the return. Callers hold
// the engine lock, which Start takes again as a nested one.
TDataSession& TVAROZISession::StartedEngineSession() {
    if (!Active()) {
        Start();
    }
    return *engineSession_;
}

void TVAROZISession::AddTablePassword(const std::string& password) {
    auto guard = LockEngine();
    StartedEngineSession().AddTablePassword(password);
}

void TVAROZISession::RemoveTablePassword(const std::string& password) {
    auto guard = LockEngine();
    StartedEngineSession().RemoveTablePassword(password);
}

void TVAROZISession::ClearTablePasswords() {
    auto guard = LockEngine();
    StartedEngineSession().ClearTablePasswords();
}

bool TVAROZISession::RequestPassword() {
    // Starts as false, so a handler that does nothing refuses.
    bool proceed = false;
    if (OnPassword) {
        OnPassword(this, proceed);
        return proceed;
    }
    TVAROZIPasswordRequest request;
    {
        // The request is copied under the mutex but called after its release. A dialog can then
        // stay open without blocking others, and may itself call SetDefaultPasswordRequest without
        // a deadlock.
        std::lock_guard lock(PasswordRequestMutex());
        request = InstalledPasswordRequest();
    }
    return request(*this);
}

std::vector<TVAROZIDatabase*> TVAROZISession::Databases() const {
    std::vector<TVAROZIDatabase*> databases;
    // Searches all database components, not just boundDatabases_, so one that only names this
    // session is found before it connects.
    for (TVAROZIDatabase* database : TVAROZIDatabase::AllDatabases()) {
        if (database->BelongsTo(*this)) {
            databases.push_back(database);
        }
    }
    return databases;
}

TVAROZIDatabase* TVAROZISession::LookupDatabase(const std::string& name) const {
    auto guard = LockEngine();
    const std::string wanted = WithBackslashes(name);
    for (TVAROZIDatabase* database : Databases()) {
        if (text::SameTextIgnoringCase(database->DatabaseName(), wanted)) {
            return database;
        }
    }
    return nullptr;
}

TVAROZIDatabase* TVAROZISession::AcquireDatabase(const std::string& givenName,
                                                 dataset::TComponent* owner) {
    auto guard = LockEngine();
    // Converted up front, so the search and the name of a new temporary database use the same
    // spelling.
    const std::string name = WithBackslashes(givenName);
    TVAROZIDatabase* database = nullptr;
    for (TVAROZIDatabase* candidate : Databases()) {
        if (candidate->HandleShared() && candidate->Owner() == owner &&
            text::SameTextIgnoringCase(candidate->DatabaseName(), name)) {
            database = candidate;
            break;
        }
    }
    // No shared database of this owner matched, so any database of that name in the session will
    // do, whatever its owner or HandleShared.
    if (database == nullptr) {
        database = LookupDatabase(name);
    }
    if (database == nullptr) {
        auto* temporary = new TVAROZIDatabase(this);
        try {
            temporary->MakeTemporary(*this);
            temporary->SetDatabaseName(name);
            temporary->SetDirectory(name);
            // Copies the session's setting at this moment; a later SetKeepConnections does not
            // change databases that already exist.
            temporary->SetKeepConnection(keepConnections_);
            temporary->SetConnected(true);
        } catch (...) {
            delete temporary;
            throw;
        }
        database = temporary;
    } else if (!database->Connected()) {
        database->SetConnected(true);
    }
    // Raised only once the database is connected, so a failed connect leaves no count behind. Each
    // successful call needs one ReleaseDatabase.
    ++database->tableCount_;
    return database;
}

void TVAROZISession::ReleaseDatabase(TVAROZIDatabase* database) {
    auto guard = LockEngine();
    if (database == nullptr) {
        return;
    }
    // Keeps an extra release from taking the count below zero.
    if (database->tableCount_ > 0) {
        --database->tableCount_;
    }
    // With two tables open, the first release only lowers the count to 1; the second reaches 0 and
    // gets here. A temporary database with KeepConnection stays until Stop deletes it. After a
    // delete the caller's pointer is invalid.
    if (database->tableCount_ == 0 && !database->KeepConnection()) {
        if (database->Temporary()) {
            delete database;
        } else {
            database->SetConnected(false);
        }
    }
}

TDataDirectory& TVAROZISession::DirectoryForTable(TVAROZIDatabase& database,
                                                  const std::string& tableName) {
    // Checked before connecting, so a blank name does not open the database as a side effect.
    if (disk::TrimBlanks(tableName).empty()) {
        RaiseComponentError(STableNameMissing);
    }
    if (!database.Connected()) {
        database.SetConnected(true);
    }
    // A database that works through another session is refused, so its directory is never used
    // from here.
    if (database.Session() != this) {
        RaiseComponentError(SSessionNameInvalid, database.SessionName());
    }
    return *database.DataDirectory();
}

TDataTable* TVAROZISession::OpenTable(TVAROZIDatabase& database, const std::string& tableName,
                                      bool exclusive) {
    auto guard = LockEngine();
    return DirectoryForTable(database, tableName).OpenTable(tableName, false, exclusive);
}

TDataFileHeader TVAROZISession::ReadTableInfo(TVAROZIDatabase& database,
                                              const std::string& tableName) {
    auto guard = LockEngine();
    return DirectoryForTable(database, tableName).ReadTableHeader(tableName);
}

void TVAROZISession::CloseTable(TVAROZIDatabase& database, TDataTable* table) {
    auto guard = LockEngine();
    // A database without a directory has nothing left to close, so the call then does nothing.
    if (database.DataDirectory() != nullptr && table != nullptr) {
        database.DataDirectory()->CloseTable(table);
    }
}

void TVAROZISession::BindDatabase(TVAROZIDatabase* database) {
    // Each database is listed once, so Stop cannot delete a temporary one twice and a single
    // UnbindDatabase removes it. Appending keeps the binding order that Stop walks backwards.
    if (std::find(boundDatabases_.begin(), boundDatabases_.end(), database) ==
        boundDatabases_.end()) {
        boundDatabases_.push_back(database);
    }
}

void TVAROZISession::UnbindDatabase(TVAROZIDatabase* database) {
    auto it = std::find(boundDatabases_.begin(), boundDatabases_.end(), database);
    if (it != boundDatabases_.end()) {
        boundDatabases_.erase(it);
    }
}

}  // namespace kestrio::engine
