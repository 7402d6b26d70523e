// Hyperlink targets to and from the code page 936 tags that hold them.
#include "document/link_targets.h"

#include <cstdio>

#include "document/unicode_text.h"
#include "platform/text/code_page.h"

namespace kestrio::doc {

namespace {
constexpr unsigned kLinkCodePage = 936;
}  // namespace

std::u16string LinkTargetOfTag(std::string_view tag) {
    return RawToUnicode(AnsiToUnicodeRaw(kLinkCodePage, std::string(tag)));
}

std::string TagOfLinkTarget(std::u16string_view target) {
    std::string tag;
    for (size_t i = 0; i < target.size(); ++i) {
        const char16_t unit = target[i];
        if (unit == u' ') {
            tag += "%20";
            continue;
        }
        if (unit == u'\r' || unit == u'\n') {
            continue;
        }
        // One character: a surrogate pair stays together.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < target.size() &&
                          target[i + 1] >= 0xDC00 && target[i + 1] <= 0xDFFF;
        const std::u16string_view character = target.substr(i, pair ? 2 : 1);
        i += pair ? 1 : 0;
        const std::string raw = UnicodeToRaw(character);
        const std::string ansi = UnicodeRawToAnsi(kLinkCodePage, raw);
        if (AnsiToUnicodeRaw(kLinkCodePage, ansi) == raw) {
            tag += ansi;
            continue;
        }
        for (unsigned char byte : text::Utf16ToUtf8(character)) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            tag += escaped;
        }
    }
    return tag;
}

}  // namespace kestrio::doc
