// The process-wide engine lock: one re-entrant critical section inside which every session,
// database and engine operation of the process runs. Session components take it through
// TEngineLockGuard, counting their own nested entries, so an operation may call others
// (a database connecting starts its session, which starts the default session) without
// deadlock; the outermost guard's release lets other threads in.
#pragma once

#include "platform/os/critical_section.h"

namespace kestrio::engine {

// The critical section itself; prefer TEngineLockGuard.
os::CriticalSection& EngineCriticalSection();

// Holds the engine lock for its lifetime. With a nesting counter (a session component's),
// the counter tells how deep the owning thread is inside that session's operations; it is
// only changed while the lock is held, so it never races with another thread.
class TEngineLockGuard {
  public:
    explicit TEngineLockGuard(int* nesting = nullptr);
    ~TEngineLockGuard();

    TEngineLockGuard(const TEngineLockGuard&) = delete;
    TEngineLockGuard& operator=(const TEngineLockGuard&) = delete;

  private:
    int* nesting_;
};

}  // namespace kestrio::engine
