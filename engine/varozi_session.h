// TVAROZISession: the session component through which the application reaches the table
// engine. An active session owns an engine session (TDataSession) with its settings, its table
// passwords and its open directories; the default session "Default" uses the process-wide
// engine session. Databases and tables name their session by SessionName; an empty name means
// the default session. Every operation runs inside the process-wide engine lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_lock.h"
#include "engine/session_types.h"
#include "platform/dataset/component.h"

namespace kestrio::engine {

class TDataDirectory;
class TDataFileHeader;
class TDataSession;
class TDataTable;
class TVAROZIDatabase;
class TVAROZISessionList;

// Asked for a missing table password; the handler adds one and sets Continue to try again.
using TVAROZIPasswordEvent = std::function<void(dataset::TComponent* Sender, bool& Continue)>;
// Client/server events, kept with the component and never fired by a local session.
using TVAROZIRemoteLoginEvent =
    std::function<void(dataset::TComponent* Sender, std::string& UserName, std::string& Password)>;
using TVAROZIRemoteTraceEvent =
    std::function<void(dataset::TComponent* Sender, const std::string& Message)>;

// The password request of a session without an OnPassword handler; returns Continue. The
// windowed program installs its password dialog here; without one the request gives up.
using TVAROZIPasswordRequest = std::function<bool(class TVAROZISession& Session)>;
// Installs a request (an empty one restores the built-in one) and returns the previous one.
TVAROZIPasswordRequest SetDefaultPasswordRequest(TVAROZIPasswordRequest request);

class TVAROZISession : public dataset::TComponent {
  public:
    // Fails with "This auto-session already exists." when the owner already holds a session
    // with AutoSessionName set.
    explicit TVAROZISession(dataset::TComponent* owner = nullptr);
    // Stops the session and takes it out of the session list.
    ~TVAROZISession() override;

    // Starting and stopping. While loading, the value is remembered and applied in Loaded().
    bool Active() const { return engineSession_ != nullptr; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    bool AutoSessionName() const { return autoSessionName_; }
    void SetAutoSessionName(bool value);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);
    void SetName(const std::string& name) override;

    bool ForceBufferFlush() const { return forceBufferFlush_; }
    void SetForceBufferFlush(bool value);
    bool KeepConnections() const { return keepConnections_; }
    void SetKeepConnections(bool value) { keepConnections_ = value; }
    uint8_t LockRetryCount() const { return lockRetryCount_; }
    void SetLockRetryCount(uint8_t value);
    uint16_t LockWaitTime() const { return lockWaitTime_; }
    void SetLockWaitTime(uint16_t value);
    TVAROZILockProtocol LockProtocol() const { return lockProtocol_; }
    void SetLockProtocol(TVAROZILockProtocol value);
    const std::string& PrivateDir() const { return privateDir_; }
    void SetPrivateDir(const std::string& value);
    // Values above 100 are ignored.
    uint16_t ProgressSteps() const { return progressSteps_; }
    void SetProgressSteps(uint16_t value);
    bool StrictChangeDetection() const { return strictChangeDetection_; }
    void SetStrictChangeDetection(bool value);

    std::string EngineVersion() const;
    void SetEngineVersion(const std::string&) {}

    // Client/server settings: kept, never consulted while SessionType is stLocal.
    TVAROZISessionType SessionType = stLocal;
    TVAROZIRemoteType RemoteType = rtLAN;
    std::string RemoteHost;
    std::string RemoteAddress = "127.0.0.1";
    uint16_t RemotePort = 12005;
    std::string RemoteService;
    bool RemoteTrace = false;
    std::string RemoteUser;
    std::string RemotePassword;

    TVAROZIPasswordEvent OnPassword;
    dataset::TNotifyEvent OnStartup;
    TVAROZIRemoteLoginEvent OnRemoteLogin;
    TVAROZIRemoteTraceEvent OnRemoteTrace;

