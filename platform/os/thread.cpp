// Thread id and sleep over Linux system calls.
#include "platform/os/thread.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace kestrio::os {

// Wraps the Linux thread id and a sleep that lasts its full time even when signals interrupt it.
int64_t CurrentThreadId() {
    return static_cast<int64_t>(::gettid());
}

void SleepMilliseconds(uint32_t milliseconds) {
    if (milliseconds == 0) {
        ::sched_yield();
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second
    // or more.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted call stores the remaining time in left, so the next round sleeps only for the
    // rest.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace kestrio::os
