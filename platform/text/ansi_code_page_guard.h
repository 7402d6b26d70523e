// Test helper: sets the engine's ANSI code page for a scope and restores the previous one,
// also when an assertion leaves the test early.
#pragma once

#include "platform/text/code_page.h"

namespace kestrio::text {

class TAnsiCodePageGuard {
  public:
    explicit TAnsiCodePageGuard(unsigned codePage) : saved_(SystemAnsiCodePage()) {
        SetSystemAnsiCodePage(codePage);
    }
    ~TAnsiCodePageGuard() { SetSystemAnsiCodePage(saved_); }
    TAnsiCodePageGuard(const TAnsiCodePageGuard&) = delete;
    TAnsiCodePageGuard& operator=(const TAnsiCodePageGuard&) = delete;

  private:
    unsigned saved_;
};

}  // namespace kestrio::text
