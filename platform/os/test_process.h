// A forked child process for tests that need a second process, with a pair of pipes so
// that parent and child can take turns. The child runs a function and exits with its
// result, without running the parent's exit handlers or test framework.
//
// OFD locks and descriptors are shared across fork(): open files in the child after it
// started, never before.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace kestrio::os {

class TestProcess {
  public:
    // Starts the child. Inside it, Signal() and Await() talk to the parent.
    explicit TestProcess(const std::function<int(TestProcess&)>& body) {
        if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            inChild_ = true;
            ::close(toChild_[1]);
            ::close(toParent_[0]);
            int rc = 120;
            try {
                rc = body(*this);
            } catch (...) {
                rc = 121;
            }
            ::_exit(rc);
        }
        ::close(toChild_[0]);
        ::close(toParent_[1]);
    }
    ~TestProcess() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(inChild_ ? toChild_[0] : toChild_[1]);
        ::close(inChild_ ? toParent_[1] : toParent_[0]);
    }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // Tells the other side to go on.
    void Signal() {
        char c = 1;
        if (::write(inChild_ ? toParent_[1] : toChild_[1], &c, 1) != 1)
            throw std::runtime_error("signal");
    }
    // Waits for the other side's Signal(); false when it has gone.
    bool Await() {
        char c;
        return ::read(inChild_ ? toChild_[0] : toParent_[0], &c, 1) == 1;
    }
    // The child's exit code, or -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        pid_t rc;
        do {
            rc = ::waitpid(pid_, &status, 0);
        } while (rc < 0 && errno == EINTR);
        waited_ = true;
        if (rc < 0)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    bool inChild_ = false;
    bool waited_ = false;
    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
};

// A positive count from the environment (how many processes, operations or seconds a
// multi-process test runs), else the fallback.
inline int EnvironmentCount(const char* name, int fallback) {
    const char* value = std::getenv(name);
    const int count = value != nullptr ? std::atoi(value) : 0;
    return count > 0 ? count : fallback;
}

}  // namespace kestrio::os
