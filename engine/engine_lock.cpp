// The process-wide engine lock.
#include "engine/engine_lock.h"

namespace kestrio::engine {

os::CriticalSection& EngineCriticalSection() {
    // Never destroyed: sessions freed during static destruction still take it.
    static auto* section = new os::CriticalSection;
    return *section;
}

TEngineLockGuard::TEngineLockGuard(int* nesting) : nesting_(nesting) {
    // Always entered, also when the counter is already positive: the counter belongs to a
    // session component that another thread may be using, and skipping the lock on its word
    // would let two threads into the engine at once.
    EngineCriticalSection().Enter();
    if (nesting_ != nullptr) {
        ++*nesting_;
    }
}

TEngineLockGuard::~TEngineLockGuard() {
    if (nesting_ != nullptr) {
        --*nesting_;
    }
    EngineCriticalSection().Leave();
}

}  // namespace kestrio::engine
