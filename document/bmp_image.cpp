// TBitmap: our own BMP parser. It checks the file header, the DIB header, the colour table
// and that the pixel data (plain or run-length encoded) lies inside the file.
#include "document/bmp_image.h"

#include "document/graphics.h"

namespace kestrio::doc {

namespace {

// The values the compression field may hold here. ValidateDib turns away the numbers between
// BI_BITFIELDS and BI_ALPHABITFIELDS as well as those above the latter.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

// Walks an RLE8/RLE4 stream and checks that it stays inside the bitmap and the data.
bool ValidateRle(std::string_view data, int width, int height, bool rle4) {
    int64_t y = 0;
    size_t at = 0;
    while (at + 1 < data.size()) {
        const unsigned count = static_cast<unsigned char>(data[at]);
        const unsigned value = static_cast<unsigned char>(data[at + 1]);
        at += 2;
        if (count > 0) {
            continue;  // a run; pixels past the row end are clipped, as the platform does
        }
        switch (value) {
            case 0:  // end of line
                ++y;
                break;
            case 1:  // end of bitmap
                return true;
            case 2:  // delta: columns (clipped like a run), then rows
                if (at + 1 >= data.size()) {
                    return false;
                }
                y += static_cast<unsigned char>(data[at + 1]);
                at += 2;
                break;
            default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
                size_t bytes = rle4 ? (value + 1) / 2 : value;
                bytes += bytes & 1;
                if (at + bytes > data.size()) {
                    return false;
                }
                at += bytes;
                break;
            }
        }
        if (y > height) {
            return false;
        }
    }
    // A stream may end without its end-of-bitmap mark; what was there is shown.
    (void)width;
    return true;
}

}  // namespace

// Checks the header, then the colour table, then the pixels, each step relying on the bounds set
// by the one before. `info` is filled at the very end, so a false result leaves it untouched.
bool ValidateDib(std::string_view dib, size_t pixelOffset, bool iconImage, TDibInfo& info) {
    // The shortest header has 12 bytes, so this covers the size field and the whole 12-byte branch
    // below.
    if (dib.size() < 12) {
        return false;
    }
    const uint32_t headerSize = ReadLE32(dib, 0);
    int64_t width;
    int64_t height;
    uint32_t planes;
    uint32_t bitCount;
    uint32_t compression = BI_RGB;
    uint32_t colorsUsed = 0;
    size_t colorEntrySize = 4;
    size_t tableStart = headerSize;
    // The 12-byte header has 16-bit dimensions, no compression field and three-byte colour entries
    // without a reserved byte.
    if (headerSize == 12) {
        width = ReadLE16(dib, 4);
        height = static_cast<int16_t>(ReadLE16(dib, 6));
        planes = ReadLE16(dib, 8);
        bitCount = ReadLE16(dib, 10);
        colorEntrySize = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && dib.size() >= headerSize) {
        // Dimensions are kept in 64 bits so that the negation further down cannot overflow, even
        // for -2147483648.
        width = static_cast<int32_t>(ReadLE32(dib, 4));
        height = static_cast<int32_t>(ReadLE32(dib, 8));
        planes = ReadLE16(dib, 12);
        bitCount = ReadLE16(dib, 14);
        compression = ReadLE32(dib, 16);
        colorsUsed = ReadLE32(dib, 32);
        // Longer headers hold the masks inside themselves, so for them the table still starts at
        // headerSize.
        if (headerSize == 40 && compression == BI_BITFIELDS) {
            tableStart += 12;  // the three colour masks follow the short header
        } else if (headerSize == 40 && compression == BI_ALPHABITFIELDS) {
            tableStart += 16;
        }
    } else {
        return false;
    }
    if (planes != 1 || width <= 0 || height == 0) {
        return false;
    }
    const bool topDown = height < 0;
    if (topDown) {
        height = -height;
    }
    if (iconImage) {
        // A 32-pixel icon states 64 and is halved to 32; a stated height of 1 becomes 0 and is
        // refused.
        height /= 2;  // colour image and mask
        if (height == 0) {
            return false;
        }
    }
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return false;
    }
    const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    if ((compression == BI_RLE8 && bitCount != 8) || (compression == BI_RLE4 && bitCount != 4) ||
        ((compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) && bitCount != 16 &&
         bitCount != 32) ||
        (compression > BI_BITFIELDS && compression != BI_ALPHABITFIELDS) || (rle && topDown)) {
        return false;
    }
    size_t colors = 0;
    if (bitCount <= 8) {
        const size_t maximum = size_t{1} << bitCount;
        if (colorsUsed > maximum) {
            return false;
        }
        // Zero means a full table: 256 entries for 8 bits, 16 for 4 bits, 2 for 1 bit.
        colors = colorsUsed ? colorsUsed : maximum;
    } else {
        // Above 8 bits the pixels hold their own colours and a table is optional. A count over 256
        // is taken as no table, which also keeps the product below small.
        colors = colorsUsed <= 256 ? colorsUsed : 0;
    }
    const size_t tableEnd = tableStart + colors * colorEntrySize;
    if (tableEnd > dib.size()) {
        return false;
    }
    if (pixelOffset == 0) {
        pixelOffset = tableEnd;
    }
    // The upper bound matters to substr, which throws when the start lies past the end.
    if (pixelOffset < tableStart || pixelOffset > dib.size()) {
        return false;
    }
    std::string_view pixels = dib.substr(pixelOffset);
    if (rle) {
        if (!ValidateRle(pixels, static_cast<int>(width), static_cast<int>(height),
                         compression == BI_RLE4)) {
            return false;
        }
    } else {
        // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
        // words, so 32 bytes. The stride stays under 2^33 and the height is at most 2^31, so their
        // product fits in 64 bits.
        const uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
        if (stride * static_cast<uint64_t>(height) > pixels.size()) {
            return false;
        }
    }
    info.Width = static_cast<int>(width);
    info.Height = static_cast<int>(height);
    info.BitCount = static_cast<int>(bitCount);
    return true;
}

bool TBitmap::Decode(std::string_view bytes) {
    // 14 bytes of file header plus the smallest DIB header.
    if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') {
        return false;
    }
    const uint32_t pixelOffset = ReadLE32(bytes, 10);
    if (pixelOffset < 14 + 12 || pixelOffset > bytes.size()) {
        return false;
    }
    TDibInfo info;
    // The offset is counted from the file start, so it drops by 14 along with the view: 54 becomes
    // 40. The minimum of 26 keeps it from reaching 0, which would mean "right after the table".
    if (!ValidateDib(bytes.substr(14), pixelOffset - 14, false, info)) {
        return false;
    }
    SetSize(info.Width, info.Height);
    bitCount_ = info.BitCount;
    return true;
}

}  // namespace kestrio::doc
