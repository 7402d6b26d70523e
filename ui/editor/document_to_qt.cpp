// The way in: an article document written into a QTextDocument, paragraph by paragraph,
// with tables as QTextTables, list markers as QTextLists and pictures as image resources.
#include <QImage>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <cmath>
#include <map>
#include <tuple>

#include "document/rv_style.h"
#include "document/unicode_text.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/bridge_properties.h"
#include "ui/editor/document_bridge.h"
#include "ui/editor/table_formats.h"

namespace kestrio::editor {

using namespace kestrio::doc;

namespace {

// The length is passed along, so a zero code unit inside the text does not end the string.
QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsFullLine(const TCustomRVItemInfo& item) {
    return item.OccupiesFullLine();
}

// Qt keeps a block before and after every table; those hold no paragraph of the document.
// The char format of a cell's first block is the cell's format in Qt, so it is left alone
// there (`cellStart`).
void MarkFiller(QTextCursor& cursor, bool cellStart) {
    // setBlockFormat replaces the whole format, so nothing of a neighbouring paragraph's look or
    // properties stays on the filler.
    QTextBlockFormat filler;
    filler.setProperty(bpFillerBlock, true);
    cursor.setBlockFormat(filler);
    if (!cellStart) {
        cursor.setBlockCharFormat(QTextCharFormat());
    }
}

}  // namespace

// Starts a new set of handles. The formats in `target` refer to retained items, checkpoints and
// cells by index, so clearing those vectors invalidates the handles of the previous content, which
// target.clear() removes as well. Fragments made earlier by FragmentOf hold such handles too and
// must not be inserted after this.
void TDocumentBridge::DocumentToQt(const TCustomRVData& source, QTextDocument& target) {
    retainedItems_.clear();
    retainedCheckpoints_.clear();
    retainedCells_.clear();
    // Replaced after retainedCells_ is emptied, because the retained cells were constructed with a
    // pointer to the old scratch table.
    scratchTable_ = std::make_unique<TRVTableItemInfo>(&scratch_);
    nextSerial_ = 1;
    target_ = &target;
    target.clear();
    QTextCursor cursor(&target);
    WriteContent(source, cursor, target.rootFrame());
    QTextFrameFormat rootFormat = target.rootFrame()->frameFormat();
    if (source.EndCheckpoint() != nullptr) {
        rootFormat.setProperty(bpEndCheckpoint, RetainCheckpoint(*source.EndCheckpoint()));
    } else {
        // Removed explicitly, so that a checkpoint handle cannot stay on the root frame when this
        // document has no end checkpoint.
        rootFormat.clearProperty(bpEndCheckpoint);
    }
    target.rootFrame()->setFrameFormat(rootFormat);
    // Loading is not an edit: the document starts unmodified, and with the undo stacks empty the
    // operator cannot undo back into a half-written state.
    target.setModified(false);
    target.clearUndoRedoStacks();
    target_ = nullptr;
}

// Keeps a copy owned by the scratch data, so the handle stays usable when the source document
// changes or goes away.
int TDocumentBridge::Retain(const TCustomRVData& data, int itemNo) {
    return RetainItem(data.GetItemTextRaw(itemNo), data.GetItem(itemNo).CreateCopy(&scratch_));
}

// The handle is the index in retainedItems_, starting at 0. Items are appended and not removed one
// by one, so a handle given out earlier keeps its meaning until DocumentToQt clears the vector.
int TDocumentBridge::RetainItem(std::string name, std::unique_ptr<TCustomRVItemInfo> item) {
    item->Owner = &scratch_;
    retainedItems_.push_back({std::move(name), std::move(item)});
    return static_cast<int>(retainedItems_.size()) - 1;
}

// Unlike DocumentToQt this clears nothing: the new handles are added after the existing ones, so
// the fragment can go into a document that already uses the earlier handles.
QTextDocumentFragment TDocumentBridge::FragmentOf(const TCustomRVData& source,
                                                  QTextDocument& shownIn) {
    if (!scratchTable_) {
        scratchTable_ = std::make_unique<TRVTableItemInfo>(&scratch_);
    }
    QTextDocument piece;
    // Pictures are shown by the document the fragment goes into, for as long as it is
    // written, also when writing raises.
    struct TPictureTargetScope {
        QTextDocument*& Target;
        ~TPictureTargetScope() { Target = nullptr; }
    } scope{pictureTarget_};
    pictureTarget_ = &shownIn;
    QTextCursor cursor(&piece);
    WriteContent(source, cursor, piece.rootFrame());
    return QTextDocumentFragment(&piece);
}

QTextImageFormat TDocumentBridge::NewPictureFormat(std::string name,
                                                   std::unique_ptr<TRVGraphicItemInfo> picture,
                                                   QTextDocument& shownIn) {
    // The format is made first, because the picture is moved away on the next line and because
    // PictureFormat names the image after the index RetainItem is about to hand out.
    QTextImageFormat format = PictureFormat(*picture, shownIn).toImageFormat();
    format.setProperty(bpRetainedItem, RetainItem(std::move(name), std::move(picture)));
    return format;
}

// Builds the same block that WriteContent makes for a break item: the paragraph look, a ruler of
// full width and the handle of the retained line. `paraNo` has to be a valid index into the
// sheet's paragraph styles.
QTextBlockFormat TDocumentBridge::NewLineBlockFormat(std::unique_ptr<TRVBreakItemInfo> line,
                                                     const TRVStyle& sheet, int paraNo) {
    QTextBlockFormat format;
    ApplyLook(LookOfStyle(sheet.ParaStyles[paraNo]), format);
    format.setProperty(bpParaNo, paraNo);
    format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                       QTextLength(QTextLength::PercentageLength, 100));
    format.setProperty(bpBreakItem, RetainItem(std::string(), std::move(line)));
    return format;
}

