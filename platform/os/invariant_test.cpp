// Invariants in a build that checks them: a rule that holds passes, a broken one aborts naming
// its place and reason. invariant_unchecked_test.cpp covers the other builds.
#ifndef KESTRIO_CHECK_INVARIANTS
#define KESTRIO_CHECK_INVARIANTS 1
#endif
#include "platform/os/invariant.h"

#include <gtest/gtest.h>

namespace {

int Checked(int uses) {
    KESTRIO_INVARIANT(uses > 0, "a release matches a use");
    return uses - 1;
}

TEST(Invariant, AHoldingRulePassesAndABrokenOneAbortsWithItsReason) {
    EXPECT_EQ(Checked(2), 1);
    EXPECT_DEATH(
        Checked(0),
        "invariant_test.cpp:[0-9]+: invariant broken: a release matches a use \\(uses > 0\\)");
}

}  // namespace
