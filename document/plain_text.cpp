// Plain-text rendering of items and documents.

#include "document/plain_text.h"

#include <algorithm>

#include "document/default_style_sheet.h"
#include "document/rtf_reader.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "document/rv_table.h"
#include "document/unicode_text.h"
#include "platform/text/code_page.h"

namespace kestrio::doc {

namespace {

// What the editor assumes for stored bytes that are neither RVF nor RTF.
constexpr unsigned kStoredPlainTextCodePage = 936;

// Separators are ANSI strings in the style sheet's default code page.
std::u16string RawToWide(const TCustomRVData& data, const std::string& ansi) {
    return RawToUnicode(AnsiToUnicodeRaw(data.GetStyleCodePage(-1), ansi));
}

// Each cell is itself a document, so this calls DocumentAsPlainText, which comes back here for a
// table inside a cell.
std::u16string TableAsPlainText(const TCustomRVData& data, const TRVTableItemInfo& table,
                                int lineLength) {
    // An empty separator selects the default, so a table cannot ask for cells with nothing between
    // them.
    std::u16string colSeparator =
        table.TextColSeparator.empty() ? u"\t" : RawToWide(data, table.TextColSeparator);
    std::u16string rowSeparator =
        table.TextRowSeparator.empty() ? u"\r\n" : RawToWide(data, table.TextRowSeparator);
    std::u16string text;
    for (size_t r = 0; r < table.Rows.size(); ++r) {
        bool firstCell = true;
        for (const auto& cell : table.Rows[r].Cells) {
            // A null cell adds neither text nor separator: a row of A, null, B gives "A", tab,
            // "B".
            if (!cell) {
                continue;
            }
            if (!firstCell) {
                text += colSeparator;
            }
            firstCell = false;
            text += DocumentAsPlainText(*cell, lineLength);
        }
        // Decided by row index, so a row without cells still gets its separator, and the last row
        // gets none.
        if (r + 1 < table.Rows.size()) {
            text += rowSeparator;
        }
    }
    return text;
}

}  // namespace

std::u16string ItemAsPlainText(const TCustomRVData& data, int itemNo, int lineLength) {
    const TCustomRVItemInfo& item = data.GetItem(itemNo);
    if (item.IsText()) {
        return data.GetItemTextW(itemNo);
    }
    // Tables are caught before the general AsText call so that their cells are walked here.
    if (const auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
        return TableAsPlainText(data, *table, lineLength);
    }
    return text::Utf8ToUtf16(item.AsText(lineLength));
}

std::u16string DocumentAsPlainText(const TCustomRVData& data, int lineLength) {
    std::u16string text;
    for (int i = 0; i < data.ItemCount(); ++i) {
        // The first item would otherwise put a line break at the start. Items that continue a line
        // are joined directly.
        if (i > 0 && data.IsFromNewLine(i)) {
            text += u"\r\n";
        }
        text += ItemAsPlainText(data, i, lineLength);
    }
    return text;
}

std::u16string StoredArticleAsPlainText(std::string_view content) {
    if (std::all_of(content.begin(), content.end(), [](char c) { return c == 0; })) {
        return {};
    }
    std::unique_ptr<TRVStyle> style = CreateArticleStyleSheet();
    TCustomRVData data;
    data.OwnSettings().Style = style.get();
    data.OwnSettings().Options = rvoTagsArePChars;
    data.OwnSettings().RVFOptions = kArticleRVFOptions;
    if (data.ReadRVF(content, nullptr, nullptr, nullptr)) {
        return DocumentAsPlainText(data);
    }
    if (LooksLikeRTF(content)) {
        data.Clear();
        if (ReadRTF(data, content)) {
            return DocumentAsPlainText(data);
        }
    }
    return RawToUnicode(AnsiToUnicodeRaw(kStoredPlainTextCodePage, std::string(content)));
}

}  // namespace kestrio::doc
