// TCustomRVData: items, paragraph rules, checkpoints, text access and list counters.

#include "document/rv_data.h"

#include <charconv>
#include <map>

#include "document/document_error.h"
#include "document/rv_style.h"
#include "document/rv_table.h"
#include "document/unicode_text.h"

namespace kestrio::doc {

// Keeps a document as one flat vector of text and item pairs, where option flags and ParaNo on
// each item, not nested containers, mark lines and paragraphs. Text enters through the AddText
// methods, which convert and split it, then AddItem settles the paragraph flags and AppendEntry
// takes ownership and links the checkpoint. InsertItemRaw and the copy and move methods bypass
// AddItem and keep the flags as given. Checkpoints belong to their items, while the chain through
// them is raw pointers, so removing or replacing one must be followed by RelinkCheckpoints. Code
// pages, Unicode mode and tag kind come from the settings and style sheet.
const char* BackgroundStyleName(int32_t style) {
    switch (style) {
        case bsNoBitmap:
            return "bsNoBitmap";
        case bsStretched:
            return "bsStretched";
        case bsTiled:
            return "bsTiled";
        case bsTiledAndScrolled:
            return "bsTiledAndScrolled";
        case bsCentered:
            return "bsCentered";
        default:
            return "";
    }
}

TCustomRVData::TCustomRVData() = default;

TCustomRVData::~TCustomRVData() {
    Clear();
}

// Gives the variant alternative that matches the document's tag kind, so a new item such as the
// filler in AddItem needs no conversion.
TRVTag TCustomRVData::EmptyTag() const {
    if (TagsArePChars()) {
        return std::string();
    }
    return int32_t{0};
}

// Callers index items_ directly after this check, so it must reject both negative numbers and
// ItemCount() itself.
void TCustomRVData::CheckIndex(int itemNo) const {
    if (itemNo < 0 || itemNo >= ItemCount()) {
        RaiseDocumentError(kErrItemIndexOutOfBounds);
    }
}

TCustomRVItemInfo& TCustomRVData::GetItem(int itemNo) {
    CheckIndex(itemNo);
    return *items_[itemNo].Item;
}

const TCustomRVItemInfo& TCustomRVData::GetItem(int itemNo) const {
    CheckIndex(itemNo);
    return *items_[itemNo].Item;
}

bool TCustomRVData::IsParaStart(int itemNo) const {
    // The test for item 0 comes first so that itemNo - 1 is never negative. A full-line item makes
    // a boundary on both sides: it starts a paragraph, and so does the item after it, whatever
    // flags that one has.
    return itemNo == 0 || GetItem(itemNo).StartsParagraph() || GetItem(itemNo).OccupiesFullLine() ||
           GetItem(itemNo - 1).OccupiesFullLine();
}

bool TCustomRVData::IsFromNewLine(int itemNo) const {
    return IsParaStart(itemNo) || (GetItem(itemNo).ItemOptions & ioLineBreak) != 0;
}

int TCustomRVData::GetFirstParaItem(int itemNo) const {
    CheckIndex(itemNo);
    // Walks back over line breaks as well, since only a paragraph start ends the loop;
    // GetFirstLineItem instead stops at the first item not flagged as continuing the previous one.
    while (itemNo > 0 && !IsParaStart(itemNo)) {
        --itemNo;
    }
    return itemNo;
}

int TCustomRVData::GetFirstLineItem(int itemNo) const {
    CheckIndex(itemNo);
    while (itemNo > 0 && GetItem(itemNo).SameAsPrev()) {
        --itemNo;
    }
    return itemNo;
}

bool TCustomRVData::GetPageBreakBefore(int itemNo) const {
    return (GetItem(itemNo).ItemOptions & ioPageBreakBefore) != 0;
}

void TCustomRVData::SetPageBreakBefore(int itemNo, bool on) {
    GetItem(itemNo).SetPageBreakBefore(on);
}

const std::string& TCustomRVData::GetItemTextRaw(int itemNo) const {
    CheckIndex(itemNo);
    return items_[itemNo].Text;
}

void TCustomRVData::SetItemTextRaw(int itemNo, std::string raw) {
    const TCustomRVItemInfo& item = GetItem(itemNo);
    // The length is checked before the assignment and only for Unicode text items; ANSI strings
    // and the texts of other items are stored as given.
    if (item.IsText() && (item.ItemOptions & ioUnicode) != 0) {
        CheckUnicodeLength(raw);
    }
    items_[itemNo].Text = std::move(raw);
}

unsigned TCustomRVData::GetStyleCodePage(int styleNo) const {
    const TRVStyle* style = GetRVStyle();
    // Without a style sheet the code page is 0. Negative style numbers belong to no text style, so
    // they must be caught before TextStyles is indexed.
    if (style == nullptr) {
        return 0;
    }
    if (styleNo < 0) {
        return static_cast<unsigned>(style->DefCodePage);
    }
    return CodePageOfCharset(style->TextStyles[styleNo].Charset);
}

bool TCustomRVData::IsUnicodeStyle(int styleNo) const {
    const TRVStyle* style = GetRVStyle();
    // The order of the tests protects the lookup: no style sheet or a negative style number means
    // not Unicode.
    return style != nullptr && styleNo >= 0 && style->TextStyles[styleNo].Unicode;
}

std::u16string TCustomRVData::GetItemTextW(int itemNo) const {
    const TCustomRVItemInfo& item = GetItem(itemNo);
    const std::string& raw = items_[itemNo].Text;
    // The item's own ioUnicode flag decides how its bytes are read, not the current setting of its
    // style, so a later style change does not alter how stored text is decoded.
    if (item.IsText() && (item.ItemOptions & ioUnicode) != 0) {
        return RawToUnicode(raw);
    }
    return RawToUnicode(AnsiToUnicodeRaw(GetStyleCodePage(item.StyleNo), raw));
}

std::string TCustomRVData::GetItemTextA(int itemNo) const {
    const TCustomRVItemInfo& item = GetItem(itemNo);
    const std::string& raw = items_[itemNo].Text;
    // Only Unicode text items are converted; all others return their stored bytes unchanged, with
    // no code page involved.
    if (item.IsText() && (item.ItemOptions & ioUnicode) != 0) {
        return UnicodeRawToAnsi(GetStyleCodePage(item.StyleNo), raw);
    }
    return raw;
}

int TCustomRVData::GetItemLastOffset(int itemNo) const {
    const TCustomRVItemInfo& item = GetItem(itemNo);
    if (!item.IsText()) {
        return 1;
    }
    // Offsets in text are 1-based and the last one lies after the final character: "abc" gives 4,
    // and an empty text gives 1.
    return ItemTextLength(items_[itemNo].Text, item.ItemOptions) + 1;
}

// ---- appending -----------------------------------------------------------------------

void TCustomRVData::AdoptTagKind(TRVTag& tag) const {
    // Items built apart from a document carry an integer tag; a document holds only one
    // kind, so the tag is brought to it (0 and the empty string are both "no tag").
    bool isString = std::holds_alternative<std::string>(tag);
    if (!IsTopLevel() && GetParentData() == nullptr) {
        return;  // a cell of a table not yet in a document: the kind is not known yet
    }
    if (isString == TagsArePChars()) {
        return;
    }
    if (isString) {
        // Starts at 0 because from_chars leaves it unchanged when there is no number or it
        // overflows. "12" becomes 12, "12ab" also becomes 12, and "ab" becomes 0. The value is
        // parsed before the assignment to `tag` destroys the string it is read from.
        int32_t value = 0;
        const std::string& text = std::get<std::string>(tag);
        std::from_chars(text.data(), text.data() + text.size(), value);
        tag = value;
    } else {
        int32_t value = std::get<int32_t>(tag);
        tag = value == 0 ? std::string() : std::to_string(value);
    }
}

void TCustomRVData::AdoptItem(TCustomRVItemInfo& item) {
    item.Owner = this;
    AdoptTagKind(item.Tag);
    if (item.Checkpoint) {
        AdoptTagKind(item.Checkpoint->Tag);
    }
    // Tags in cells may have been left alone while the table had no document, so they are brought
    // into line now. The call recurses through each cell's own AdoptItem, which reaches tables
    // nested in cells and makes the cell, not this document, the owner of its items.
    if (auto* table = dynamic_cast<TRVTableItemInfo*>(&item)) {
        for (auto& row : table->Rows) {
            for (auto& cell : row.Cells) {
                if (cell) {
                    for (auto& entry : cell->items_) {
                        cell->AdoptItem(*entry.Item);
                    }
                    if (cell->endCheckpoint_) {
                        cell->AdoptTagKind(cell->endCheckpoint_->Tag);
                    }
                }
            }
        }
    }
}

// Applies no paragraph rules; the flags and ParaNo must already be settled by the caller.
void TCustomRVData::AppendEntry(std::string text, std::unique_ptr<TCustomRVItemInfo> item) {
    AdoptItem(*item);
    // Kept because `item` is empty after the move; the object itself stays at the same address.
    TCustomRVItemInfo* raw = item.get();
    items_.push_back({std::move(text), std::move(item)});
    // An appended item is last in document order, so its checkpoint can join the tail of the chain
    // without a full relink.
    if (raw->Checkpoint) {
        TRVCPInfo* checkpoint = raw->Checkpoint.get();
        checkpoint->Item = raw;
        checkpoint->Prev = lastCheckpoint_;
        checkpoint->Next = nullptr;
        if (lastCheckpoint_ != nullptr) {
            lastCheckpoint_->Next = checkpoint;
        } else {
            firstCheckpoint_ = checkpoint;
        }
        lastCheckpoint_ = checkpoint;
    }
}

void TCustomRVData::AddItem(std::string text, std::unique_ptr<TCustomRVItemInfo> item) {
    const TCustomRVItemInfo* last = Empty() ? nullptr : items_.back().Item.get();
    bool fullLine = item->OccupiesFullLine();
    bool startsParagraph;
    // A ParaNo of -1 continues the paragraph only when neither this item nor the last one fills a
    // line. Otherwise the item goes to the branch below, where -1 becomes paragraph style 0.
    if (item->ParaNo == -1 && !fullLine && last != nullptr && !last->OccupiesFullLine()) {
        item->SetSameAsPrev(true);
        item->ParaNo = last->ParaNo;
        startsParagraph = false;
    } else {
        if (item->ParaNo == -1) {
            item->ParaNo = 0;
        }
        item->ItemOptions &= static_cast<uint8_t>(~ioSameAsPrev);
        // An incoming ioLineBreak is respected, so such an item starts a line but not a paragraph,
        // unless the next test removes the flag.
        startsParagraph = (item->ItemOptions & ioLineBreak) == 0;
        // Nothing can continue a full line, and the first item always starts a paragraph.
        if (last == nullptr || last->OccupiesFullLine() || fullLine) {
            item->ItemOptions &= static_cast<uint8_t>(~ioLineBreak);
            startsParagraph = true;
        }
    }
    // With ParagraphMode off, a new paragraph turns into a line break inside the last one and
    // takes its ParaNo: after an item with ParaNo 2, an item added with ParaNo 5 is stored with 2.
    // Full-line items are exempt because they cannot share a paragraph.
    if (startsParagraph && !ParagraphMode && last != nullptr && !fullLine &&
        !last->OccupiesFullLine()) {
        item->SetLineBreak(true);
        item->ParaNo = last->ParaNo;
        startsParagraph = false;
    }
    if (startsParagraph && last != nullptr && last->StyleNo == kindListMarker) {
        // A marker never ends its paragraph: it gets an empty text item to mark.
        auto filler = std::make_unique<TRVTextItemInfo>(this);
        filler->StyleNo = 0;
        filler->ParaNo = last->ParaNo;
        filler->Tag = EmptyTag();
        filler->SetSameAsPrev(true);
        if (IsUnicodeStyle(0)) {
            filler->ItemOptions |= ioUnicode;
        }
        // Uses AppendEntry, since the flags are set by hand above. It must run before the new item
        // is appended, so that the filler directly follows the marker.
        AppendEntry(std::string(), std::move(filler));
    }
    AppendEntry(std::move(text), std::move(item));
}

void TCustomRVData::AddTextRaw(int styleNo, int paraNo, const TRVTag& tag, std::string_view raw) {
    bool unicode = IsUnicodeStyle(styleNo);
    if (unicode) {
        CheckUnicodeLength(raw);
    }
    const TRVStyle* style = GetRVStyle();
    std::string expanded = ExpandTabs(raw, unicode, style != nullptr ? style->SpacesInTab : 8);
    // One paragraph per line: the text is split at CR LF.
    std::string_view rest(expanded);
    // The explicit length is needed because the UTF-16LE separator contains zero bytes, which
    // would end a plain string literal early.
    std::string_view separator = unicode ? std::string_view("\r\0\n\0", 4) : "\r\n";
    bool first = true;
    for (;;) {
        size_t at = std::string_view::npos;
        for (size_t pos = rest.find(separator); pos != std::string_view::npos;
             pos = rest.find(separator, pos + 1)) {
            // A match at an odd byte straddles characters and is no line end: U+0D41 U+0A00 is
            // stored as 41 0D 00 0A, which can match from its second byte. Cuts at even positions
            // plus 4 separator bytes keep the rest aligned.
            if (!unicode || pos % 2 == 0) {
                at = pos;
                break;
            }
        }
        std::string_view line = rest.substr(0, at);
        auto item = std::make_unique<TRVTextItemInfo>(this);
        item->StyleNo = styleNo;
        // Only the first line may continue the last paragraph through -1. Later lines take the
        // ParaNo of the item just added, because passing -1 again would join them to it instead of
        // starting a new paragraph.
        item->ParaNo =
            first ? paraNo : (paraNo == -1 ? (Empty() ? 0 : items_.back().Item->ParaNo) : paraNo);
        item->Tag = tag;
        if (unicode) {
            item->ItemOptions |= ioUnicode;
        }
        AddItem(std::string(line), std::move(item));
        first = false;
        // The loop ends after adding the last piece, even an empty one: "a\r\nb\r\n" adds "a", "b"
        // and an empty item, and an empty text adds one empty item.
        if (at == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(at + separator.size());
    }
}

void TCustomRVData::AddTextA(int styleNo, int paraNo, const TRVTag& tag, std::string_view ansi) {
    if (IsUnicodeStyle(styleNo)) {
        AddTextRaw(styleNo, paraNo, tag, AnsiToUnicodeRaw(GetStyleCodePage(styleNo), ansi));
    } else {
        AddTextRaw(styleNo, paraNo, tag, ansi);
    }
}

void TCustomRVData::AddTextW(int styleNo, int paraNo, const TRVTag& tag, std::u16string_view text) {
    if (IsUnicodeStyle(styleNo)) {
        AddTextRaw(styleNo, paraNo, tag, UnicodeToRaw(text));
    } else {
        AddTextRaw(styleNo, paraNo, tag,
                   UnicodeRawToAnsi(GetStyleCodePage(styleNo), UnicodeToRaw(text)));
    }
}

// Settles flags against the item before `index` without inserting anything, so it must run while
// that neighbour is in place. Unlike AddItem it ignores ParagraphMode, keeps a stored line break
// where one is possible and adds no filler after a marker.
void TCustomRVData::ApplyStoredParagraph(int index, TCustomRVItemInfo& item) const {
    const TCustomRVItemInfo* previous = index > 0 ? items_[index - 1].Item.get() : nullptr;
    bool fullLine = item.OccupiesFullLine();
    if (item.ParaNo == -1 && previous != nullptr && !previous->OccupiesFullLine() && !fullLine) {
        item.SetSameAsPrev(true);
        item.ParaNo = previous->ParaNo;
        return;
    }
    item.ItemOptions &= static_cast<uint8_t>(~ioSameAsPrev);
    if (item.ParaNo == -1) {
        item.ParaNo = 0;
    }
    // The first item, a full-line item and the item after one always start a paragraph.
    if (previous == nullptr || previous->OccupiesFullLine() || fullLine) {
        item.ItemOptions &= static_cast<uint8_t>(~ioLineBreak);
    }
}

void TCustomRVData::InsertItemRaw(int index, std::string text,
                                  std::unique_ptr<TCustomRVItemInfo> item) {
    if (index < 0 || index > ItemCount()) {
        RaiseDocumentError(kErrItemIndexOutOfBounds);
    }
    if (index == ItemCount()) {
        AppendEntry(std::move(text), std::move(item));
        return;
    }
    AdoptItem(*item);
    // Read before the item is moved away in the next statement.
    bool hasCheckpoint = item->Checkpoint != nullptr;
    items_.insert(items_.begin() + index, TRVItemEntry{std::move(text), std::move(item)});
    // Inserting shifts the entries but not the items they own, so existing chain pointers stay
    // valid and a relink is needed only when a new checkpoint joins.
    if (hasCheckpoint) {
        RelinkCheckpoints();
    }
}

void TCustomRVData::DeleteItems(int index, int count) {
    if (index < 0 || count < 0 || index + count > ItemCount()) {
        RaiseDocumentError(kErrItemIndexOutOfBounds);
    }
    items_.erase(items_.begin() + index, items_.begin() + index + count);
    // Erased items take their checkpoints with them, so the chain is rebuilt from the remaining
    // items to drop pointers to freed ones.
    RelinkCheckpoints();
}

void TCustomRVData::Clear() {
    items_.clear();
    // The chain ends pointed into the items just freed. Settings and state flags are not reset
    // here.
    firstCheckpoint_ = nullptr;
    lastCheckpoint_ = nullptr;
    endCheckpoint_.reset();
    selection_.reset();
}

void TCustomRVData::MoveItemsFrom(TCustomRVData& source) {
    if (&source == this) {
        return;
    }
    // Checked before anything moves, so a mismatch of tag kinds leaves both documents as they
    // were.
    if (source.TagsArePChars() != TagsArePChars()) {
        RaiseDocumentError(kErrTagsTypesMismatch);
    }
    for (auto& entry : source.items_) {
        AppendEntry(std::move(entry.Text), std::move(entry.Item));
    }
    // The entries now hold null items and the chain nodes belong to this document, so the source
    // must forget both.
    source.items_.clear();
    source.firstCheckpoint_ = nullptr;
    source.lastCheckpoint_ = nullptr;
    // An end checkpoint already present here wins; the one from the source is then discarded.
    if (source.endCheckpoint_ && !endCheckpoint_) {
        endCheckpoint_ = std::move(source.endCheckpoint_);
    }
    source.endCheckpoint_.reset();
}

void TCustomRVData::CopyItemsTo(TCustomRVData& target) const {
    for (const auto& entry : items_) {
        // Each copy is created for the target and then adopted by it, which also converts its tags
        // to the target's kind. Paragraph flags are carried over without being reapplied.
        target.AppendEntry(entry.Text, entry.Item->CreateCopy(&target));
    }
    if (endCheckpoint_) {
        target.SetEndCheckpoint(endCheckpoint_->CopyContent());
    }
}

// ---- checkpoints ---------------------------------------------------------------------

void TCustomRVData::RelinkCheckpoints() {
    firstCheckpoint_ = nullptr;
    lastCheckpoint_ = nullptr;
    for (auto& entry : items_) {
        TRVCPInfo* checkpoint = entry.Item->Checkpoint.get();
        if (checkpoint == nullptr) {
            continue;
        }
        // Every link is overwritten, so stale Prev, Next and Item values do no harm. The end
        // checkpoint is not part of the chain.
        checkpoint->Item = entry.Item.get();
        checkpoint->Prev = lastCheckpoint_;
        checkpoint->Next = nullptr;
        if (lastCheckpoint_ != nullptr) {
            lastCheckpoint_->Next = checkpoint;
        } else {
            firstCheckpoint_ = checkpoint;
        }
        lastCheckpoint_ = checkpoint;
    }
}

int TCustomRVData::CheckpointCount() const {
    // The end checkpoint is counted apart from the chain: two marked items plus an end checkpoint
    // give 3.
    int count = endCheckpoint_ ? 1 : 0;
    for (const TRVCPInfo* checkpoint = firstCheckpoint_; checkpoint != nullptr;
         checkpoint = checkpoint->Next) {
        ++count;
    }
    return count;
}

void TCustomRVData::SetCheckpoint(int itemNo, TRVCPInfo checkpoint) {
    TCustomRVItemInfo& item = GetItem(itemNo);
    item.Checkpoint = std::make_unique<TRVCPInfo>(checkpoint.CopyContent());
    AdoptTagKind(item.Checkpoint->Tag);
    // Replacing a checkpoint frees the old node while its neighbours may still point to it, so the
    // chain is rebuilt at once.
    RelinkCheckpoints();
}

void TCustomRVData::RemoveCheckpoint(int itemNo) {
    GetItem(itemNo).Checkpoint.reset();
    RelinkCheckpoints();
}

void TCustomRVData::SetEndCheckpoint(std::optional<TRVCPInfo> checkpoint) {
    if (checkpoint) {
        endCheckpoint_ = std::make_unique<TRVCPInfo>(checkpoint->CopyContent());
        AdoptTagKind(endCheckpoint_->Tag);
    } else {
        endCheckpoint_.reset();
    }
}

int TCustomRVData::GetCheckpointItemNo(const TRVCPInfo& checkpoint) const {
    for (int i = 0; i < ItemCount(); ++i) {
        // Compares addresses, not contents, so a copy of a checkpoint gives -1, and so does the
        // end checkpoint, which no item owns.
        if (items_[i].Item->Checkpoint.get() == &checkpoint) {
            return i;
        }
    }
    return -1;
}

// ---- list markers --------------------------------------------------------------------

void TCustomRVData::UpdateListMarkerCounters() const {
    // Counters run per list and level; a marker of a lower level restarts the deeper
    // levels of its list, and Reset restarts at the marker's StartFrom.
    std::map<std::pair<int32_t, int32_t>, int32_t> last;
    const TRVStyle* style = GetRVStyle();
    auto levelStart = [&](const TRVMarkerItemInfo& marker) -> int32_t {
        // A missing style sheet, an unknown list or a level outside the list falls back to a start
        // of 1.
        if (style == nullptr || !style->ListStyles.InRange(marker.ListNo)) {
            return 1;
        }
        const auto& levels = style->ListStyles[marker.ListNo].Levels;
        if (marker.Level < 0 || marker.Level >= static_cast<int32_t>(levels.size())) {
            return 1;
        }
        return levels[marker.Level].StartFrom;
    };
    for (const auto& entry : items_) {
        auto* marker = dynamic_cast<const TRVMarkerItemInfo*>(entry.Item.get());
        if (marker == nullptr) {
            continue;
        }
        auto key = std::make_pair(marker->ListNo, marker->Level);
        auto found = last.find(key);
        // Reset takes precedence over a running count. With every level starting at 1, markers of
        // one list at levels 0, 1, 1, 0, 1 get counters 1, 1, 2, 2, 1.
        if (marker->Reset || found == last.end()) {
            marker->Counter = marker->Reset ? marker->StartFrom : levelStart(*marker);
        } else {
            marker->Counter = found->second + 1;
        }
        last[key] = marker->Counter;
        // Forgetting the deeper levels makes their next marker start afresh. Other lists keep
        // their counts, and erase supplies the next iterator because the erased one is no longer
        // valid.
        for (auto it = last.begin(); it != last.end();) {
            if (it->first.first == marker->ListNo && it->first.second > marker->Level) {
                it = last.erase(it);
            } else {
                ++it;
            }
        }
    }
}

}  // namespace kestrio::doc
