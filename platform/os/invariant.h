// KESTRIO_INVARIANT(condition, why): a rule that a comment states ("the page is in use", "no
// slot is in use"), checked where it must hold. The sanitizer build defines
// KESTRIO_CHECK_INVARIANTS, and there a broken rule prints its place, condition and reason and
// aborts, so the tests that run under the sanitizers stop at the first broken one. Every other
// build compiles the condition but never evaluates it (it stands behind `true ||`): an invariant
// costs nothing there and changes no behaviour.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kestrio::os {

[[noreturn]] inline void InvariantBroken(const char* condition, const char* why, const char* file,
                                         int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, why, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace kestrio::os

#if defined(KESTRIO_CHECK_INVARIANTS)
#define KESTRIO_INVARIANT(condition, why) \
    ((condition) ? void(0) : ::kestrio::os::InvariantBroken(#condition, why, __FILE__, __LINE__))
#else
#define KESTRIO_INVARIANT(condition, why) static_cast<void>(true || (condition))
#endif
