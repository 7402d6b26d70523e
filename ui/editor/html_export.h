// The HTML the editor exports: Qt's HTML of the editor's QTextDocument, made into a page that
// stands on its own and parses as HTML. Pictures are embedded as PNG data URIs (the editor's
// own picture names mean nothing outside it), and the repeated style attributes Qt writes on
// list items are merged into one.
#pragma once

#include <QString>

class QTextDocument;

namespace kestrio::editor {

QString ExportHTML(const QTextDocument& document);

// `html` with each start tag's repeated attributes merged into the first: style declarations
// are joined, any other repeat is dropped.
QString MergeRepeatedAttributes(const QString& html);

}  // namespace kestrio::editor