// The bridge keeps ownership of the result. More items may be retained while the pointer is in
// use, since growing the vector moves the owning pointers and not the items; DocumentToQt and its
// clearing end its life.
const TCustomRVItemInfo* TDocumentBridge::RetainedItem(const QTextFormat& format,
                                                       int property) const {
    // intProperty gives 0 for a missing property, and 0 is the handle of the first retained item,
    // so absence has to be tested separately.
    if (!format.hasProperty(property)) {
        return nullptr;
    }
    const int handle = format.intProperty(property);
    return handle >= 0 && handle < static_cast<int>(retainedItems_.size())
               ? retainedItems_[handle].Item.get()
               : nullptr;
}

void TDocumentBridge::Replace(QTextFormat& format, int property,
                              std::unique_ptr<TCustomRVItemInfo> item) {
    // A new handle: copies of the old one elsewhere in the document keep the item they had.
    std::string name;
    // The new item inherits the name stored with the old one; without a usable old handle the name
    // is empty.
    if (format.hasProperty(property)) {
        const int handle = format.intProperty(property);
        if (handle >= 0 && handle < static_cast<int>(retainedItems_.size())) {
            name = retainedItems_[handle].Name;
        }
    }
    format.setProperty(property, RetainItem(std::move(name), std::move(item)));
}

// Checkpoint handles count separately from item handles: 0 here and 0 in retainedItems_ are
// unrelated.
int TDocumentBridge::RetainCheckpoint(const TRVCPInfo& checkpoint) {
    retainedCheckpoints_.push_back(checkpoint.CopyContent());
    return static_cast<int>(retainedCheckpoints_.size()) - 1;
}

QTextCharFormat TDocumentBridge::TextFormat(const TCustomRVData& data, int itemNo) {
    const TCustomRVItemInfo& item = data.GetItem(itemNo);
    QTextCharFormat format;
    ApplyLook(LookOfStyle(data.GetRVStyle()->TextStyles[item.StyleNo]), format);
    format.setProperty(bpStyleNo, item.StyleNo);
    // Qt joins neighbouring text whose formats are equal. The serial differs for each call, so two
    // adjacent items of style 0, say with serials 1 and 2, stay two fragments and their boundary
    // is not lost.
    format.setProperty(bpItemSerial, nextSerial_++);
    // The tag holds either a string or a number. An empty string and 0 write no property, so a
    // missing property stands for both.
    if (const auto* text = std::get_if<std::string>(&item.Tag)) {
        if (!text->empty()) {
            format.setProperty(bpTagText,
                               QByteArray(text->data(), static_cast<qsizetype>(text->size())));
        }
    } else if (std::get<int32_t>(item.Tag) != 0) {
        format.setProperty(bpTagNumber, std::get<int32_t>(item.Tag));
    }
    // Both flags are required: a page break without a line break belongs to the paragraph, and
    // WriteContent puts that one into the block format.
    if ((item.ItemOptions & (ioLineBreak | ioPageBreakBefore)) ==
        (ioLineBreak | ioPageBreakBefore)) {
        format.setProperty(bpLinePageBreak, true);
    }
    if (item.Checkpoint) {
        format.setProperty(bpCheckpoint, RetainCheckpoint(*item.Checkpoint));
    }
    // A hyperlink: text of a jump style whose tag names the target. Ctrl+click finds the
    // target through Qt's anchor.
    if (const auto* target = std::get_if<std::string>(&item.Tag);
        target != nullptr && !target->empty() && data.GetRVStyle()->TextStyles[item.StyleNo].Jump) {
        format.setAnchor(true);
        format.setAnchorHref(LinkTargetOfTag(*target));
    }
    return format;
}

