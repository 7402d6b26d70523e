// Cutting engine strings on character boundaries of the engine's ANSI code page.
#include "engine/storage/disk_layout.h"

#include "platform/text/code_page.h"

namespace kestrio::engine::disk {

namespace {

// True when the bytes are whole characters of the code page: they decode and encode back
// unchanged. A prefix that ends in a lone lead byte fails this.
bool IsWholeText(unsigned codePage, std::string_view bytes) {
    auto wide = text::MultiByteToWide(codePage, bytes);
    if (!wide) {
        return false;
    }
    auto back = text::WideToMultiByteExact(codePage, *wide);
    return back && *back == bytes;
}

}  // namespace

std::string CutToWholeCharacters(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) {
        return std::string(s);
    }
    unsigned codePage = text::SystemAnsiCodePage();
    // A character of the engine's code pages is at most four bytes long.
    for (size_t length = maxBytes; length + 4 > maxBytes; --length) {
        if (IsWholeText(codePage, s.substr(0, length))) {
            return std::string(s.substr(0, length));
        }
        if (length == 0) {
            break;
        }
    }
    // Not text of the code page at all (binary bytes): a plain byte cut is all there is.
    return std::string(s.substr(0, maxBytes));
}

}  // namespace kestrio::engine::disk
