// Text crossing from the data layers (UTF-8 std::string) to Qt, and the text of an error a
// widget shows.
#pragma once

#include <QString>

#include <exception>
#include <string>

#include "platform/dataset/database_error.h"

namespace kestrio::widgets {

inline QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The message of a failure as the user reads it: engine messages are in the engine's code
// page, the framework's own in UTF-8; the error itself knows which.
inline QString ErrorText(const std::exception& error) {
    return Utf8(dataset::ErrorMessageUtf8(error));
}

}  // namespace kestrio::widgets
