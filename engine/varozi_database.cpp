// TVAROZIDatabase: names and directories, connecting through the named session (sharing a
// handle-shared database's directory), and disconnecting with the tables that use it.
#include "engine/varozi_database.h"

#include <algorithm>
#include <exception>

#include "engine/component_messages.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/engine_lock.h"
#include "engine/session_list.h"
#include "engine/varozi_session.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

// Every database component of the process; changed only inside the engine lock. Never
// destroyed: databases outliving static destruction still leave it.
std::vector<TVAROZIDatabase*>& Registry() {
    static auto* databases = new std::vector<TVAROZIDatabase*>;
    return *databases;
}

// A forward slash is not tested for, so the name must already have been through WithBackslashes:
// "a/b" counts as a path only once it is "a\b".
bool IsPathLike(const std::string& name) {
    return name.find(':') != std::string::npos || name.find('\\') != std::string::npos;
}

}  // namespace

TVAROZIDatabase::TVAROZIDatabase(dataset::TComponent* owner) : TComponent(owner) {
    TEngineLockGuard guard;
    Registry().push_back(this);
}

TVAROZIDatabase::~TVAROZIDatabase() {
    MarkDestroying();
    TEngineLockGuard guard;
    try {
        Disconnect();
    } catch (...) {
        // Nobody to report to; the directory reference is dropped either way.
    }
    // Disconnect leaves a temporary database bound to its session, so that binding ends here.
    if (temporary_) {
        if (auto* session = dynamic_cast<TVAROZISession*>(Owner())) {
            session->UnbindDatabase(this);
        }
    }
    auto& registry = Registry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

// The result is a copy, so a caller may delete databases while walking it, as SetDatabaseName
// does.
std::vector<TVAROZIDatabase*> TVAROZIDatabase::AllDatabases() {
    TEngineLockGuard guard;
    return Registry();
}

std::string TVAROZIDatabase::EngineVersion() const {
    return kEngineVersion;
}

TVAROZISession* TVAROZIDatabase::NamedSession() const {
    if (temporary_) {
        return dynamic_cast<TVAROZISession*>(Owner());
    }
    return VAROZISessions().FindSession(sessionName_);
}

bool TVAROZIDatabase::BelongsTo(const TVAROZISession& session) const {
    if (session_ != nullptr) {
        return session_ == &session;
    }
    return NamedSession() == &session;
}

// A connected database counts by the session it uses, another by the session its name finds. If
// just one side resolves to a session, the two differ, whatever the names say.
bool TVAROZIDatabase::SameSessionAs(const TVAROZIDatabase& other) const {
    TVAROZISession* mine = session_ != nullptr ? session_ : NamedSession();
    TVAROZISession* theirs = other.session_ != nullptr ? other.session_ : other.NamedSession();
    if (mine != nullptr || theirs != nullptr) {
        return mine == theirs;
    }
    // Neither session exists yet: they will be the same one if they name the same.
    return text::SameTextIgnoringCase(sessionName_, other.sessionName_);
}

void TVAROZIDatabase::MakeTemporary(TVAROZISession& session) {
    temporary_ = true;
    sessionName_ = session.SessionName();
    session.BindDatabase(this);
}

// The name is assigned last, so a refused one leaves the old name in place. The engine lock must
// be re-entrant, because AllDatabases takes it again inside this guard.
void TVAROZIDatabase::SetDatabaseName(const std::string& name) {
    TEngineLockGuard guard;
    if (Connected()) {
        RaiseComponentError(SDatabaseOpen);
    }
    std::string value = WithBackslashes(name);
    if (!temporary_ && IsPathLike(value)) {
        RaiseComponentError(SDatabaseNameInvalid, value);
    }
    // Empty names are exempt from uniqueness; any number of databases may be unnamed until they
    // connect.
    if (!value.empty()) {
        for (TVAROZIDatabase* other : AllDatabases()) {
            if (other == this || !text::SameTextIgnoringCase(other->databaseName_, value) ||
                !SameSessionAs(*other)) {
                continue;
            }
            if (handleShared_ && other->handleShared_) {
                continue;
            }
            // An idle temporary database can linger when connections are kept. Its destructor
            // disconnects it and takes it out of the registry, while this loop runs on over its
            // own copy.
            if (other->temporary_ && other->tableCount_ == 0) {
                delete other;
                continue;
            }
            RaiseComponentError(SDatabaseNameExists, value);
        }
    }
    databaseName_ = std::move(value);
}

void TVAROZIDatabase::SetDirectory(const std::string& directory) {
    TEngineLockGuard guard;
    if (Connected()) {
        RaiseComponentError(SDatabaseOpen);
    }
    directoryPath_ = WithBackslashes(directory);
}

void TVAROZIDatabase::SetSessionName(const std::string& name) {
    TEngineLockGuard guard;
    if (Connected()) {
        RaiseComponentError(SDatabaseOpen);
    }
    sessionName_ = name;
}

// During loading the last value set wins and nothing is opened. Afterwards, setting the current
// state again does nothing, so BeforeConnect does not fire for a database already connected.
void TVAROZIDatabase::SetConnected(bool value) {
    if (IsLoading()) {
        streamedConnected_ = value;
        return;
    }
    if (value == Connected()) {
        return;
    }
    if (value) {
        Connect();
    } else {
        Disconnect();
    }
}

void TVAROZIDatabase::Loaded() {
    TComponent::Loaded();
    // The flag is cleared before connecting, so a failed attempt is not repeated by a later call.
    if (streamedConnected_) {
        streamedConnected_ = false;
        SetConnected(true);
    }
}

void TVAROZIDatabase::Connect() {
    TEngineLockGuard guard;
    // The handler runs before any check and while Connected() is still false, so it may still set
    // the name, directory or session used below.
    if (BeforeConnect) {
        BeforeConnect(this);
    }
    if (databaseName_.empty() && !temporary_) {
        RaiseComponentError(SDatabaseNameMissing);
    }
    // SessionByName returns a reference, so the null check below concerns a temporary database
    // whose owner is not a session.
    TVAROZISession* session =
        temporary_ ? NamedSession() : &VAROZISessions().SessionByName(sessionName_);
    if (session == nullptr) {
        RaiseComponentError(SSessionNameInvalid, sessionName_);
    }
    auto sessionGuard = session->LockEngine();
    // The engine session has to be running before EngineSession() is dereferenced further down.
    session->StartedEngineSession();

    TDataDirectory* directory = nullptr;
    if (handleShared_) {
        for (TVAROZIDatabase* other : session->Databases()) {
            // The directory paths are not compared: a borrower gets the lender's directory even if
            // its own Directory differs.
            if (other != this && other->Connected() && other->handleShared_ &&
                other->session_ == session &&
                text::SameTextIgnoringCase(other->databaseName_, databaseName_)) {
                // Held by reference, not merely borrowed: the lender may disconnect first.
                directory = other->directory_;
                directory->AddReference();
                borrowed_ = true;
                break;
            }
        }
    }
    if (directory == nullptr) {
        // A path-like name, which only a temporary database may carry, is passed as an empty name;
        // the location comes from directoryPath_.
        directory = session->EngineSession()->OpenDataDirectory(
            IsPathLike(databaseName_) ? std::string() : databaseName_, directoryPath_);
    }
    // Connected() turns true here, so an exception from opening the directory leaves the database
    // disconnected.
    directory_ = directory;
    session_ = session;
    session->BindDatabase(this);
}

void TVAROZIDatabase::Disconnect() {
    if (!Connected()) {
        return;
    }
    TEngineLockGuard guard;
    std::exception_ptr firstError;
    // A copy is walked because closing a user may unregister it and change users_. The last
    // registered is closed first.
    std::vector<IVAROZIDatabaseUser*> users = users_;
    for (auto it = users.rbegin(); it != users.rend(); ++it) {
        try {
            (*it)->CloseForDatabase();
        } catch (...) {
            // Later errors are dropped in favour of the first, and the remaining users are still
            // closed.
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    // This also runs for a borrowed directory, since Connect added a reference for it.
    if (TDataSession* engine = session_->EngineSession()) {
        engine->CloseDataDirectory(directory_);
    }
    directory_ = nullptr;
    borrowed_ = false;
    if (!temporary_) {
        session_->UnbindDatabase(this);
    }
    session_ = nullptr;
    // Rethrown only after the fields are reset, so a caller that catches the error finds the
    // database disconnected.
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

void TVAROZIDatabase::RegisterUser(IVAROZIDatabaseUser* user) {
    TEngineLockGuard guard;
    // A user registering twice is kept once and so is closed once.
    if (std::find(users_.begin(), users_.end(), user) == users_.end()) {
        users_.push_back(user);
    }
}

void TVAROZIDatabase::UnregisterUser(IVAROZIDatabaseUser* user) {
    TEngineLockGuard guard;
    users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
}

}  // namespace kestrio::engine
