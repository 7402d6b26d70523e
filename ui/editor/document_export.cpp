// Writing documents as RTF and text for Export and Save As, and reading the files Open
// chooses.
#include "ui/editor/document_export.h"

#include "document/plain_text.h"
#include "document/rtf_reader.h"
#include "document/rtf_writer.h"
#include "document/rv_style.h"
#include "document/unicode_text.h"
#include "platform/text/code_page.h"

namespace kestrio::editor {

using namespace kestrio::doc;

namespace {

constexpr unsigned kAnsiCodePage = 936;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

std::u16string Utf16LE(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

std::u16string TextOfFile(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) {
        return text::MultiByteToWide(65001, bytes.substr(kUtf8Mark.size())).value_or(u"");
    }
    if (bytes.starts_with(kUtf16Mark)) {
        return Utf16LE(bytes.substr(kUtf16Mark.size()));
    }
    return text::MultiByteToWide(kAnsiCodePage, bytes).value_or(u"");
}

// One paragraph per line; CR LF, LF and CR all end a line.
void AddTextParagraphs(TCustomRVData& data, std::u16string_view text) {
    const bool unicode = data.IsUnicodeStyle(0);
    size_t start = 0;
    while (true) {
        size_t end = text.find_first_of(u"\r\n", start);
        const std::u16string_view line =
            text.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (unicode) {
            data.AddTextW(0, 0, data.EmptyTag(), line);
        } else {
            data.AddTextA(0, 0, data.EmptyTag(),
                          UnicodeRawToAnsi(data.GetStyleCodePage(0), UnicodeToRaw(line)));
        }
        if (end == std::u16string_view::npos) {
            break;
        }
        if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') {
            ++end;
        }
        start = end + 1;
    }
}

}  // namespace

std::string ExportRTF(const TCustomRVData& data) {
    return WriteRTF(data);
}

std::string ExportText(const TCustomRVData& data, TTextEncoding encoding) {
    const std::u16string text = DocumentAsPlainText(data);
    if (encoding == TTextEncoding::Utf8) {
        return std::string(kUtf8Mark) + text::Utf16ToUtf8(text);
    }
    // Characters code page 936 cannot hold become "?", as a text editor saving in that code
    // page writes them; the Unicode text choice keeps them.
    return text::WideToMultiByte(kAnsiCodePage, text).value_or(std::string());
}

TLoadedDocument ReadDocumentFile(TCustomRVData& data, std::string_view bytes) {
    TLoadedDocument loaded;
    TRVStyle* sheet = data.GetRVStyle();
    const TRVStyle original = *sheet;
    data.Clear();
    if (!bytes.empty() &&
        data.ReadRVF(bytes, &loaded.BackgroundColor, &loaded.Layout, &loaded.Background)) {
        loaded.Format = TLoadedFormat::RVF;
        return loaded;
    }
    // What a failed read left behind goes: items, styles and the background it had reached.
    data.Clear();
    *sheet = original;
    loaded = TLoadedDocument{};
    if (LooksLikeRTF(bytes) && ReadRTF(data, bytes)) {
        loaded.Format = TLoadedFormat::RTF;
        return loaded;
    }
    data.Clear();
    *sheet = original;
    AddTextParagraphs(data, TextOfFile(bytes));
    loaded.Format = TLoadedFormat::Text;
    return loaded;
}

}  // namespace kestrio::editor
