// TVAROZISessionList: the process's list of session components, the bit set of auto-session
// numbers in use, and the default session "Default", which the list creates when the engine
// is initialised (on the first use of VAROZISessions(), before any session component of a
// form exists) and frees when the engine is finalised at program end.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace kestrio::engine {

class TVAROZISession;

class TVAROZISessionList {
  public:
    TVAROZISessionList();
    ~TVAROZISessionList();

    TVAROZISessionList(const TVAROZISessionList&) = delete;
    TVAROZISessionList& operator=(const TVAROZISessionList&) = delete;

    TVAROZISession& DefaultSession() const { return *default_; }

    int Count() const;
    // A copy of the list, so callers can walk it while sessions come and go.
    std::vector<TVAROZISession*> Sessions() const;

    // An empty name means the default session; otherwise the first session whose
    // SessionName equals the name ignoring case. FindSession gives nullptr when none does,
    // SessionByName fails with "Session name %s is not valid.".
    TVAROZISession* FindSession(const std::string& name) const;
    TVAROZISession& SessionByName(const std::string& name) const;

    // True for the session that uses the process-wide engine session: the first one put into
    // the list, which is always the default session.
    bool UsesProcessEngineSession(const TVAROZISession* session) const { return session == first_; }

    // Called by session components as they are created and destroyed.
    void Add(TVAROZISession* session);
    void Remove(TVAROZISession* session);

    // The lowest auto-session number not in use (counting from 0), now marked used.
    int AcquireAutoSessionNumber();
    void ReleaseAutoSessionNumber(int number);
    bool AutoSessionNumberInUse(int number) const;

  private:
    mutable std::recursive_mutex mutex_;
    std::vector<TVAROZISession*> sessions_;
    std::vector<bool> autoSessionNumbers_;
    TVAROZISession* first_ = nullptr;
    TVAROZISession* default_ = nullptr;
};

// The process's session list; the first call initialises the engine.
TVAROZISessionList& VAROZISessions();

// The default session "Default".
TVAROZISession& DefaultVAROZISession();

}  // namespace kestrio::engine
