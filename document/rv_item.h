// The item class tree of a document: text items, horizontal lines, pictures and hot
// pictures, hotspots, controls, bullets and list markers (tables live in rv_table.h).
//
// Each class carries its kind-specific fields, its extra integer properties and its own
// RVF record (header tail, data lines); the writer and reader drive them through the
// virtual operations below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/checkpoints.h"
#include "document/graphics.h"
#include "document/rv_types.h"
#include "document/rvf_lines.h"

namespace kestrio::doc {

class TCustomRVData;

// Extra property ids and their RVF names.
enum TRVExtraItemProperty : int {
    rvepUnknown = 0,
    rvepVShift = 1,
    rvepVShiftAbs = 2,
    rvepImageWidth = 3,
    rvepImageHeight = 4,
    rvepTransparent = 5,
    rvepTransparentMode = 6,
    rvepTransparentColor = 7,
    rvepMinHeightOnPage = 8,
    rvepSpacing = 9,
    rvepResizable = 10,
    rvepDeleteProtect = 11,
};
const char* ExtraPropertyName(int id);
// 0 for an unknown name.
int ExtraPropertyId(std::string_view name);

// Stand-in for an embedded control: its class, its name and its component stream. The
// document keeps the stream so that a control is written back as it was read.
struct TRVControl {
    std::string ClassName;
    std::string Name;
    std::string ComponentStream;
};

class TCustomRVItemInfo {
  public:
    explicit TCustomRVItemInfo(TCustomRVData* owner) : Owner(owner) {}
    virtual ~TCustomRVItemInfo() = default;
    TCustomRVItemInfo(const TCustomRVItemInfo&) = delete;
    TCustomRVItemInfo& operator=(const TCustomRVItemInfo&) = delete;

    TCustomRVData* Owner;
    int32_t StyleNo = 0;
    int32_t ParaNo = 0;
    uint8_t ItemOptions = 0;
    std::unique_ptr<TRVCPInfo> Checkpoint;
    TRVTag Tag;

    virtual const char* ClassName() const = 0;
    // 0: the item occupies a full line; 2: its RVF data lines are to be read.
    virtual bool GetBoolValue(int index) const { return index == 2; }
    bool OccupiesFullLine() const { return GetBoolValue(0); }
    bool IsText() const { return StyleNo >= 0; }

    // The ItemOptions rules: each setter clears the bits it excludes.
    void SetSameAsPrev(bool on);
    void SetPageBreakBefore(bool on);
    // Ignored (false) on an item that occupies a full line.
    bool SetLineBreak(bool on);
    bool SameAsPrev() const { return (ItemOptions & ioSameAsPrev) != 0; }
    bool StartsParagraph() const { return (ItemOptions & (ioSameAsPrev | ioLineBreak)) == 0; }

    // A new item of the same class with the same fields (checkpoint included), owned by
    // `owner`.
    std::unique_ptr<TCustomRVItemInfo> CreateCopy(TCustomRVData* owner) const;
    // Copies StyleNo, ParaNo, ItemOptions, the tag and the kind-specific fields.
    virtual void Assign(const TCustomRVItemInfo& source);

    // Plain text of a non-text item; `lineLength` is the width asked for by the caller.
    virtual std::string AsText(int lineLength) const { return {}; }

    virtual bool SetExtraIntProperty(int id, int32_t value) { return false; }
    virtual bool GetExtraIntProperty(int id, int32_t& value) const { return false; }

    // RVF. `name` is the item's text string (a non-text item's name).
    virtual void WriteRVFHeaderTail(TRVFHeaderBuilder& header, const TRVFWriteContext& ctx) const {}
    virtual int ExtraPropertyCount() const { return 0; }
    virtual void WriteExtraProperties(std::string& out) const {}
    // forceSameAsPrev: the selection writer makes this item continue the paragraph.
    virtual bool WriteRVFRecord(std::string& out, std::string_view name,
                                const TRVFWriteContext& ctx, bool forceSameAsPrev) const;
    // False fails the read.
    virtual bool ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) { return true; }
    // Data line `lineNo` of the record; line 0 is the name, stored by the reader. False fails.
    virtual bool ReadRVFLine(std::string_view line, int lineNo, TRVFReadContext& ctx,
                             std::string& name);
    // Whether lines strictly between the class line and the body are extra properties.
    void ReadExtraPropertyLine(std::string_view line);

  protected:
    virtual std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const = 0;
    // The common header fields: StyleNo, LineCount, ParaNo, options, SaveType, tag.
    void BuildHeader(TRVFHeaderBuilder& header, int lineCount, int saveType, bool forceSameAsPrev,
                     const TRVFWriteContext& ctx) const;
};

