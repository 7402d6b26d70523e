// The way back: a QTextDocument read into an article document. Text is matched to text
// styles by its look, blocks to paragraph styles; retained items come back as they went in.
#include <QTextList>
#include <QTextTable>
#include <cmath>

#include "document/rv_style.h"
#include "document/unicode_text.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/bridge_properties.h"
#include "ui/editor/document_bridge.h"
#include "ui/editor/table_formats.h"

namespace kestrio::editor {

using namespace kestrio::doc;

namespace {

// Rebuilds an article document from a QTextDocument. QtToDocument resets the state of the run and
// walks the root frame; blocks go to ReadBlock and tables to ReadTable, which walks each cell the
// same way. Text, markers, retained items and tables all end in AppendItem, which sets their
// paragraph flags from the block state (paragraph number, started, page break, pending line
// break), so a reader sets that state before it appends. Properties in the Qt formats carry
// handles into the bridge's retained arrays, and a handle is range-checked before use.
constexpr uint8_t kParagraphBits = ioSameAsPrev | ioPageBreakBefore | ioLineBreak;

// The size counts UTF-16 units, not characters, so a surrogate pair counts as two.
std::string RawOf(const QString& text) {
    return UnicodeToRaw(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<size_t>(text.size())));
}

// The string tag of a text fragment: a hyperlink's target when it is one, else the tag the
// item came with.
std::string TagOfFormat(const QTextCharFormat& format) {
    std::string kept;
    if (format.hasProperty(bpTagText)) {
        QByteArray tag = format.property(bpTagText).toByteArray();
        // The length is passed on, so a zero byte inside a tag does not cut it short.
        kept.assign(tag.constData(), static_cast<size_t>(tag.size()));
    }
    const QString href = format.isAnchor() ? format.anchorHref() : QString();
    // The original tag stays as it was while the link still leads where that tag says; only a new
    // or changed target gets a tag built from the link.
    if (href.isEmpty() || (!kept.empty() && LinkTargetOfTag(kept) == href)) {
        return kept;
    }
    return TagOfLinkTarget(href);
}

// A picture resized in the editor gets the size it is shown at; one that was not keeps its
// own ImageWidth and ImageHeight (0 for its natural size).
void ReadPictureSize(const QTextImageFormat& format, TCustomRVItemInfo& item) {
    auto* picture = dynamic_cast<TRVGraphicItemInfo*>(&item);
    if (picture == nullptr) {
        return;
    }
    const QSize shown = ShownPictureSize(*picture);
    const QSize fitted = format.property(bpFittedSize).toSize();
    // A 1200 by 800 picture fitted to 600 by 400 still reads 600 by 400 here and keeps its own
    // size; dragged to 300 by 200, it fails the test and the new size is stored below. Without the
    // property the size is invalid and the test is passed over.
    if (fitted.isValid() && std::lround(format.width()) == fitted.width() &&
        std::lround(format.height()) == fitted.height()) {
        return;  // shown fitted to the text width, not resized
    }
    if (format.hasProperty(QTextFormat::ImageWidth)) {
        int width = static_cast<int>(std::lround(format.width()));
        // Width and height are judged separately, so changing one leaves the other's stored value
        // alone, including a 0 for the natural size.
        if (width > 0 && width != shown.width()) {
            picture->ImageWidth = width;
        }
    }
    if (format.hasProperty(QTextFormat::ImageHeight)) {
        int height = static_cast<int>(std::lround(format.height()));
        if (height > 0 && height != shown.height()) {
            picture->ImageHeight = height;
        }
    }
}

}  // namespace

// Puts the fragment into a temporary document and converts that as a whole, so the target's
// earlier content is replaced, not added to.
void TDocumentBridge::FragmentToDocument(const QTextDocumentFragment& fragment,
                                         const QTextBlockFormat& firstBlockFormat,
                                         TCustomRVData& target) {
    QTextDocument piece;
    QTextCursor cursor(&piece);
    cursor.insertFragment(fragment);
    QTextCursor first(&piece);
    // Neither property on the first block means that it brought no paragraph of its own, so it
    // takes the format the caller passes in.
    if (!first.blockFormat().hasProperty(bpParaNo) &&
        !first.blockFormat().hasProperty(bpFillerBlock)) {
        QTextBlockFormat format = firstBlockFormat;
        // A piece of a paragraph never carries the paragraph's line or list marker.
        format.clearProperty(bpBreakItem);
        format.clearProperty(bpMarkerItem);
        format.clearProperty(bpEmptyItemFormat);
        format.clearProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
        // The index names a list object of the document the format came from, which means nothing
        // in the temporary one.
        format.clearProperty(QTextFormat::ObjectIndex);
        first.setBlockFormat(format);
    }
    QtToDocument(piece, target);
}

