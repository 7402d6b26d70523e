// The kit's texts as Qt text: a message-table row in the current language (captions, hints,
// dialog texts), with "%s" and "%d" filled in, and file filters in Qt's form.
#pragma once

#include <QString>
#include <string_view>

#include "ui/editor/languages.h"

namespace kestrio::editor {

inline QString MessageText(int row) {
    const std::string_view text = GetMessageText(row);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A row whose "%s" (or "%d") stands for `value`.
inline QString MessageText(int row, const QString& value) {
    // One placeholder per row: a value that itself holds "%d" is not filled in again.
    QString text = MessageText(row);
    const QString placeholder =
        text.contains(QStringLiteral("%s")) ? QStringLiteral("%s") : QStringLiteral("%d");
    text.replace(placeholder, value);
    return text;
}

// A file filter row ("description|*.a;*.b") in Qt's form ("description (*.a *.b)").
inline QString QtFileFilter(int row) {
    const QString filter = MessageText(row);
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
