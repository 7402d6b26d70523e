// The RTF reader: Rich Text Format into a document, for content that is not RVF and for RTF
// on the clipboard. It reads the subset the writer produces and what common word processors
// write of it (fonts and charsets, colours, character and paragraph formatting, \uN with
// \uc fallbacks, old-style list paragraphs, tables with spans and cell colours, pictures,
// line and page breaks) and skips everything else: unknown destinations, \* groups, \bin.
//
// Text and paragraph styles are found in the document's style sheet, or appended to it
// when the sheet has no equal style, as the editor bridge does.
#pragma once

#include <string_view>

namespace kestrio::doc {

class TCustomRVData;

// True when the bytes start like an RTF stream ("{\rtf", leading white space allowed).
bool LooksLikeRTF(std::string_view bytes);

// Replaces the document's items with the content of `rtf`. A malformed stream (no RTF
// header, unbalanced groups, nesting too deep, truncated binary data) or a document without
// a style sheet gives false and leaves the items unchanged; it never raises.
bool ReadRTF(TCustomRVData& data, std::string_view rtf);

}  // namespace kestrio::doc
