// Text crossing from the data layers (UTF-8 std::string) to Qt, the text of an error a widget
// shows, and the guard around the data operations a widget starts.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dataset/abort_error.h"
#include "platform/dataset/database_error.h"

namespace kestrio::widgets {

inline QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The message of a failure as the user reads it: engine messages are in the engine's code
// page, the framework's own in UTF-8; the error itself knows which.
inline QString ErrorText(const std::exception& error) {
    return Utf8(dataset::ErrorMessageUtf8(error));
}

// Runs a data operation a widget started; false when it was aborted (whoever aborted it told
// the user) or failed (its message goes to `report`).
inline bool GuardedDataOperation(const std::function<void()>& operation,
                                 const std::function<void(const QString&)>& report) {
    try {
        operation();
        return true;
    } catch (const dataset::EAbort&) {
        return false;
    } catch (const std::exception& error) {
        report(ErrorText(error));
        return false;
    }
}

}  // namespace kestrio::widgets
