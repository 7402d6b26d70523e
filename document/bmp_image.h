// Validation of device-independent bitmaps, shared by the bitmap and icon classes: a DIB
// header, its colour table and its pixel data, checked against the bytes that hold them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrio::doc {

struct TDibInfo {
    int Width = 0;
    int Height = 0;  // positive; top-down bitmaps have their sign dropped
    int BitCount = 0;
};

// Little-endian readers over a byte view; the caller checks the bounds.
inline uint16_t ReadLE16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
inline uint32_t ReadLE32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(ReadLE16(bytes, at)) |
           (static_cast<uint32_t>(ReadLE16(bytes, at + 2)) << 16);
}

// `dib` starts at the DIB header; `pixelOffset` is where the pixels start inside `dib`
// (0: right after the header and colour table). `iconImage`: the height counts the colour
// image and the transparency mask together. False when anything does not fit.
bool ValidateDib(std::string_view dib, size_t pixelOffset, bool iconImage, TDibInfo& info);

}  // namespace kestrio::doc