void TDocumentBridge::QtToDocument(const QTextDocument& source, TCustomRVData& target) {
    target.Clear();
    usedCheckpointSerials_.clear();
    // One flag per retained item; RetainedCopy indexes this vector after checking the handle
    // against retainedItems_ only, so the sizes must agree before reading starts.
    usedHandles_.assign(retainedItems_.size(), false);
    // Keyed by the address of a QTextList, so entries must not outlive the reading of one
    // document.
    shownLists_.clear();
    const QTextFrame* root = source.rootFrame();
    ReadFrameRange(root->begin(), root->end(), target);
    QTextFrameFormat rootFormat = root->frameFormat();
    if (rootFormat.hasProperty(bpEndCheckpoint)) {
        int handle = rootFormat.intProperty(bpEndCheckpoint);
        if (handle >= 0 && handle < static_cast<int>(retainedCheckpoints_.size())) {
            target.SetEndCheckpoint(retainedCheckpoints_[handle].CopyContent());
        }
    }
}

// Gives a fresh copy of the item a format's handle points to, or null, with the name untouched,
// when the property is missing or the handle is out of range. The retained item itself stays for
// later reads.
std::unique_ptr<TCustomRVItemInfo> TDocumentBridge::RetainedCopy(const QTextFormat& format,
                                                                 int property, TCustomRVData& owner,
                                                                 std::string& name) {
    if (!format.hasProperty(property)) {
        return nullptr;
    }
    int handle = format.intProperty(property);
    if (handle < 0 || handle >= static_cast<int>(retainedItems_.size())) {
        return nullptr;
    }
    std::unique_ptr<TCustomRVItemInfo> copy = retainedItems_[handle].Item->CreateCopy(&owner);
    // A picture copied and pasted in the editor brings the same handle twice; only the first copy
    // in reading order keeps the checkpoint, so it does not appear twice in the result.
    if (usedHandles_[handle]) {
        copy->Checkpoint.reset();
    }
    usedHandles_[handle] = true;
    name = retainedItems_[handle].Name;
    return copy;
}

void TDocumentBridge::ReadFrameRange(QTextFrame::iterator begin, QTextFrame::iterator end,
                                     TCustomRVData& target) {
    for (QTextFrame::iterator it = begin; it != end; ++it) {
        // The iterator stands either on a child frame or on a block. A table found inside a cell
        // comes through here as well, since ReadTable calls back for each cell's range.
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child)) {
                ReadTable(*table, target);
            }
            continue;
        }
        ReadBlock(it.currentBlock(), target);
    }
}

void TDocumentBridge::AppendItem(TCustomRVData& target, std::string name,
                                 std::unique_ptr<TCustomRVItemInfo> item, bool linePageBreak) {
    // A retained copy still carries the flags of its old place; its position in the block decides
    // them anew. The first item starts the paragraph and takes its page break, one after a line
    // break gets the line flag, and the rest continue the line.
    item->ItemOptions &= static_cast<uint8_t>(~kParagraphBits);
    item->ParaNo = blockParaNo_;
    if (!blockStarted_) {
        if (blockPageBreak_) {
            item->SetPageBreakBefore(true);
        }
        blockStarted_ = true;
    } else if (pendingLineBreak_) {
        item->SetLineBreak(true);
        if (linePageBreak) {
            item->ItemOptions |= ioPageBreakBefore;
        }
    } else {
        item->SetSameAsPrev(true);
    }
    // A break serves one item only: in a line "b" followed by bold "c", "b" takes the flag and "c"
    // goes on beside it.
    pendingLineBreak_ = false;
    target.InsertItemRaw(target.ItemCount(), std::move(name), std::move(item));
}

