// The document file formats of the file commands: writing an article document as RTF or as
// plain text (code page 936 or UTF-8), and reading a file the Open command chose (RVF, else
// RTF, else text) into a document. Qt-free, so tools and tests use it without a display; HTML
// goes through the editor's QTextDocument in the file commands.
#pragma once

#include <string>
#include <string_view>

#include "document/rv_data.h"

namespace kestrio::editor {

enum class TTextEncoding {
    CodePage936,  // the ANSI text the editor reads from fields that are not RVF
    Utf8,         // with a byte-order mark, so that reading it back knows it
};

std::string ExportRTF(const doc::TCustomRVData& data);
// Lines and paragraphs separated by CR LF, tables cell by cell.
std::string ExportText(const doc::TCustomRVData& data, TTextEncoding encoding);

enum class TLoadedFormat { RVF, RTF, Text };

struct TLoadedDocument {
    TLoadedFormat Format = TLoadedFormat::Text;
    doc::TColor BackgroundColor = doc::clWindow;
    doc::TRVLayoutInfo Layout;
    doc::TRVBackground Background;
};

// Replaces the items of `data` (whose style sheet receives the styles the content needs) by
// the file's content. Text with a UTF-8 or UTF-16 byte-order mark is read as such, other text
// as code page 936. Never fails: what is neither RVF nor RTF is text.
TLoadedDocument ReadDocumentFile(doc::TCustomRVData& data, std::string_view bytes);

}  // namespace kestrio::editor
