// The style sheet TRVStyle and its three style collections (text, paragraph, list), with the
// collection streams RVF stores in its document-property records, the substitute styles of
// out-of-range numbers, and the find-by-mask search of text styles.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/font_info.h"
#include "document/graphics.h"
#include "document/list_info.h"
#include "document/para_info.h"

namespace kestrio::doc {

// An ordered collection of styles of one kind. Items keep their address while others are
// added. Count, item by index, add and assign are what the document and the editor use.
template <class TStyle>
class TRVStyleCollection {
  public:
    TRVStyleCollection() = default;
    TRVStyleCollection(const TRVStyleCollection& other) { Assign(other); }
    TRVStyleCollection& operator=(const TRVStyleCollection& other) {
        Assign(other);
        return *this;
    }
    virtual ~TRVStyleCollection() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    TStyle& Add() { return *items_.emplace_back(std::make_unique<TStyle>()); }
    TStyle& Add(const TStyle& style) {
        return *items_.emplace_back(std::make_unique<TStyle>(style));
    }
    void Delete(int index);
    void Clear() { items_.clear(); }
    // Copies all items of `other`.
    void Assign(const TRVStyleCollection& other);
    bool InRange(int index) const { return index >= 0 && index < Count(); }

    // The collection stream as RVF stores it: tag 14 and the collection body.
    std::string SaveToStream(const TStyleStreamContext& context = {}) const;
    // Reads a collection stream into a new collection; raises EPropertyStreamError on a
    // stream that does not start with tag 14, names an unknown property or ends early.
    void LoadFromStream(std::string_view stream, const TStyleStreamContext& context = {});

    void WriteCollection(TPropertyWriter& writer, const TStyleStreamContext& context) const;
    void ReadCollection(TPropertyReader& reader, const TStyleStreamContext& context);

  protected:
    std::vector<std::unique_ptr<TStyle>> items_;
};

class TFontInfos : public TRVStyleCollection<TFontInfo> {
  public:
    TFontInfos() = default;
    TFontInfos(const TFontInfos& other) : TRVStyleCollection(other) {}
    TFontInfos& operator=(const TFontInfos& other) {
        Assign(other);
        return *this;
    }

    // An index outside the collection answers the substitute style: a copy of style 0 (or
    // of the defaults) in white on red, so that text in an unknown style stands out.
    const TFontInfo& operator[](int index) const;
    TFontInfo& operator[](int index);
    const TFontInfo& Items(int index) const { return (*this)[index]; }
    TFontInfo& Items(int index) { return (*this)[index]; }

    // The first style equal to `pattern` in the properties of `mask` (rvfi... bits),
    // testing `preferredNo` first; -1 when none is.
    int FindSuchStyle(const TFontInfo& pattern, uint32_t mask, int preferredNo = -1) const;
    // The first style equal to `style` (IsEqual), or -1.
    int FindStyle(const TFontInfo& style, bool ignoreNextStyleNo = false) const;

  private:
    mutable std::unique_ptr<TFontInfo> substitute_;
    const TFontInfo& Substitute() const;
};

class TParaInfos : public TRVStyleCollection<TParaInfo> {
  public:
    TParaInfos() = default;
    TParaInfos(const TParaInfos& other) : TRVStyleCollection(other) {}
    TParaInfos& operator=(const TParaInfos& other) {
        Assign(other);
        return *this;
    }

    // An index outside the collection answers the substitute paragraph style (red border).
    const TParaInfo& operator[](int index) const;
    TParaInfo& operator[](int index);
    const TParaInfo& Items(int index) const { return (*this)[index]; }
    TParaInfo& Items(int index) { return (*this)[index]; }

    int FindStyle(const TParaInfo& style, bool ignoreNextParaNo = false) const;

  private:
    mutable std::unique_ptr<TParaInfo> substitute_;
    const TParaInfo& Substitute() const;
};

class TRVListInfos : public TRVStyleCollection<TRVListInfo> {
  public:
    // Raises EDocumentError for an index outside the collection.
    const TRVListInfo& operator[](int index) const;
    TRVListInfo& operator[](int index);
    const TRVListInfo& Items(int index) const { return (*this)[index]; }
    TRVListInfo& Items(int index) { return (*this)[index]; }

    int FindStyle(const TRVListInfo& style) const;
};

class TRVStyle {
  public:
    TRVStyle();
    TRVStyle(const TRVStyle& other);
    TRVStyle& operator=(const TRVStyle& other);

    // The component name; RVF writes it as the name line of the style records.
    std::string Name;

    // Published properties, in stream order.
    TFontInfos TextStyles;
    TParaInfos ParaStyles;
    TRVListInfos ListStyles;
    int16_t SpacesInTab = 8;
    TCursor JumpCursor = crJump;
    bool FullRedraw = false;
    bool UseSound = true;
    TColor Color = clWindow;
    TColor HoverColor = clNone;
    TColor SelColor = clHighlight;
    TColor SelTextColor = clHighlightText;
    TColor InactiveSelColor = clHighlight;
    TColor InactiveSelTextColor = clHighlightText;
    TColor CheckpointColor = clGreen;
    TColor CheckpointEvColor = clLime;
    TColor PageBreakColor = clBtnShadow;
    TColor SoftPageBreakColor = clBtnFace;
    int32_t DefUnicodeStyle = -1;
    int32_t DefCodePage = 0;

    // The picture shown for pictures that cannot be read; a small built-in bitmap unless set.
    const TGraphic& InvalidPicture() const { return *invalidPicture_; }
    void SetInvalidPicture(const TGraphic& picture) { invalidPicture_ = picture.Clone(); }

    // The style sheet as a component stream ("TPF0", "TRVStyle", Name, the published
    // properties that differ from their defaults).
    std::string SaveComponent(const TStyleStreamContext& context = {}) const;
    // Replaces the properties from a component stream; raises EPropertyStreamError.
    void LoadComponent(std::string_view stream, const TStyleStreamContext& context = {});

  private:
    std::unique_ptr<TGraphic> invalidPicture_;
};

}  // namespace kestrio::doc
