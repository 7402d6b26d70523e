// Plain-text rendering of items and documents: text as UTF-16, horizontal lines as runs of
// "-" or "=", tables cell by cell with their separators (nested tables too), other items as
// nothing. Also the text of an article as it is stored, for the search index and tools.
#pragma once

#include <string>
#include <string_view>

namespace kestrio::doc {

class TCustomRVData;

// The text of one item; `lineLength` is the width a horizontal line is drawn with.
std::u16string ItemAsPlainText(const TCustomRVData& data, int itemNo, int lineLength = 80);
// The whole document, lines and paragraphs separated by CR LF.
std::u16string DocumentAsPlainText(const TCustomRVData& data, int lineLength = 80);

// The text of an article's stored content, read the way the article editor reads it: RVF
// with the article style sheet; failing that RTF; failing that the bytes as code-page-936
// text. Empty (or all-zero) content has no text.
std::u16string StoredArticleAsPlainText(std::string_view content);

}  // namespace kestrio::doc
