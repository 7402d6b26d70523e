// The RTF writer: a document (with its style sheet) as a Rich Text Format 1.x stream, for
// export and for RTF on the clipboard. It works on the document model, so it needs no display.
//
// Written: the font and colour tables, the document's code page (\ansicpg), text styles
// (font, size, bold, italic, underline, strike-out, colour, background), paragraph styles
// (alignment, indents, spacing, line spacing), ANSI text with \'hh escapes and Unicode text
// with \uN and an ANSI fallback, list markers, tables with spans and cell colours, pictures
// (JPEG, bitmap, metafile), line and page breaks.
#pragma once

#include <string>

#include "document/rv_types.h"

namespace kestrio::doc {

class TCustomRVData;

// Twips per screen unit of the editor (one pixel at 96 dots per inch).
inline constexpr int kTwipsPerPixel = 15;

// The whole document as RTF. The style sheet of the document gives the look; without one
// the text is written in a plain default font.
std::string WriteRTF(const TCustomRVData& data);

}  // namespace kestrio::doc
