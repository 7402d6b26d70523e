// TDataSession: the engine session behind an active session component. It holds copies of the
// session's settings, the start-up current directory and the private directory, the list of
// table passwords, and the data directories (TDataDirectory) opened through it, which it owns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/session_types.h"
#include "engine/storage/table_buffers.h"

namespace kestrio::engine {

class TDataDirectory;

// Engine paths and database names hold "\" where "/" was given; lookups compare that form.
std::string WithBackslashes(std::string path);

class TDataSession {
  public:
    // Records the operating system's current directory as the start-up directory.
    TDataSession();
    ~TDataSession();

    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;

    // Copies of the session component's settings.
    uint8_t LockRetryCount() const { return lockRetryCount_; }
    void SetLockRetryCount(uint8_t value) { lockRetryCount_ = value; }
    uint16_t LockWaitTime() const { return lockWaitTime_; }
    void SetLockWaitTime(uint16_t value) { lockWaitTime_ = value; }
    TVAROZILockProtocol LockProtocol() const { return lockProtocol_; }
    void SetLockProtocol(TVAROZILockProtocol value) { lockProtocol_ = value; }
    bool StrictChangeDetection() const { return strictChangeDetection_; }
    void SetStrictChangeDetection(bool value) { strictChangeDetection_ = value; }
    bool ForceBufferFlush() const { return forceBufferFlush_; }
    void SetForceBufferFlush(bool value) { forceBufferFlush_ = value; }
    // The memory each open table may use for its cached records, index pages and BLOB blocks;
    // an exclusive table writes its changes out when they would pass it.
    size_t TableBufferBytes() const { return tableBufferBytes_; }
    void SetTableBufferBytes(size_t value) { tableBufferBytes_ = value; }
    uint16_t ProgressSteps() const { return progressSteps_; }
    void SetProgressSteps(uint16_t value) { progressSteps_ = value; }

    // The current directory when this engine session was created, trimmed, with a trailing
    // backslash (engine paths use "\" as the separator; the file layer maps it).
    const std::string& StartupDirectory() const { return startupDirectory_; }
    const std::string& PrivateDir() const { return privateDir_; }
    void SetPrivateDir(const std::string& value) { privateDir_ = value; }
    // The private directory in effect: the start-up directory when none is set.
    const std::string& EffectivePrivateDir() const {
        return privateDir_.empty() ? startupDirectory_ : privateDir_;
    }

    // The password list: ordered, without the empty text and without duplicates; each entry
    // at most kMaxPasswordLength bytes. Texts compare exactly, case included.
    static constexpr size_t kMaxPasswordLength = 255;
    void AddTablePassword(const std::string& password);
    void RemoveTablePassword(const std::string& password);
    void ClearTablePasswords() { passwords_.clear(); }
    bool HasTablePassword(const std::string& password) const;
    const std::vector<std::string>& TablePasswords() const { return passwords_; }

    // Asked when no listed password opens an encrypted table; returns Continue. The session
    // component installs it; without one the check gives up at once.
    std::function<bool()> PasswordRequest;

    // The password check at open: passes as soon as a listed password satisfies isPassword;
    // otherwise asks PasswordRequest and, while it answers Continue, tries the list again.
    // Giving up raises engine error 10498 naming the table (and the directory).
    void CheckTablePassword(const std::string& directory, const std::string& tableName,
                            const std::function<bool(const std::string&)>& isPassword);

    // Opens (or shares, by normalised path ignoring case) the directory of a database. The
    // name only matters for "Memory", whose empty directory stays empty.
    TDataDirectory* OpenDataDirectory(const std::string& databaseName,
                                      const std::string& directory);
    // Drops one reference; the directory, with any table still open in it, goes at zero.
    void CloseDataDirectory(TDataDirectory* directory);
    const std::vector<std::unique_ptr<TDataDirectory>>& Directories() const { return directories_; }

    // The path OpenDataDirectory shares a directory under: trimmed, "\" appended when not
    // empty; empty gives the start-up directory except for the database "Memory".
    std::string NormalizeDirectory(const std::string& databaseName,
                                   const std::string& directory) const;

  private:
    uint8_t lockRetryCount_ = 15;
    uint16_t lockWaitTime_ = 100;
    TVAROZILockProtocol lockProtocol_ = lpPessimistic;
    bool strictChangeDetection_ = false;
    bool forceBufferFlush_ = false;
    size_t tableBufferBytes_ = kDefaultTableBufferBytes;
    uint16_t progressSteps_ = 20;
    std::string startupDirectory_;
    std::string privateDir_;
    std::vector<std::string> passwords_;
    std::vector<std::unique_ptr<TDataDirectory>> directories_;
};

}  // namespace kestrio::engine
