// Plain-text rendering of items and documents: text as UTF-16, horizontal lines as runs of
// "-" or "=", tables cell by cell with their separators, other items as nothing.
#pragma once

#include <string>

namespace kestrio::doc {

class TCustomRVData;

// The text of one item; `lineLength` is the width a horizontal line is drawn with.
std::u16string ItemAsPlainText(const TCustomRVData& data, int itemNo, int lineLength = 80);
// The whole document, lines and paragraphs separated by CR LF.
std::u16string DocumentAsPlainText(const TCustomRVData& data, int lineLength = 80);

}  // namespace kestrio::doc
