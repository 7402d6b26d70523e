// Text crossing from the data layers (UTF-8 std::string) to Qt.
#pragma once

#include <QString>

#include <string>

namespace kestrio::widgets {

inline QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kestrio::widgets