class TRVTextItemInfo : public TCustomRVItemInfo {
  public:
    using TCustomRVItemInfo::TCustomRVItemInfo;
    const char* ClassName() const override { return "TRVTextItemInfo"; }

  protected:
    std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const override;
};

class TRVNonTextItemInfo : public TCustomRVItemInfo {
  public:
    using TCustomRVItemInfo::TCustomRVItemInfo;
    bool DeleteProtect = false;

    void Assign(const TCustomRVItemInfo& source) override;
    bool SetExtraIntProperty(int id, int32_t value) override;
    bool GetExtraIntProperty(int id, int32_t& value) const override;
    int ExtraPropertyCount() const override;
    void WriteExtraProperties(std::string& out) const override;
};

class TRVFullLineItemInfo : public TRVNonTextItemInfo {
  public:
    using TRVNonTextItemInfo::TRVNonTextItemInfo;
    bool GetBoolValue(int index) const override { return index == 0 || index == 2; }
};

class TRVBreakItemInfo : public TRVFullLineItemInfo {
  public:
    explicit TRVBreakItemInfo(TCustomRVData* owner) : TRVFullLineItemInfo(owner) {
        StyleNo = kindBreak;
    }
    const char* ClassName() const override { return "TRVBreakItemInfo"; }
    uint8_t LineWidth = 1;
    uint8_t LineStyle = 0;
    TColor LineColor = clNone;

    void Assign(const TCustomRVItemInfo& source) override;
    // A run of `lineLength` (at least 1) of "-" for thin lines, "=" from width 2.
    std::string AsText(int lineLength) const override;
    void WriteRVFHeaderTail(TRVFHeaderBuilder& header, const TRVFWriteContext& ctx) const override;
    bool ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) override;
    bool WriteRVFRecord(std::string& out, std::string_view name, const TRVFWriteContext& ctx,
                        bool forceSameAsPrev) const override;

  protected:
    std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const override;
};

class TRVRectItemInfo : public TRVNonTextItemInfo {
  public:
    using TRVNonTextItemInfo::TRVNonTextItemInfo;
    uint8_t VAlign = 0;  // 0 baseline, 1 middle
    int32_t VShift = 0;
    bool VShiftAbs = false;
    int32_t Spacing = 1;

    void Assign(const TCustomRVItemInfo& source) override;
    bool SetExtraIntProperty(int id, int32_t value) override;
    bool GetExtraIntProperty(int id, int32_t& value) const override;
    int ExtraPropertyCount() const override;
    void WriteExtraProperties(std::string& out) const override;
};

class TRVGraphicItemInfo : public TRVRectItemInfo {
  public:
    explicit TRVGraphicItemInfo(TCustomRVData* owner) : TRVRectItemInfo(owner) {
        StyleNo = kindPicture;
    }
    const char* ClassName() const override { return "TRVGraphicItemInfo"; }
    // Pictures are immutable once read, so copies of an item share them.
    std::shared_ptr<TGraphic> Picture;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    int32_t MinHeightOnPage = 0;
    // Transparency of a bitmap picture; meaningful only when the picture is a "TBitmap".
    bool Transparent = false;
    int32_t TransparentMode = 0;  // 0 automatic, 1 fixed colour
    TColor TransparentColor = 0;

    bool IsBitmap() const;

    void Assign(const TCustomRVItemInfo& source) override;
    bool SetExtraIntProperty(int id, int32_t value) override;
    bool GetExtraIntProperty(int id, int32_t& value) const override;
    int ExtraPropertyCount() const override;
    void WriteExtraProperties(std::string& out) const override;
    void WriteRVFHeaderTail(TRVFHeaderBuilder& header, const TRVFWriteContext& ctx) const override;
    bool ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) override;
    bool WriteRVFRecord(std::string& out, std::string_view name, const TRVFWriteContext& ctx,
                        bool forceSameAsPrev) const override;
    bool ReadRVFLine(std::string_view line, int lineNo, TRVFReadContext& ctx,
                     std::string& name) override;

  protected:
    std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const override;

  private:
    std::string pendingClassName_;
};

class TRVHotGraphicItemInfo : public TRVGraphicItemInfo {
  public:
    explicit TRVHotGraphicItemInfo(TCustomRVData* owner) : TRVGraphicItemInfo(owner) {
        StyleNo = kindHotPicture;
    }
    const char* ClassName() const override { return "TRVHotGraphicItemInfo"; }

  protected:
    std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const override;
};

