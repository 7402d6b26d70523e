// EDatabaseError: the root of every failure that the table files, the engine and its
// component layer report. The table files raise their engine errors (EVAROZIEngineError)
// as database errors, and the data-set framework raises its own checks as one, so the class
// lives on the ground floor that both stand on.
//
// what() is the message as the raiser built it. The framework's own messages are UTF-8, but
// an engine message holds table, field and index names in the engine's ANSI code page, as
// the files store them; MessageUtf8() is the message as text for the user in every case, and
// ErrorMessageUtf8() is that for any exception. Whatever shows an error uses them.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace kestrio::os {

class EDatabaseError : public std::runtime_error {
  public:
    explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}

    // An error whose message is not UTF-8 converts it here.
    virtual std::string MessageUtf8() const { return what(); }
};

// The message of `error` as UTF-8: a database error's MessageUtf8(), else what().
inline std::string ErrorMessageUtf8(const std::exception& error) {
    if (const auto* database = dynamic_cast<const EDatabaseError*>(&error)) {
        return database->MessageUtf8();
    }
    return error.what();
}

}  // namespace kestrio::os
