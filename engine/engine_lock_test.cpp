// Tests of the process-wide engine lock: re-entrant, counted per session, exclusive between
// threads.
#include "engine/engine_lock.h"

#include <gtest/gtest.h>

#include <future>

namespace kestrio::engine {
namespace {

// The probe must run on a thread of its own: the critical section is re-entrant, so TryEnter on
// the calling thread would succeed even while that thread holds it. A successful entry is left
// again on the probing thread, and get() waits for the answer, so the probe never outlives the
// call.
bool OtherThreadCanEnter() {
    return std::async(std::launch::async,
                      [] {
                          if (!EngineCriticalSection().TryEnter()) {
                              return false;
                          }
                          EngineCriticalSection().Leave();
                          return true;
                      })
        .get();
}

TEST(EngineLockTest, NestsOnOneThreadAndShutsOutOthersUntilTheOutermostRelease) {
    int nesting = 0;
    {
        TEngineLockGuard outer(&nesting);
        {
            TEngineLockGuard inner(&nesting);
            TEngineLockGuard uncounted;
            // Three entries are held but only two were given the counter.
            EXPECT_EQ(nesting, 2);
            EXPECT_FALSE(OtherThreadCanEnter());
        }
        EXPECT_EQ(nesting, 1);
        EXPECT_FALSE(OtherThreadCanEnter());
    }
    EXPECT_EQ(nesting, 0);
    EXPECT_TRUE(OtherThreadCanEnter());
}

TEST(EngineLockTest, AnExceptionReleasesTheLock) {
    int nesting = 0;
    try {
        TEngineLockGuard guard(&nesting);
        // Unwinding destroys the guard before the handler runs.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(nesting, 0);
    EXPECT_TRUE(OtherThreadCanEnter());
}

}  // namespace
}  // namespace kestrio::engine