class TRVControlItemInfo : public TRVRectItemInfo {
  public:
    explicit TRVControlItemInfo(TCustomRVData* owner) : TRVRectItemInfo(owner) {
        StyleNo = kindControl;
    }
    const char* ClassName() const override { return "TRVControlItemInfo"; }
    std::shared_ptr<TRVControl> Control;
    int32_t MinHeightOnPage = 0;
    bool Resizable = false;

    void Assign(const TCustomRVItemInfo& source) override;
    bool SetExtraIntProperty(int id, int32_t value) override;
    bool GetExtraIntProperty(int id, int32_t& value) const override;
    int ExtraPropertyCount() const override;
    void WriteExtraProperties(std::string& out) const override;
    void WriteRVFHeaderTail(TRVFHeaderBuilder& header, const TRVFWriteContext& ctx) const override;
    bool ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) override;
    bool WriteRVFRecord(std::string& out, std::string_view name, const TRVFWriteContext& ctx,
                        bool forceSameAsPrev) const override;
    bool ReadRVFLine(std::string_view line, int lineNo, TRVFReadContext& ctx,
                     std::string& name) override;

  protected:
    std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const override;

  private:
    std::string pendingClassName_;
};

class TRVBulletItemInfo : public TRVRectItemInfo {
  public:
    explicit TRVBulletItemInfo(TCustomRVData* owner) : TRVRectItemInfo(owner) {
        StyleNo = kindBullet;
    }
    const char* ClassName() const override { return "TRVBulletItemInfo"; }
    // Not owned; the image list is identified in RVF by its tag.
    TCustomImageList* ImageList = nullptr;
    int32_t ImageListTag = 0;
    int32_t ImageIndex = 0;

    void Assign(const TCustomRVItemInfo& source) override;
    void WriteRVFHeaderTail(TRVFHeaderBuilder& header, const TRVFWriteContext& ctx) const override;
    bool ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) override;
    bool WriteRVFRecord(std::string& out, std::string_view name, const TRVFWriteContext& ctx,
                        bool forceSameAsPrev) const override;

  protected:
    std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const override;
    // Asks the editor for the image list and checks an image index against it.
    bool ResolveImage(int32_t& index, TRVFReadContext& ctx);
};

class TRVHotspotItemInfo : public TRVBulletItemInfo {
  public:
    explicit TRVHotspotItemInfo(TCustomRVData* owner) : TRVBulletItemInfo(owner) {
        StyleNo = kindHotspot;
    }
    const char* ClassName() const override { return "TRVHotspotItemInfo"; }
    int32_t HotImageIndex = 0;

    void Assign(const TCustomRVItemInfo& source) override;
    // A hotspot stores no extra properties: its record has only the name line.
    int ExtraPropertyCount() const override { return 0; }
    void WriteExtraProperties(std::string& out) const override {}
    void WriteRVFHeaderTail(TRVFHeaderBuilder& header, const TRVFWriteContext& ctx) const override;
    bool ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) override;

  protected:
    std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const override;
};

class TRVMarkerItemInfo : public TRVRectItemInfo {
  public:
    explicit TRVMarkerItemInfo(TCustomRVData* owner) : TRVRectItemInfo(owner) {
        StyleNo = kindListMarker;
    }
    const char* ClassName() const override { return "TRVMarkerItemInfo"; }
    int32_t ListNo = -1;
    int32_t Level = 0;
    int32_t StartFrom = 1;
    bool Reset = false;
    mutable int32_t Counter = 1;  // computed from the markers before it, not stored

    void Assign(const TCustomRVItemInfo& source) override;
    void WriteRVFHeaderTail(TRVFHeaderBuilder& header, const TRVFWriteContext& ctx) const override;
    bool ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) override;
    bool WriteRVFRecord(std::string& out, std::string_view name, const TRVFWriteContext& ctx,
                        bool forceSameAsPrev) const override;

  protected:
    std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const override;
};

// Typed access to an item's fields: the wrong class raises EDocumentError "Can't get or set
// this kind of information for this item".
template <class T>
T& ItemAs(TCustomRVItemInfo& item);
template <class T>
const T& ItemAs(const TCustomRVItemInfo& item);

}  // namespace kestrio::doc

#include "document/document_error.h"

namespace kestrio::doc {

template <class T>
T& ItemAs(TCustomRVItemInfo& item) {
    auto* typed = dynamic_cast<T*>(&item);
    if (typed == nullptr) {
        RaiseDocumentError(kErrWrongItemInfoKind);
    }
    return *typed;
}

template <class T>
const T& ItemAs(const TCustomRVItemInfo& item) {
    const auto* typed = dynamic_cast<const T*>(&item);
    if (typed == nullptr) {
        RaiseDocumentError(kErrWrongItemInfoKind);
    }
    return *typed;
}

}  // namespace kestrio::doc
