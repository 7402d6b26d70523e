// TVAROZIDatabase: the database component. A database is a directory of table files; while
// connected it holds the engine session's TDataDirectory for its Directory (shared by every
// database of the session naming the same path). Tables reach it by DatabaseName through
// their session, which creates a temporary database for a name no component carries.
#pragma once

#include <string>
#include <vector>

#include "engine/component_links.h"
#include "platform/dataset/component.h"

namespace kestrio::engine {

class TDataDirectory;
class TVAROZISession;

class TVAROZIDatabase : public dataset::TComponent, public IVAROZISessionNamed {
  public:
    explicit TVAROZIDatabase(dataset::TComponent* owner = nullptr);
    // Disconnects (errors are swallowed: nothing can report them from here).
    ~TVAROZIDatabase() override;

    // Connecting and disconnecting. While loading, the value is remembered for Loaded().
    bool Connected() const { return directory_ != nullptr; }
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // "/" becomes "\" in both. Neither can change while connected. A name holding ":" or
    // "\" is refused unless the database is temporary; a name another database of the same
    // session already has is refused unless both share handles (a temporary one not in use
    // gives way instead).
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);
    const std::string& Directory() const { return directoryPath_; }
    void SetDirectory(const std::string& directory);

    bool HandleShared() const { return handleShared_; }
    void SetHandleShared(bool value) { handleShared_ = value; }
    bool KeepConnection() const { return keepConnection_; }
    void SetKeepConnection(bool value) { keepConnection_ = value; }
    // Cannot change while connected (the database would name one session and use another).
    const std::string& SessionName() const override { return sessionName_; }
    void SetSessionName(const std::string& name) override;

    std::string RemoteDatabase;  // client/server only
    std::string EngineVersion() const;
    void SetEngineVersion(const std::string&) {}

    dataset::TNotifyEvent BeforeConnect;

    // Created by a session on behalf of a table component.
    bool Temporary() const { return temporary_; }
    // The session it is connected through; nullptr while disconnected.
    TVAROZISession* Session() const { return session_; }
    // The session its SessionName names (empty: the default session), nullptr when there is
    // no such session.
    TVAROZISession* NamedSession() const;
    // True when it is connected through that session or, disconnected, names it.
    bool BelongsTo(const TVAROZISession& session) const;
    TDataDirectory* DataDirectory() const { return directory_; }
    // The number of tables that acquired it through their session.
    int TableCount() const { return tableCount_; }
    // True when it uses the directory of another database with HandleShared.
    bool SharesDirectory() const { return borrowed_; }

    // Table components using the database; it closes them before it disconnects.
    void RegisterUser(IVAROZIDatabaseUser* user);
    void UnregisterUser(IVAROZIDatabaseUser* user);

    // Every database component of the process, in creation order.
    static std::vector<TVAROZIDatabase*> AllDatabases();

  protected:
    void Loaded() override;

  private:
    friend class TVAROZISession;
    void Connect();
    void Disconnect();
    void MakeTemporary(TVAROZISession& session);
    // True when both name the same session (by object once resolved, else by name).
    bool SameSessionAs(const TVAROZIDatabase& other) const;

    std::string databaseName_;
    std::string directoryPath_;
    bool handleShared_ = false;
    bool keepConnection_ = true;
    std::string sessionName_;

    bool streamedConnected_ = false;
    bool temporary_ = false;
    bool borrowed_ = false;
    int tableCount_ = 0;
    TVAROZISession* session_ = nullptr;
    TDataDirectory* directory_ = nullptr;
    std::vector<IVAROZIDatabaseUser*> users_;
};

}  // namespace kestrio::engine