void TDocumentBridge::EmitText(TCustomRVData& target, const QTextCharFormat& format,
                               const QString& text) {
    TRVStyle& sheet = *target.GetRVStyle();
    int original = format.hasProperty(bpStyleNo) ? format.intProperty(bpStyleNo) : 0;
    TTextLook look = LookOfFormat(format);
    // The style number the text came with is only a starting point; the look it has now decides
    // the style.
    int styleNo = ResolveTextStyle(sheet, original, look, false);
    std::string raw = RawOf(text);
    auto item = std::make_unique<TRVTextItemInfo>(&target);
    if (!sheet.TextStyles[styleNo].Unicode) {
        unsigned codePage = target.GetStyleCodePage(styleNo);
        std::string ansi = UnicodeRawToAnsi(codePage, raw);
        // The conversion is accepted only if it comes back unchanged. An accented "é" survives
        // code page 1252 and is stored as one byte; Cyrillic letters do not, and go to a Unicode
        // style.
        if (AnsiToUnicodeRaw(codePage, ansi) == raw) {
            raw = std::move(ansi);
        } else {
            // Text the style's code page cannot hold stays Unicode, in a Unicode style.
            styleNo = ResolveTextStyle(sheet, styleNo, look, true);
        }
    }
    item->StyleNo = styleNo;
    // Tested after the style is final, because the lines above may have replaced it and the flag
    // must match how the text is stored.
    if (sheet.TextStyles[styleNo].Unicode) {
        item->ItemOptions |= ioUnicode;
    }
    item->Tag = target.EmptyTag();
    // The target document holds either string tags or numeric ones, and a tag of the other kind is
    // left out in favour of the empty tag.
    if (target.TagsArePChars() && (format.hasProperty(bpTagText) || format.isAnchor())) {
        item->Tag = TagOfFormat(format);
    } else if (format.hasProperty(bpTagNumber) && !target.TagsArePChars()) {
        item->Tag = static_cast<int32_t>(format.intProperty(bpTagNumber));
    }
    if (format.hasProperty(bpCheckpoint)) {
        int serial = format.intProperty(bpItemSerial);
        int handle = format.intProperty(bpCheckpoint);
        // Making one word of an item bold splits it into several runs with the same serial. Only
        // the first to insert that serial gets the checkpoint.
        if (usedCheckpointSerials_.insert(serial).second && handle >= 0 &&
            handle < static_cast<int>(retainedCheckpoints_.size())) {
            item->Checkpoint =
                std::make_unique<TRVCPInfo>(retainedCheckpoints_[handle].CopyContent());
        }
    }
    AppendItem(target, std::move(raw), std::move(item), format.hasProperty(bpLinePageBreak));
}

// Returns the block's list marker, retained or new, with its list style, level and number brought
// in line with what the editor shows. It also records the list in shownLists_, which the list's
// later items depend on.
std::unique_ptr<TCustomRVItemInfo> TDocumentBridge::MarkerOf(const QTextBlock& block,
                                                             const QTextList& list,
                                                             TCustomRVData& target,
                                                             std::string& name) {
    TRVStyle& sheet = *target.GetRVStyle();
    name.clear();
    std::unique_ptr<TCustomRVItemInfo> retained =
        RetainedCopy(block.blockFormat(), bpMarkerItem, target, name);
    std::unique_ptr<TRVMarkerItemInfo> marker;
    const bool made = !retained || retained->StyleNo != kindListMarker;
    if (!made) {
        // The cast relies on the StyleNo test just above; an item of another kind counts as no
        // marker.
        marker.reset(static_cast<TRVMarkerItemInfo*>(retained.release()));
    } else {
        marker = std::make_unique<TRVMarkerItemInfo>(&target);
        marker->ListNo = -1;
        marker->Tag = target.EmptyTag();
    }
    const int index = list.itemNumber(block);
    auto shown = shownLists_.find(&list);
    // Qt indents count from 1 and levels from 0: indent 3 is level 2, and an indent of 0 is held
    // at level 0.
    const int level = std::max(list.format().indent() - 1, 0);
    const QTextListFormat::Style look = list.format().style();
    if (made || marker->Level != level ||
        ListLookOf(sheet, marker->ListNo, marker->Level) != look) {
        // A marker made in the editor, or one whose list was changed: the list style that
        // shows what the editor shows, the one the list's items before it have if that fits.
        int preferred = shown != shownLists_.end() ? shown->second.ListNo : marker->ListNo;
        marker->ListNo = ResolveListStyle(sheet, preferred, level, look);
        marker->Level = level;
    }
    if (shown == shownLists_.end()) {
        // A list keeps the number it started from when it was shown (Qt shows every list
        // from 1); a list made in the editor starts where its level does.
        int first = 1;
        if (list.format().hasProperty(bpListStart)) {
            first = list.format().intProperty(bpListStart);
        } else if (sheet.ListStyles.InRange(marker->ListNo) && marker->Level >= 0 &&
                   marker->Level <
                       static_cast<int>(sheet.ListStyles[marker->ListNo].Levels.size())) {
            first = sheet.ListStyles[marker->ListNo].Levels[marker->Level].StartFrom;
        }
        // Entered at the first item met, and fixed from then on: later items take their preferred
        // list style and first number from here.
        shown = shownLists_.emplace(&list, TShownList{marker->ListNo, first}).first;
    }
    // Each marker says its number, so that a list the editor started anew restarts its
    // numbering and an item inserted into a list moves the numbers after it.
    marker->Reset = true;
    // The index counts from 0, so the third item of a list that starts from 5 gets 5 + 2 = 7.
    marker->StartFrom = shown->second.FirstNumber + index;
    return marker;
}

