// Texts of the Edit and Insert dialogs: a message-table row in the current language, as Qt
// text, with "%s" and "%d" filled in.
#pragma once

#include <QString>
#include <string_view>

#include "platform/editor/languages.h"

namespace kestrio::editor {

inline QString DialogText(int row) {
    const std::string_view text = GetMessageText(row);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A row whose "%s" (or "%d") stands for `value`.
inline QString DialogText(int row, const QString& value) {
    QString text = DialogText(row);
    text.replace(QStringLiteral("%s"), value);
    text.replace(QStringLiteral("%d"), value);
    return text;
}

// A file filter row ("description|*.a;*.b") in Qt's form ("description (*.a *.b)").
inline QString QtFileFilter(int row) {
    const QString filter = DialogText(row);
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0) {
        return filter;
    }
    QString description = filter.left(bar);
    if (const qsizetype bracket = description.indexOf(u'('); bracket >= 0) {
        description = description.left(bracket);
    }
    QString patterns = filter.mid(bar + 1);
    patterns.replace(u';', u' ');
    return description.trimmed() + QStringLiteral(" (") + patterns + u')';
}

}  // namespace kestrio::editor