    // The password list of the engine session; each starts the session first.
    void AddTablePassword(const std::string& password);
    void RemoveTablePassword(const std::string& password);
    void ClearTablePasswords();

    // The database a table component of that owner uses for DatabaseName: one of that name
    // with HandleShared and the same owner, else any of that name, else a new temporary one
    // (directory = the name). It is connected and its table count raised.
    TVAROZIDatabase* AcquireDatabase(const std::string& name, dataset::TComponent* owner);
    // Lowers the table count; at zero a temporary database without KeepConnection is
    // destroyed, any other without KeepConnection is closed.
    void ReleaseDatabase(TVAROZIDatabase* database);
    // The first database component of this session with that name (ignoring case), or nullptr.
    TVAROZIDatabase* LookupDatabase(const std::string& name) const;
    // The database components of this session (bound to it or naming it).
    std::vector<TVAROZIDatabase*> Databases() const;

    // Engine-level open of a table of a database of this session, for callers without a table
    // component (the database utility, tests): connects the database when needed and returns
    // the shared table object, which stays valid until the matching CloseTable.
    TDataTable* OpenTable(TVAROZIDatabase& database, const std::string& tableName, bool exclusive);
    void CloseTable(TVAROZIDatabase& database, TDataTable* table);
    // A table's header read without opening it, after the password check an open makes.
    TDataFileHeader ReadTableInfo(TVAROZIDatabase& database, const std::string& tableName);

    // Asks for a missing password as the open of an encrypted table does: OnPassword when
    // assigned (called with Continue = false), else the default request. Returns Continue.
    bool RequestPassword();

    // The engine session; nullptr while inactive.
    TDataSession* EngineSession() const { return engineSession_; }
    bool IsDefault() const;
    // The auto-session number in use, -1 when none.
    int AutoSessionNumber() const { return autoSessionNumber_; }
    // How deep the current operation is inside this session's engine lock.
    int EngineLockNesting() const { return engineLockNesting_; }

    // Holds the process-wide engine lock for this session's operation.
    [[nodiscard]] TEngineLockGuard LockEngine() const {
        return TEngineLockGuard(&engineLockNesting_);
    }

  protected:
    void Loaded() override;

  private:
    friend class TVAROZISessionList;
    friend class TVAROZIDatabase;
    struct DefaultSessionTag {};
    // The default session, created by the session list itself.
    TVAROZISession(TVAROZISessionList& list, DefaultSessionTag);

    void Start();
    void Stop();
    void ApplySessionName(const std::string& name);
    void UpdateAutoSessionName();
    void CopySettings();
    // The session itself, started when inactive.
    TDataSession& StartedEngineSession();
    // The connected directory of a database of this session, for a table name that is given.
    TDataDirectory& DirectoryForTable(TVAROZIDatabase& database, const std::string& tableName);
    void BindDatabase(TVAROZIDatabase* database);
    void UnbindDatabase(TVAROZIDatabase* database);

    TVAROZISessionList& list_;
    bool autoSessionName_ = false;
    bool forceBufferFlush_ = false;
    bool keepConnections_ = true;
    uint8_t lockRetryCount_ = 15;
    uint16_t lockWaitTime_ = 100;
    TVAROZILockProtocol lockProtocol_ = lpPessimistic;
    std::string privateDir_;
    uint16_t progressSteps_ = 20;
    std::string sessionName_;
    bool strictChangeDetection_ = false;

    bool streamedActive_ = false;
    int autoSessionNumber_ = -1;
    mutable int engineLockNesting_ = 0;
    bool starting_ = false;
    TDataSession* engineSession_ = nullptr;
    std::unique_ptr<TDataSession> ownEngineSession_;
    // Databases connected through this session, and every temporary one it owns (those stay
    // listed until destroyed, connected or not).
    std::vector<TVAROZIDatabase*> boundDatabases_;
};

}  // namespace kestrio::engine
