// EAbort: the framework's silent exception. An event handler raises it (through Abort()) to
// stop the operation that fired the event without an error being reported: a BeforePost that
// cancels the edit and aborts makes Post leave quietly, with nothing written.
#pragma once

#include <exception>

namespace kestrio::dataset {

class EAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() {
    throw EAbort();
}

}  // namespace kestrio::dataset