// The format has just the object type; the caller adds bpRetainedItem, which ties the placeholder
// character to its item.
QTextCharFormat TDocumentBridge::ObjectFormat(const TCustomRVItemInfo& item) {
    QTextCharFormat format;
    format.setObjectType(kRetainedObjectType);
    return format;
}

QTextCharFormat TDocumentBridge::PictureFormat(const TRVGraphicItemInfo& picture,
                                               QTextDocument& target) {
    QTextImageFormat format;
    // The number is the index the next retained item will get: with 4 items retained the name ends
    // in 4, and so does the handle. Callers must retain the picture before asking for another
    // format, or the next picture would take the same name and replace this image.
    QString name = QStringLiteral("kestrio-picture:%1").arg(retainedItems_.size());
    const TGraphic* shown = picture.Picture.get();
    if (const auto* unreadable = dynamic_cast<const TUnreadableGraphic*>(shown)) {
        shown = unreadable->Shown();
    }
    QImage image;
    if (shown != nullptr) {
        // fromRawData does not copy, which is enough here because the graphic keeps its bytes
        // until the decoding has returned. Without a graphic, or with bytes Qt cannot decode, a
        // null image is registered under the name.
        image = QImage::fromData(QByteArray::fromRawData(
            shown->Bytes().data(), static_cast<qsizetype>(shown->Bytes().size())));
    }
    target.addResource(QTextDocument::ImageResource, QUrl(name), image);
    // While FragmentOf runs, `target` is the temporary piece, whose resources end with it; the
    // image is therefore registered in the receiving document too.
    if (pictureTarget_ != nullptr && pictureTarget_ != &target) {
        pictureTarget_->addResource(QTextDocument::ImageResource, QUrl(name), image);
    }
    format.setName(name);
    QSize size = ShownPictureSize(picture);
    // A fit width of 0 or less turns fitting off. With a fit width of 600, a 1200 x 800 picture
    // becomes 600 x 400; a 3000 x 1 picture would round to height 0 and is held at 1.
    if (pictureFitWidth_ > 0 && size.width() > pictureFitWidth_) {
        // Shown within the text width, so the page does not scroll sideways; the way back
        // knows this size as the fitted one, not as a size the operator gave it.
        size = QSize(pictureFitWidth_,
                     std::max(1, static_cast<int>(std::lround(static_cast<double>(size.height()) *
                                                              pictureFitWidth_ / size.width()))));
        format.setProperty(bpFittedSize, size);
    }
    if (size.width() > 0) {
        format.setWidth(size.width());
    }
    if (size.height() > 0) {
        format.setHeight(size.height());
    }
    return format;
}

