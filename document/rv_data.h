// TCustomRVData: a document, the flat list of (text, item) pairs grouped into paragraphs,
// its checkpoint chain, and the document-level property types (layout, background).
//
// A document does not own its style sheet or option sets: a top-level document takes them
// from the settings its owner (the editor) fills in, a table cell from the document that
// holds the table. RVF reading and writing live in rvf_reader.cpp and rvf_writer.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/checkpoints.h"
#include "document/graphics.h"
#include "document/rv_item.h"
#include "document/rv_types.h"

namespace kestrio::doc {

class TRVStyle;

// Margins and text widths of the editor, saved with the document.
struct TRVLayoutInfo {
    int32_t LeftMargin = 0;
    int32_t RightMargin = 0;
    int32_t TopMargin = 0;
    int32_t BottomMargin = 0;
    int32_t MinTextWidth = 0;
    int32_t MaxTextWidth = 0;
    uint8_t BiDiMode = 0;
    // Partial saves only.
    int32_t FirstParaPartial = 0;
    int32_t LastParaPartial = 0;
    int32_t FirstListNo = -1;
    int32_t FirstListLevel = 0;
    bool Loaded = false;

    bool operator==(const TRVLayoutInfo&) const = default;
};

enum TBackgroundStyle : int32_t {
    bsNoBitmap,
    bsStretched,
    bsTiled,
    bsTiledAndScrolled,
    bsCentered
};
const char* BackgroundStyleName(int32_t style);

struct TRVBackground {
    int32_t Style = bsNoBitmap;
    std::shared_ptr<TGraphic> Bitmap;

    bool HasPicture() const { return Style != bsNoBitmap && Bitmap && !Bitmap->Empty(); }
};

// A selection inside one document: item numbers and offsets (1-based in text items, 0 or 1
// in other items).
struct TRVSelection {
    int StartItem = 0;
    int StartOffset = 0;
    int EndItem = 0;
    int EndOffset = 0;
};

// What the owning editor provides: style sheet, options and the reader's hooks.
struct TRVDocumentSettings {
    TRVStyle* Style = nullptr;
    uint32_t Options = 0;  // rvoTagsArePChars
    uint32_t RVFOptions = kDefaultRVFOptions;
    TRVFReaderStyleMode RVFTextStylesReadMode = rvf_sInsertMerge;
    TRVFReaderStyleMode RVFParaStylesReadMode = rvf_sInsertMerge;
    std::function<std::shared_ptr<TGraphic>(const std::string& name, const TRVTag& tag)>
        OnRVFPictureNeeded;
    std::function<std::shared_ptr<TRVControl>(const std::string& name, const TRVTag& tag)>
        OnRVFControlNeeded;
    std::function<TCustomImageList*(int32_t imageListTag)> OnRVFImageListNeeded;
};

// State flag: a nested document is being loaded from a stream.
inline constexpr int32_t rvstLoadingAsPartOfItem = 0x1;

struct TRVItemEntry {
    std::string Text;
    std::unique_ptr<TCustomRVItemInfo> Item;
};

class TCustomRVData {
  public:
    TCustomRVData();
    virtual ~TCustomRVData();
    TCustomRVData(const TCustomRVData&) = delete;
    TCustomRVData& operator=(const TCustomRVData&) = delete;

    // Settings: a top-level document's own, a cell's from its parent document.
    TRVDocumentSettings& OwnSettings() { return settings_; }
    virtual const TRVDocumentSettings& Settings() const { return settings_; }
    virtual TCustomRVData* GetParentData() const { return nullptr; }
    virtual bool IsTopLevel() const { return GetParentData() == nullptr; }
    TRVStyle* GetRVStyle() const { return Settings().Style; }
    bool TagsArePChars() const { return (Settings().Options & rvoTagsArePChars) != 0; }
    // An empty tag of this document's kind.
    TRVTag EmptyTag() const;

    bool ParagraphMode = true;
    int32_t StateFlags = 0;
    uint32_t RVFWarnings = 0;

    // Items.
    int ItemCount() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    TCustomRVItemInfo& GetItem(int itemNo);
    const TCustomRVItemInfo& GetItem(int itemNo) const;
    int GetItemStyle(int itemNo) const { return GetItem(itemNo).StyleNo; }
    int GetItemPara(int itemNo) const { return GetItem(itemNo).ParaNo; }
    uint8_t GetItemOptions(int itemNo) const { return GetItem(itemNo).ItemOptions; }
    const TRVTag& GetItemTag(int itemNo) const { return GetItem(itemNo).Tag; }
    bool IsParaStart(int itemNo) const;
    // Starts a line: a paragraph start or an ioLineBreak item.
    bool IsFromNewLine(int itemNo) const;
    int GetFirstParaItem(int itemNo) const;
    int GetFirstLineItem(int itemNo) const;
    bool GetPageBreakBefore(int itemNo) const;
    void SetPageBreakBefore(int itemNo, bool on);

