// The data-set framework's database error: the root of every failure that the table
// engine and its component layer report. Engine failures derive from it
// (EVAROZIEngineError); the framework's own checks raise it directly.
#pragma once

#include <stdexcept>
#include <string>

namespace kestrio::dataset {

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kestrio::dataset