void TDocumentBridge::ReadBlock(const QTextBlock& block, TCustomRVData& target) {
    QTextBlockFormat blockFormat = block.blockFormat();
    // A block's length includes its separator, so an empty one has length 1.
    bool emptyBlock = block.length() <= 1;
    // A filler block is dropped only while empty; once something is typed into it, it is read as
    // an ordinary paragraph.
    if (blockFormat.hasProperty(bpFillerBlock) && emptyBlock) {
        return;
    }
    TRVStyle& sheet = *target.GetRVStyle();
    int original = blockFormat.hasProperty(bpParaNo) ? blockFormat.intProperty(bpParaNo) : 0;
    blockParaNo_ = ResolveParaStyle(sheet, original, LookOfFormat(blockFormat));
    blockPageBreak_ = (blockFormat.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
    blockStarted_ = false;
    pendingLineBreak_ = false;

    std::string name;
    if (blockFormat.hasProperty(bpBreakItem)) {
        if (auto line = RetainedCopy(blockFormat, bpBreakItem, target, name)) {
            AppendItem(target, std::move(name), std::move(line));
        }
        if (emptyBlock) {
            return;
        }
        // Text typed into the line's block: the line keeps its own paragraph and the text
        // follows it as the next one, instead of being lost.
        blockStarted_ = false;
        // The page break belongs to the line before this text; left set, it would start another
        // page.
        blockPageBreak_ = false;
    }
    bool marker = false;
    // The marker goes in before any text, so it starts the paragraph and takes the page break, and
    // the text continues its line.
    if (QTextList* list = block.textList()) {
        std::unique_ptr<TCustomRVItemInfo> item = MarkerOf(block, *list, target, name);
        AppendItem(target, std::move(name), std::move(item));
        marker = true;
    }

    // Runs of equal format: Qt may cut one item's text into several fragments.
    struct TRun {
        QTextCharFormat Format;
        QString Text;
    };
    std::vector<TRun> runs;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        QTextFragment fragment = it.fragment();
        if (!fragment.isValid()) {
            continue;
        }
        QTextCharFormat format = fragment.charFormat();
        // Joining equal neighbours keeps "ab" and "cd" of one item from coming back as two.
        // Objects are left apart.
        if (!runs.empty() && runs.back().Format == format && format.objectType() == 0) {
            runs.back().Text += fragment.text();
        } else {
            runs.push_back({format, fragment.text()});
        }
    }
    bool content = false;
    QTextCharFormat lastFormat = block.charFormat();
    for (const TRun& run : runs) {
        if (run.Format.objectType() != 0) {
            // Each character of an object run stands for one object, so two equal ones side by
            // side give two items.
            for (qsizetype k = 0; k < run.Text.size(); ++k) {
                if (auto item = RetainedCopy(run.Format, bpRetainedItem, target, name)) {
                    if (run.Format.isImageFormat()) {
                        ReadPictureSize(run.Format.toImageFormat(), *item);
                    }
                    // Must be read before AppendItem, which clears both bits.
                    bool both = (item->ItemOptions & (ioLineBreak | ioPageBreakBefore)) ==
                                (ioLineBreak | ioPageBreakBefore);
                    AppendItem(target, std::move(name), std::move(item), both);
                    content = true;
                }
            }
            continue;
        }
        lastFormat = run.Format;
        // "a", two breaks and "b" split into "a", "" and "b". The first break is left pending, the
        // second finds it so and emits the empty line, and "b" then takes the second break. The
        // pending flag outlives the run, so a break at its end applies to whatever comes next.
        const QStringList pieces = run.Text.split(QChar::LineSeparator);
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            if (k > 0) {
                if (pendingLineBreak_) {
                    // Two line breaks in a row: an empty line between them.
                    EmitText(target, run.Format, QString());
                }
                pendingLineBreak_ = true;
            }
            if (!pieces[k].isEmpty()) {
                EmitText(target, run.Format, pieces[k]);
                content = true;
            }
        }
    }
    // A break with nothing after it would vanish, as it is stored only as a flag on the following
    // item; an empty text carries it.
    if (pendingLineBreak_) {
        EmitText(target, lastFormat, QString());
        return;
    }
    if (content) {
        return;
    }
    // A paragraph exists only through its items, so an empty block needs an empty text. The format
    // kept for it is used even after a marker; without one, a marker alone is enough.
    if (blockFormat.hasProperty(bpEmptyItemFormat)) {
        EmitText(target,
                 blockFormat.property(bpEmptyItemFormat).value<QTextFormat>().toCharFormat(),
                 QString());
    } else if (!marker) {
        EmitText(target, block.charFormat(), QString());
    }
}

