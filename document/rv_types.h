// Small value types shared by the whole document model: colours, item kinds, option bits,
// RVF option and warning sets, read modes and the item tag.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace kestrio::doc {

// 0x00BBGGRR; 0xFF0000nn is system colour nn.
using TColor = int32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
inline constexpr TColor clBtnHighlight = static_cast<TColor>(0xFF000014);

// Item kinds: StyleNo values below 0. The checkpoint, background, version and document
// property kinds exist only as RVF records.
inline constexpr int32_t kindBreak = -1;
inline constexpr int32_t kindCheckpoint = -2;
inline constexpr int32_t kindPicture = -3;
inline constexpr int32_t kindHotspot = -4;
inline constexpr int32_t kindControl = -5;
inline constexpr int32_t kindBullet = -6;
inline constexpr int32_t kindBackground = -7;
inline constexpr int32_t kindVersion = -8;
inline constexpr int32_t kindDocProperty = -9;
inline constexpr int32_t kindHotPicture = -10;
inline constexpr int32_t kindListMarker = -11;
inline constexpr int32_t kindTable = -60;

// ItemOptions bits.
inline constexpr uint8_t ioSameAsPrev = 0x1;
inline constexpr uint8_t ioPageBreakBefore = 0x2;
inline constexpr uint8_t ioLineBreak = 0x4;
inline constexpr uint8_t ioUnicode = 0x8;

// Editor options the document consults.
inline constexpr uint32_t rvoTagsArePChars = 0x1;

// RVFOptions bits.
inline constexpr uint32_t rvfoSavePicturesBody = 0x1;
inline constexpr uint32_t rvfoSaveControlsBody = 0x2;
inline constexpr uint32_t rvfoIgnoreUnknownPicFmt = 0x4;
inline constexpr uint32_t rvfoIgnoreUnknownCtrls = 0x8;
inline constexpr uint32_t rvfoConvUnknownStylesToZero = 0x10;
inline constexpr uint32_t rvfoConvLargeImageIdxToZero = 0x20;
inline constexpr uint32_t rvfoSaveBinary = 0x40;
inline constexpr uint32_t rvfoUseStyleNames = 0x80;
inline constexpr uint32_t rvfoSaveBack = 0x100;
inline constexpr uint32_t rvfoLoadBack = 0x200;
inline constexpr uint32_t rvfoSaveTextStyles = 0x400;
inline constexpr uint32_t rvfoSaveParaStyles = 0x800;
inline constexpr uint32_t rvfoSaveLayout = 0x1000;
inline constexpr uint32_t rvfoLoadLayout = 0x2000;
inline constexpr uint32_t kDefaultRVFOptions = 0x43;
inline constexpr uint32_t kArticleRVFOptions = 0x3F43;

// Read modes for stored style collections.
enum TRVFReaderStyleMode : int { rvf_sIgnore = 0, rvf_sInsertMap = 1, rvf_sInsertMerge = 2 };

// RVFWarnings bits.
inline constexpr uint32_t warnUnknownPictureClass = 0x1;
inline constexpr uint32_t warnUnknownControl = 0x2;
inline constexpr uint32_t warnStyleReplaced = 0x4;
inline constexpr uint32_t warnImageIndexReplaced = 0x8;
inline constexpr uint32_t warnConvertedToUnicode = 0x10;
inline constexpr uint32_t warnConvertedFromUnicode = 0x20;
inline constexpr uint32_t warnInvalidPicture = 0x40;

// An item's or checkpoint's tag: an int32, or (with rvoTagsArePChars) a string where the
// empty string stands for the null tag.
using TRVTag = std::variant<int32_t, std::string>;

inline bool IsEmptyTag(const TRVTag& tag) {
    if (const auto* text = std::get_if<std::string>(&tag)) {
        return text->empty();
    }
    return std::get<int32_t>(tag) == 0;
}

}  // namespace kestrio::doc
