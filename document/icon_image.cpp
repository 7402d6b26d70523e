// TIcon: the ICO file parser. Each image of the directory must lie inside the file and be a
// valid DIB (colour image plus mask) or a PNG stream.
#include "document/bmp_image.h"
#include "document/graphics.h"

namespace kestrio::doc {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

bool ValidatePngImage(std::string_view data) {
    // Signature, then the IHDR chunk (length 13) that every PNG starts with.
    return data.size() >= 8 + 8 + 13 + 4 && data.substr(0, 8) == kPngSignature &&
           data.substr(12, 4) == "IHDR";
}

}  // namespace

bool TIcon::Decode(std::string_view bytes) {
    if (bytes.size() < 6 || ReadLE16(bytes, 0) != 0 || ReadLE16(bytes, 2) != 1) {
        return false;
    }
    const size_t count = ReadLE16(bytes, 4);
    if (count == 0 || 6 + 16 * count > bytes.size()) {
        return false;
    }
    int width = 0;
    int height = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        const uint32_t size = ReadLE32(bytes, entry + 8);
        const uint32_t offset = ReadLE32(bytes, entry + 12);
        if (offset < 6 + 16 * count || offset > bytes.size() || size > bytes.size() - offset) {
            return false;
        }
        std::string_view image = bytes.substr(offset, size);
        TDibInfo info;
        if (!ValidatePngImage(image) && !ValidateDib(image, 0, true, info)) {
            return false;
        }
        if (i == 0) {
            const auto byteAt = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
            width = byteAt(entry) ? byteAt(entry) : 256;
            height = byteAt(entry + 1) ? byteAt(entry + 1) : 256;
        }
    }
    SetSize(width, height);
    imageCount_ = static_cast<int>(count);
    return true;
}

}  // namespace kestrio::doc