// Writes the items paragraph by paragraph at the cursor, which must stand in an empty block. A
// null `frame` means the content is that of a table cell, whose first block needs the care
// described at MarkFiller. Tables go through WriteTable, which calls back here for the cells, so
// nested tables work by recursion.
void TDocumentBridge::WriteContent(const TCustomRVData& data, QTextCursor& cursor,
                                   QTextFrame* frame) {
    const TRVStyle& sheet = *data.GetRVStyle();
    // The Qt list each list and level is continued in, and the number its next item shows.
    struct TShownList {
        QTextList* List;
        int NextNumber;
    };
    // The map belongs to this call, so a list inside a table cell does not continue one outside
    // it.
    std::map<std::tuple<int, int>, TShownList> lists;
    // Must come before the loop, which compares the markers' Counter values to decide where a list
    // goes on.
    data.UpdateListMarkerCounters();
    bool fresh = true;  // the cursor's block holds no paragraph yet
    bool cellStart = frame == nullptr;
    int count = data.ItemCount();
    int i = 0;
    while (i < count) {
        const TCustomRVItemInfo& first = data.GetItem(i);
        if (first.StyleNo == kindTable) {
            // A table that comes first, or directly after another table, finds a block without a
            // paragraph before it. Otherwise the block before it is the previous paragraph and
            // must not be marked.
            if (fresh) {
                MarkFiller(cursor, cellStart);
            }
            WriteTable(ItemAs<TRVTableItemInfo>(first), data, cursor);
            cellStart = false;
            // WriteTable leaves the cursor in the block after the table. It counts as filler for
            // now; as `fresh` is set, a following paragraph takes it over and its block format
            // replaces the mark.
            MarkFiller(cursor, false);
            fresh = true;
            ++i;
            continue;
        }
        int last = i;
        // A paragraph runs from item i to the item before the next one that starts a paragraph or
        // fills a line of its own. With two texts and a picture on one line, `last` ends at i + 2.
        if (!IsFullLine(first)) {
            while (last + 1 < count && !data.GetItem(last + 1).StartsParagraph() &&
                   !IsFullLine(data.GetItem(last + 1))) {
                ++last;
            }
        }
        QTextBlockFormat blockFormat;
        ApplyLook(LookOfStyle(sheet.ParaStyles[first.ParaNo]), blockFormat);
        blockFormat.setProperty(bpParaNo, first.ParaNo);
        if (first.ItemOptions & ioPageBreakBefore) {
            blockFormat.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        }
        int contentFirst = i;
        bool marker = first.StyleNo == kindListMarker;
        if (first.StyleNo == kindBreak) {
            blockFormat.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                                    QTextLength(QTextLength::PercentageLength, 100));
            blockFormat.setProperty(bpBreakItem, Retain(data, i));
            // Puts the start past the end, so the content loop below writes nothing for a break.
            contentFirst = last + 1;
        } else if (marker) {
            blockFormat.setProperty(bpMarkerItem, Retain(data, i));
            ++contentFirst;
        }
        // A paragraph of one empty text item is an empty block in that item's format.
        QTextCharFormat blockCharFormat;
        // A marker with nothing after it has contentFirst at last + 1, so it does not count as an
        // empty paragraph.
        bool emptyParagraph = contentFirst == last && data.GetItem(last).IsText() &&
                              data.GetItemTextRaw(last).empty();
        if (emptyParagraph) {
            blockCharFormat = TextFormat(data, last);
            // The block format carries the item's format as well, because the char format of a
            // cell's first block is not set from it below.
            blockFormat.setProperty(bpEmptyItemFormat,
                                    QVariant::fromValue<QTextFormat>(blockCharFormat));
            contentFirst = last + 1;
        } else if (marker && contentFirst <= last && data.GetItem(contentFirst).IsText()) {
            // Qt draws a list marker in the block's char format: the marker takes the size and
            // colour of its paragraph's text, as it had when the operator formatted the list.
            blockCharFormat = LookOnly(sheet, data.GetItem(contentFirst).StyleNo);
        }
        // The first paragraph, or one after a table, uses the block already there; inserting one
        // would leave an extra empty block in front.
        if (fresh) {
            cursor.setBlockFormat(blockFormat);
            if (!cellStart) {
                cursor.setBlockCharFormat(blockCharFormat);
            } else if (marker) {
                // A cell's first block carries the cell's format: the look goes into it, the
                // text's background apart, which would fill the whole cell.
                QTextCharFormat look = blockCharFormat;
                look.clearBackground();
                cursor.mergeBlockCharFormat(look);
            }
            cellStart = false;
        } else {
            cursor.insertBlock(blockFormat, blockCharFormat);
        }
        fresh = false;
        if (marker) {
            const auto& markerItem = ItemAs<TRVMarkerItemInfo>(first);
            auto key = std::make_tuple(markerItem.ListNo, markerItem.Level);
            auto found = lists.find(key);
            // A marker whose number does not go on from the list before it starts a list
            // of its own, as a restarted numbering does.
            if (found == lists.end() || markerItem.Counter != found->second.NextNumber) {
                QTextListFormat listFormat;
                listFormat.setStyle(ListLookOf(sheet, markerItem.ListNo, markerItem.Level));
                listFormat.setIndent(markerItem.Level + 1);
                listFormat.setProperty(bpListStart, markerItem.Counter);
                lists[key] = {cursor.createList(listFormat), markerItem.Counter + 1};
            } else {
                found->second.List->add(cursor.block());
                ++found->second.NextNumber;
            }
        }
        for (int j = contentFirst; j <= last; ++j) {
            const TCustomRVItemInfo& item = data.GetItem(j);
            // The paragraph's first item has no separator, since its block already starts a new
            // line. After a marker, the first text item is not item i, so its line break is
            // written.
            bool lineBreak = j > i && (item.ItemOptions & ioLineBreak) != 0;
            bool text = item.IsText() && !data.GetItemTextRaw(j).empty();
            if (text) {
                QString content = ToQString(data.GetItemTextW(j));
                if (lineBreak) {
                    // Joined to the text so that the separator has the item's own format and
                    // belongs to the same fragment.
                    content.prepend(QChar::LineSeparator);
                }
                cursor.insertText(content, TextFormat(data, j));
                continue;
            }
            if (lineBreak) {
                cursor.insertText(QString(QChar::LineSeparator), QTextCharFormat());
            }
            if (item.StyleNo == kindPicture || item.StyleNo == kindHotPicture) {
                QTextCharFormat format =
                    PictureFormat(ItemAs<TRVGraphicItemInfo>(item), *cursor.document());
                // Retained directly after PictureFormat, so that the handle equals the number in
                // the image name.
                format.setProperty(bpRetainedItem, Retain(data, j));
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
            } else {
                // Empty text between other items, controls, bullets, hotspots and markers
                // that do not start a paragraph: shown as nothing, kept as they are.
                QTextCharFormat format = ObjectFormat(item);
                format.setProperty(bpRetainedItem, Retain(data, j));
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
            }
        }
        i = last + 1;
    }
    // Reached with `fresh` set when there are no items or when the last one is a table: the
    // closing block holds no paragraph.
    if (fresh) {
        MarkFiller(cursor, cellStart);
    }
}

