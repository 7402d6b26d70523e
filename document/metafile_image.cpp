// TMetafile: the WMF (with or without the placeable header) and EMF parsers. The records are
// walked to their end-of-file record so that a cut or damaged metafile is refused.
#include "document/bmp_image.h"
#include "document/graphics.h"

namespace kestrio::doc {

namespace {

// Recognises a metafile by its leading bytes, checks its record chain and derives a pixel size at
// 96 dpi. Decode tries the EMF header first, then the placeable key, and treats anything else as a
// plain WMF. Size and units are set only after the records have passed.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t EMR_HEADER = 1;
constexpr uint32_t EMR_EOF = 14;
constexpr int kScreenDpi = 96;

bool ValidateWmfRecords(std::string_view wmf) {
    if (wmf.size() < 18) {
        return false;
    }
    const uint16_t type = ReadLE16(wmf, 0);
    const uint16_t headerWords = ReadLE16(wmf, 2);
    const uint16_t version = ReadLE16(wmf, 4);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300)) {
        return false;
    }
    size_t at = 18;
    while (at + 6 <= wmf.size()) {
        // The size is in 16-bit words. Widening first keeps the doubling from wrapping: 0x80000000
        // words would otherwise become 0 bytes.
        const uint64_t recordBytes = uint64_t{ReadLE32(wmf, at)} * 2;
        const uint16_t function = ReadLE16(wmf, at + 4);
        // The 6-byte minimum covers size and function and guarantees that the walk moves on.
        if (recordBytes < 6 || recordBytes > wmf.size() - at) {
            return false;
        }
        if (function == 0) {
            return true;  // end-of-file record
        }
        at += recordBytes;
    }
    return false;
}

bool ValidateEmfRecords(std::string_view emf, uint32_t totalBytes) {
    // Limits the walk to the length the header declares, so an end record beyond it does not
    // count.
    std::string_view records = emf.substr(0, totalBytes);
    size_t at = 0;
    while (at + 8 <= records.size()) {
        const uint32_t type = ReadLE32(records, at);
        const uint32_t size = ReadLE32(records, at + 4);
        if (size < 8 || size % 4 != 0 || size > records.size() - at) {
            return false;
        }
        // The header record must come first and must not appear again.
        if ((at == 0) != (type == EMR_HEADER)) {
            return false;
        }
        if (type == EMR_EOF) {
            return true;
        }
        at += size;
    }
    return false;
}

}  // namespace

bool TMetafile::Decode(std::string_view bytes) {
    if (bytes.size() >= 88 && ReadLE32(bytes, 0) == EMR_HEADER &&
        ReadLE32(bytes, 40) == kEmfSignature) {
        const uint32_t totalBytes = ReadLE32(bytes, 48);
        if (totalBytes > bytes.size() || !ValidateEmfRecords(bytes, totalBytes)) {
            return false;
        }
        // The frame is in hundredths of a millimetre.
        const auto frame = [&](size_t at) {
            return static_cast<int64_t>(static_cast<int32_t>(ReadLE32(bytes, at)));
        };
        const int64_t width = frame(32) - frame(24);
        const int64_t height = frame(36) - frame(28);
        // An inch is 2540 units, so a frame 5080 wide gives 5080 * 96 / 2540 = 192 pixels. The
        // 64-bit values keep the subtraction and the product from overflowing.
        SetSize(static_cast<int>(width * kScreenDpi / 2540),
                static_cast<int>(height * kScreenDpi / 2540));
        enhanced_ = true;
        inch_ = 1440;
        return true;
    }
    // Clears the flag an earlier EMF may have left; both WMF paths below rely on it.
    enhanced_ = false;
    if (bytes.size() >= 22 && ReadLE32(bytes, 0) == kPlaceableKey) {
        uint16_t checksum = 0;
        for (size_t word = 0; word < 10; ++word) {
            checksum ^= ReadLE16(bytes, word * 2);
        }
        // The stored checksum is the XOR of the ten words before it. The ordinary WMF header
        // starts right after this 22-byte one.
        if (checksum != ReadLE16(bytes, 20) || !ValidateWmfRecords(bytes.substr(22))) {
            return false;
        }
        const auto coordinate = [&](size_t at) {
            // Coordinates are signed: 0xFFFF is -1, so a left edge may lie below zero.
            return static_cast<int16_t>(ReadLE16(bytes, at));
        };
        const int width = coordinate(10) - coordinate(6);
        const int height = coordinate(12) - coordinate(8);
        inch_ = ReadLE16(bytes, 14);
        // Zero would divide by zero below. With 1440 units per inch, a width of 2880 gives 192
        // pixels.
        if (inch_ == 0) {
            inch_ = 1440;
        }
        SetSize(width * kScreenDpi / inch_, height * kScreenDpi / inch_);
        return true;
    }
    if (!ValidateWmfRecords(bytes)) {
        return false;
    }
    // A metafile without the placeable header has no size and no units per inch.
    inch_ = 1440;
    SetSize(0, 0);
    return true;
}

}  // namespace kestrio::doc