void TDocumentBridge::ReadTable(const QTextTable& table, TCustomRVData& target) {
    QTextTableFormat format = table.format();
    std::string name;
    std::unique_ptr<TCustomRVItemInfo> copy = RetainedCopy(format, bpTableItem, target, name);
    std::unique_ptr<TRVTableItemInfo> item;
    if (copy && copy->StyleNo == kindTable) {
        item.reset(static_cast<TRVTableItemInfo*>(copy.release()));
    } else {
        item = std::make_unique<TRVTableItemInfo>(&target);
        item->Tag = target.EmptyTag();
    }
    // Saved before ResetGrid and put back by row number: with three retained rows and five now,
    // rows 0 to 2 get their alignment back and the others keep what ResetGrid gives them.
    std::vector<TRVCellVAlign> rowAligns;
    for (const TRVTableRow& row : item->Rows) {
        rowAligns.push_back(row.VAlign);
    }
    ReadTableLook(format, *item);
    int rows = table.rows();
    int cols = table.columns();
    item->ResetGrid(rows, cols);
    for (int r = 0; r < rows && r < static_cast<int>(rowAligns.size()); ++r) {
        item->Rows[r].VAlign = rowAligns[r];
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            QTextTableCell qtCell = table.cellAt(r, c);
            // Qt returns the spanning cell for every position it covers. If the cell at (0, 0)
            // spans two columns, (0, 1) reports column 0, so that place is emptied and only the
            // top left one holds content.
            if (qtCell.row() != r || qtCell.column() != c) {
                item->Rows[r].Cells[c].reset();
                continue;
            }
            TRVTableCellData& cell = *item->Rows[r].Cells[c];
            QTextTableCellFormat cellFormat = qtCell.format().toTableCellFormat();
            if (cellFormat.hasProperty(bpCellProperties)) {
                int handle = cellFormat.intProperty(bpCellProperties);
                if (handle >= 0 && handle < static_cast<int>(retainedCells_.size())) {
                    // The retained properties go in first, so that the look and the spans the
                    // editor has now are applied over them.
                    cell.AssignProperties(*retainedCells_[handle]);
                }
            }
            ReadCellLook(cellFormat, cell);
            cell.ColSpan = qtCell.columnSpan();
            cell.RowSpan = qtCell.rowSpan();
            ReadFrameRange(qtCell.begin(), qtCell.end(), cell);
            if (cellFormat.hasProperty(bpEndCheckpoint)) {
                int handle = cellFormat.intProperty(bpEndCheckpoint);
                if (handle >= 0 && handle < static_cast<int>(retainedCheckpoints_.size())) {
                    cell.SetEndCheckpoint(retainedCheckpoints_[handle].CopyContent());
                }
            }
        }
    }
    TRVStyle& sheet = *target.GetRVStyle();
    int paraNo = format.hasProperty(bpParaNo) ? format.intProperty(bpParaNo) : 0;
    // The block state is set only now because reading the cells went through ReadBlock, which left
    // the values of the last cell paragraph in it. Earlier, the table would be appended with
    // those. A number outside the style sheet falls back to 0.
    blockParaNo_ = sheet.ParaStyles.InRange(paraNo) ? paraNo : 0;
    blockPageBreak_ = (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
    blockStarted_ = false;
    pendingLineBreak_ = false;
    AppendItem(target, std::move(name), std::move(item));
}

}  // namespace kestrio::editor
