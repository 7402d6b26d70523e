// Test support for the document tests: small style sheets and documents built in code.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "document/rv_data.h"
#include "document/rv_style.h"

namespace kestrio::doc::testing {

// A style sheet with `textStyles` plain ANSI text styles (charset `charset`, Unicode when
// asked) and `paraStyles` paragraph styles.
inline std::unique_ptr<TRVStyle> MakeStyleSheet(int textStyles, int paraStyles,
                                                bool unicode = false, int charset = 1) {
    auto style = std::make_unique<TRVStyle>();
    style->Name = "RVStyle1";
    for (int i = 0; i < textStyles; ++i) {
        TFontInfo& font = style->TextStyles.Add();
        font.Size = 10 + i;
        font.Charset = static_cast<TFontCharset>(charset);
        font.Unicode = unicode;
    }
    for (int i = 0; i < paraStyles; ++i) {
        TParaInfo& para = style->ParaStyles.Add();
        para.LeftIndent = i * 10;
    }
    return style;
}

// A document bound to a style sheet with the given options.
struct TTestDocument {
    std::unique_ptr<TRVStyle> Style;
    TCustomRVData Data;

    explicit TTestDocument(std::unique_ptr<TRVStyle> style,
                           uint32_t rvfOptions = kDefaultRVFOptions, bool stringTags = true)
        : Style(std::move(style)) {
        Data.OwnSettings().Style = Style.get();
        Data.OwnSettings().RVFOptions = rvfOptions;
        Data.OwnSettings().Options = stringTags ? rvoTagsArePChars : 0;
    }

    std::string Write(bool selectionOnly = false) const {
        std::string out;
        EXPECT_TRUE(Data.WriteRVF(out, selectionOnly, nullptr, nullptr, clNone));
        return out;
    }
    bool Read(std::string_view rvf) { return Data.ReadRVF(rvf, nullptr, nullptr, nullptr); }
};

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) {
        bytes += static_cast<char>(v);
    }
    return bytes;
}

// A 1 x 1 24-bit Windows bitmap file.
inline std::string TinyBmp(uint8_t blue = 0x10) {
    std::string bmp = Bytes({'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  //
                             40,  0,   0,  0, 1, 0, 0, 0, 1, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0,
                             4,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0});
    bmp += static_cast<char>(blue);
    bmp += Bytes({0x20, 0x30, 0});
    return bmp;
}

inline std::shared_ptr<TGraphic> LoadGraphic(std::string_view className, std::string_view bytes) {
    TGraphicLoadResult result = CreateGraphic(className, bytes, nullptr);
    EXPECT_EQ(result.Status, TGraphicLoadStatus::Loaded) << className;
    return std::shared_ptr<TGraphic>(std::move(result.Graphic));
}

}  // namespace kestrio::doc::testing
