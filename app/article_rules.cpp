// The window-free article rules: title suggestion, title check, caption.
#include "app/article_rules.h"

#include "document/rv_data.h"
#include "platform/text/code_page.h"

namespace kestrio::app {

namespace {

// Control characters and every kind of space: the ASCII one, the no-break space, the
// typographic spaces and the full-width space of Chinese text.
bool IsBlankOrControl(char16_t unit) {
    return unit <= u' ' || unit == 0x00A0 || (unit >= 0x2000 && unit <= 0x200B) || unit == 0x202F ||
           unit == 0x205F || unit == 0x3000 || unit == 0xFEFF;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code units of the character starting at position.
size_t CharacterLength(std::u16string_view text, size_t position) {
    if (IsHighSurrogate(text[position]) && position + 1 < text.size() &&
        IsLowSurrogate(text[position + 1])) {
        return 2;
    }
    return 1;
}

}  // namespace

std::u16string TrimBlanks(std::u16string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1]))
        --end;
    return std::u16string(text.substr(begin, end - begin));
}

std::u16string CutToCodePageBytes(std::u16string_view text, size_t maxBytes) {
    size_t used = 0;
    size_t position = 0;
    while (position < text.size()) {
        const size_t length = CharacterLength(text, position);
        // Converted one character at a time, so a double-byte character counts its two bytes
        // and the cut never falls between them.
        const std::optional<std::string> bytes =
            text::WideToMultiByte(text::CP_ACP, text.substr(position, length));
        const size_t width = bytes ? bytes->size() : length;
        if (used + width > maxBytes)
            break;
        used += width;
        position += length;
    }
    return std::u16string(text.substr(0, position));
}

std::string TitleSuggestion(const doc::TCustomRVData& document) {
    if (document.ItemCount() == 0)
        return {};
    // The item's own characters, not its code-page form: a character the code page has no
    // place for stays visible in the prompt and is reported when the title is stored.
    const std::u16string itemText = document.GetItemTextW(0);
    return text::Utf16ToUtf8(CutToCodePageBytes(TrimBlanks(itemText), kTitleSuggestionBytes));
}

std::optional<std::string> UnstorableTitleCharacters(std::string_view title) {
    std::string missing;
    if (text::Utf8ToAnsi(title, &missing))
        return std::nullopt;
    // Each character once, in the order of its first appearance.
    const std::u16string units = text::Utf8ToUtf16(missing);
    std::u16string distinct;
    for (size_t position = 0; position < units.size();) {
        const size_t length = CharacterLength(units, position);
        const std::u16string_view character(units.data() + position, length);
        if (std::u16string_view(distinct).find(character) == std::u16string_view::npos)
            distinct.append(character);
        position += length;
    }
    return text::Utf16ToUtf8(distinct);
}

std::string UnstorableTitleMessage(std::string_view characters) {
    return "题目中的字符“" + std::string(characters) + "”无法保存，请修改题目。";
}

std::string BareFileName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of('/');
    return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

std::string DocumentCaption(std::string_view fileName, bool isNewDocument) {
    std::string caption = BareFileName(fileName);
    if (isNewDocument)
        caption += kNewDocumentMark;
    return caption + kCaptionSuffix;
}

}  // namespace kestrio::app