    // Item text: the raw byte string, as UTF-16 and as ANSI (unicode_text.cpp).
    const std::string& GetItemTextRaw(int itemNo) const;
    // An ioUnicode item takes only an even-length string.
    void SetItemTextRaw(int itemNo, std::string raw);
    std::u16string GetItemTextW(int itemNo) const;
    std::string GetItemTextA(int itemNo) const;
    // Positions an item has: text length + 1 for text items, 1 for others (last offset).
    int GetItemLastOffset(int itemNo) const;
    // Code page of a text style, or of the style sheet's DefCodePage for StyleNo < 0.
    unsigned GetStyleCodePage(int styleNo) const;
    bool IsUnicodeStyle(int styleNo) const;

    // Appending with the paragraph rules. A ParaNo of -1 continues the last paragraph.
    void AddItem(std::string text, std::unique_ptr<TCustomRVItemInfo> item);
    // Raw text: UTF-16LE when the text style is Unicode, else ANSI. Tabs are expanded and
    // CR LF splits the text into paragraphs.
    void AddTextRaw(int styleNo, int paraNo, const TRVTag& tag, std::string_view raw);
    // ANSI text, converted to UTF-16 first when the text style is Unicode.
    void AddTextA(int styleNo, int paraNo, const TRVTag& tag, std::string_view ansi);
    void AddTextW(int styleNo, int paraNo, const TRVTag& tag, std::u16string_view text);
    // Inserts as the RVF reader does (stored paragraph structure, no list-marker rule).
    void InsertItemRaw(int index, std::string text, std::unique_ptr<TCustomRVItemInfo> item);
    // Removes and returns the entries from `index` on (used by tests and the selection copy).
    void DeleteItems(int index, int count);
    // Frees items, checkpoints and tags.
    void Clear();
    // Moves all items (and the end checkpoint) of `source` to the end of this document.
    void MoveItemsFrom(TCustomRVData& source);
    // Deep copy of all items into `target` (target keeps its settings).
    void CopyItemsTo(TCustomRVData& target) const;

    // Checkpoints.
    TRVCPInfo* FirstCheckpoint() const { return firstCheckpoint_; }
    TRVCPInfo* LastCheckpoint() const { return lastCheckpoint_; }
    TRVCPInfo* EndCheckpoint() const { return endCheckpoint_.get(); }
    int CheckpointCount() const;
    void SetCheckpoint(int itemNo, TRVCPInfo checkpoint);
    void RemoveCheckpoint(int itemNo);
    void SetEndCheckpoint(std::optional<TRVCPInfo> checkpoint);
    int GetCheckpointItemNo(const TRVCPInfo& checkpoint) const;

    // List marker counters, recomputed from the markers in document order.
    void UpdateListMarkerCounters() const;

    // Selection (set by the editor); a cell being edited may hold it instead.
    void SetSelection(const TRVSelection& selection) { selection_ = selection; }
    void ClearSelection() { selection_.reset(); }
    const std::optional<TRVSelection>& Selection() const { return selection_; }
    TCustomRVData* ActiveNestedData = nullptr;

    // RVF. Reading never raises: a malformed stream is a false result, with the items read
    // so far kept.
    bool WriteRVF(std::string& stream, bool selectionOnly, const TRVLayoutInfo* layout,
                  const TRVBackground* background, TColor backgroundColor) const;
    bool WriteRVF(std::ostream& stream, bool selectionOnly, const TRVLayoutInfo* layout,
                  const TRVBackground* background, TColor backgroundColor) const;
    bool ReadRVF(std::string_view stream, TColor* backgroundColor, TRVLayoutInfo* layout,
                 TRVBackground* background);
    // Reads from the stream's current position to its end.
    bool ReadRVF(std::istream& stream, TColor* backgroundColor, TRVLayoutInfo* layout,
                 TRVBackground* background);
    bool InsertRVF(std::string_view stream, int& index);

    // The whole entry list, for code that walks items with their texts.
    const std::vector<TRVItemEntry>& Entries() const { return items_; }

  private:
    friend class TRVFReader;
    // The paragraph rule for a stored ParaNo, applied against the item before `index`.
    void ApplyStoredParagraph(int index, TCustomRVItemInfo& item) const;
    void AppendEntry(std::string text, std::unique_ptr<TCustomRVItemInfo> item);
    void RelinkCheckpoints();
    void AdoptTagKind(TRVTag& tag) const;
    // Takes an item in: owner, tag kind, and the same for the cells of a table.
    void AdoptItem(TCustomRVItemInfo& item);
    void CheckIndex(int itemNo) const;

    TRVDocumentSettings settings_;
    std::vector<TRVItemEntry> items_;
    TRVCPInfo* firstCheckpoint_ = nullptr;
    TRVCPInfo* lastCheckpoint_ = nullptr;
    std::unique_ptr<TRVCPInfo> endCheckpoint_;
    std::optional<TRVSelection> selection_;
};

}  // namespace kestrio::doc