void TDocumentBridge::WriteTable(const TRVTableItemInfo& table, const TCustomRVData& owner,
                                 QTextCursor& cursor) {
    QTextTableFormat format;
    ApplyTableLook(table, format);
    if (table.ItemOptions & ioPageBreakBefore) {
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    }
    // Retain needs the item's number, which is found by address. `table` must therefore be the
    // item inside `owner` itself and not a copy.
    int itemNo = -1;
    for (int k = 0; k < owner.ItemCount(); ++k) {
        if (&owner.GetItem(k) == &table) {
            itemNo = k;
            break;
        }
    }
    format.setProperty(bpTableItem, Retain(owner, itemNo));
    format.setProperty(bpParaNo, table.ParaNo);
    // Qt creates no table with zero rows or columns, so an empty one is shown as a single cell;
    // the loops below use the real counts and leave that cell alone.
    int rows = std::max(table.RowCount(), 1);
    int cols = std::max(table.ColCount(), 1);
    QTextTable* qtTable = cursor.insertTable(rows, cols, format);
    // Merging comes before any content is written, because mergeCells gathers the contents of the
    // cells it joins.
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            const TRVTableCellData* cell = table.Cells(r, c);
            if (cell != nullptr && (cell->RowSpan > 1 || cell->ColSpan > 1)) {
                qtTable->mergeCells(r, c, cell->RowSpan, cell->ColSpan);
            }
        }
    }
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            const TRVTableCellData* cell = table.Cells(r, c);
            // A position without a cell of its own has nothing to write.
            if (cell == nullptr) {
                continue;
            }
            QTextTableCell qtCell = qtTable->cellAt(r, c);
            QTextTableCellFormat cellFormat = qtCell.format().toTableCellFormat();
            ApplyCellLook(*cell, std::max(1, table.CellBorderWidth), cellFormat);
            // Keeps the cell's properties without its content, which from here on lives in the Qt
            // document. The handle is an index into retainedCells_, separate from item handles.
            auto properties = std::make_unique<TRVTableCellData>(scratchTable_.get());
            properties->AssignProperties(*cell);
            retainedCells_.push_back(std::move(properties));
            cellFormat.setProperty(bpCellProperties, static_cast<int>(retainedCells_.size()) - 1);
            if (cell->EndCheckpoint() != nullptr) {
                cellFormat.setProperty(bpEndCheckpoint, RetainCheckpoint(*cell->EndCheckpoint()));
            }
            // Set before the content: WriteContent merges a list marker's look into the format of
            // the first block, and setting the cell format afterwards would overwrite it.
            qtCell.setFormat(cellFormat);
            QTextCursor cellCursor = qtCell.firstCursorPosition();
            WriteContent(*cell, cellCursor, nullptr);
        }
    }
    // One past the table's last position is the block Qt keeps after it, where WriteContent goes
    // on.
    cursor.setPosition(qtTable->lastPosition() + 1);
}

}  // namespace kestrio::editor
