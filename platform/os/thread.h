// The calling thread's identity and sleeping.
#pragma once

#include <cstdint>

namespace kestrio::os {

// The kernel's id of the calling thread (unique among the running threads of the system).
int64_t CurrentThreadId();

// Sleeps at least the given number of milliseconds (0 yields the processor).
void SleepMilliseconds(uint32_t milliseconds);

}  // namespace kestrio::os
