// Invariants in a build that does not check them: the condition compiles but is never evaluated,
// so neither its cost nor its side effects reach the program.
#undef KESTRIO_CHECK_INVARIANTS
#include "platform/os/invariant.h"

#include <gtest/gtest.h>

namespace {

int evaluations = 0;

bool Counted() {
    ++evaluations;
    return false;
}

TEST(Invariant, AnUncheckedRuleIsNotEvaluated) {
    KESTRIO_INVARIANT(Counted(), "never evaluated");
    EXPECT_EQ(evaluations, 0);
}

}  // namespace
