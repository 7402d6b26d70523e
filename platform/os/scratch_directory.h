// A fresh directory for tests, removed with everything in it when the object goes.
// Tests that exercise real files create them here.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/os/file_system.h"

namespace kestrio::os {

class ScratchDirectory {
  public:
    ScratchDirectory() {
        std::string pattern = TemporaryDirectory() + "kestrio-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // The directory, without a trailing separator.
    const std::string& Path() const { return path_; }
    // A path inside it, joined with '/'.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace kestrio::os
