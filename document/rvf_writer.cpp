// The RVF writer. Records are appended to a byte string; the style collections and table
// bodies are built by the buffered property-stream writer and then framed as one data line.

#include "document/rvf_writer.h"

#include <ostream>

#include "document/document_error.h"
#include "document/rv_style.h"
#include "document/unicode_text.h"

namespace kestrio::doc {

namespace {

// The largest offset a text item has: after its last character.
int LastOffset(const TCustomRVData& data, int itemNo) {
    // Offsets count from 1, so a text of four characters gives 5.
    return data.GetItemLastOffset(itemNo);
}

}  // namespace

// This line opens every stream, including those of table cells and selections, as they all pass
// through WriteWhole or WriteSelection.
void TRVFWriter::WriteVersion() {
    AppendTextLine(out_, "-8 1 2");
}

// A name is written only for a real style. The value -1, which continues a paragraph, has no entry
// in the collection and stays a number even when names are in use. Other values must be valid
// indexes into ParaStyles.
void TRVFWriter::AddParaField(TRVFHeaderBuilder& header, int32_t paraNo) const {
    const TRVStyle* style = data_.GetRVStyle();
    if ((ctx_.RVFOptions & rvfoUseStyleNames) != 0 && style != nullptr && paraNo >= 0) {
        header.AddText(QuoteStyleName(style->ParaStyles[paraNo].StyleName));
    } else {
        header.Add(paraNo);
    }
}

// Follows the same rule as AddParaField, with the text styles: a negative number is never used as
// an index.
void TRVFWriter::AddStyleField(TRVFHeaderBuilder& header, int32_t styleNo) const {
    const TRVStyle* style = data_.GetRVStyle();
    if ((ctx_.RVFOptions & rvfoUseStyleNames) != 0 && style != nullptr && styleNo >= 0) {
        header.AddText(QuoteStyleName(style->TextStyles[styleNo].StyleName));
    } else {
        header.Add(styleNo);
    }
}

// The second header field is the number of lines that follow the header. It is 0 without a picture
// and 2 with one, for the class name and the data, so it must change with the lines written here.
void TRVFWriter::WriteBackground(const TRVBackground& background, TColor color) {
    TRVFHeaderBuilder header;
    if (!background.HasPicture()) {
        header.Add(kindBackground).Add(0).Add(-1).Add(0).Add(0).Add(0);
        header.Add(background.Style).Add(color);
        header.WriteTo(out_);
        return;
    }
    // The fifth field tells how the data line is stored, 2 for binary and 0 for text, and must
    // agree with the mode passed to AppendDataLine.
    header.Add(kindBackground).Add(2).Add(0).Add(0).Add(ctx_.Binary() ? 2 : 0).Add(0);
    header.Add(background.Style).Add(color);
    header.WriteTo(out_);
    AppendTextLine(out_, background.Bitmap->ClassName());
    AppendDataLine(out_, background.Bitmap->Bytes(), ctx_.Binary());
}

// The style sheet must not be null; WriteStyleRecords checks that before calling. The type number
// selects the collection and is also stored as the last header field, so the two cannot drift
// apart.
void TRVFWriter::WriteStyleRecord(int docPropType) {
    const TRVStyle& style = *data_.GetRVStyle();
    TStyleStreamContext streamContext;
    streamContext.InDocument = true;
    std::string stream;
    switch (docPropType) {
        case 1:
            stream = style.TextStyles.SaveToStream(streamContext);
            break;
        case 2:
            stream = style.ParaStyles.SaveToStream(streamContext);
            break;
        // Reached with type 4, the list styles.
        default:
            stream = style.ListStyles.SaveToStream(streamContext);
            break;
    }
    TRVFHeaderBuilder header;
    header.Add(kindDocProperty)
        .Add(2)
        .Add(0)
        .Add(0)
        .Add(ctx_.Binary() ? 2 : 0)
        .Add(0)
        .Add(docPropType);
    header.WriteTo(out_);
    AppendTextLine(out_, style.Name);
    AppendDataLine(out_, stream, ctx_.Binary());
}

// Only top-level data writes the collections, so the streams of table cells do not repeat them.
void TRVFWriter::WriteStyleRecords() {
    if (!data_.IsTopLevel() || data_.GetRVStyle() == nullptr) {
        return;
    }
    if ((ctx_.RVFOptions & rvfoSaveTextStyles) != 0) {
        WriteStyleRecord(1);
    }
    // List styles have no option of their own and are saved along with the paragraph styles.
    if ((ctx_.RVFOptions & rvfoSaveParaStyles) != 0) {
        WriteStyleRecord(2);
        WriteStyleRecord(4);
    }
}

// Builds the block by hand: a zero, the size of what follows, and then the values. The list fields
// of a partial layout are written only if one of the two partial flags is set.
void TRVFWriter::WriteLayout(const TRVLayoutInfo& layout) {
    bool partial = layout.FirstParaPartial != 0 || layout.LastParaPartial != 0;
    std::string block;
    AppendInt32(block, 0);
    // The size leaves out the first two integers. Six 4-byte values and the one-byte BiDiMode make
    // 25, and the four extra values add 16 to give 41. A new field must be added to these numbers
    // too.
    AppendInt32(block, partial ? 41 : 25);
    for (int32_t value : {layout.LeftMargin, layout.RightMargin, layout.TopMargin,
                          layout.BottomMargin, layout.MinTextWidth, layout.MaxTextWidth}) {
        AppendInt32(block, value);
    }
    block += static_cast<char>(layout.BiDiMode);
    if (partial) {
        for (int32_t value : {layout.FirstParaPartial, layout.LastParaPartial, layout.FirstListNo,
                              layout.FirstListLevel}) {
            AppendInt32(block, value);
        }
    }
    TRVFHeaderBuilder header;
    header.Add(kindDocProperty).Add(2).Add(0).Add(0).Add(ctx_.Binary() ? 2 : 0).Add(0).Add(3);
    header.WriteTo(out_);
    AppendTextLine(out_, "");
    AppendDataLine(out_, block, ctx_.Binary());
}

// A checkpoint is a record of its own, placed before the record of the item it belongs to. The end
// checkpoint has no item and comes after the last one.
void TRVFWriter::WriteCheckpoint(const TRVCPInfo& checkpoint) {
    TRVFHeaderBuilder header;
    header.Add(kindCheckpoint).Add(1).Add(0).Add(0).Add(0).AddText(FormatTag(checkpoint.Tag));
    header.Add(checkpoint.RaiseEvent ? 1 : 0);
    header.WriteTo(out_);
    AppendTextLine(out_, checkpoint.Name);
}

void TRVFWriter::WriteTextLine(const TCustomRVItemInfo& item, std::string_view raw) {
    if ((item.ItemOptions & ioUnicode) != 0) {
        // Unicode text takes two bytes per unit, so an odd length means damaged text. The error
        // ends the save, and WriteRVF returns false.
        if (raw.size() % 2 != 0) {
            RaiseDocumentError(kErrUnicodeOperation);
        }
        AppendUnicodeLine(out_, raw);
    } else {
        AppendTextLine(out_, raw);
    }
}

// Writes one header for `count` consecutive items. Checkpoint, style, paragraph, options and tag
// are taken from the first item alone, so the caller may group only items that agree in all of
// these.
void TRVFWriter::WriteTextGroup(int first, int count) {
    const TCustomRVItemInfo& item = data_.GetItem(first);
    if (item.Checkpoint) {
        WriteCheckpoint(*item.Checkpoint);
    }
    uint8_t options = item.ItemOptions & 0xF;
    TRVFHeaderBuilder header;
    AddStyleField(header, item.StyleNo);
    header.Add(count);
    AddParaField(header, (options & ioSameAsPrev) != 0 ? -1 : item.ParaNo);
    header.Add(options).Add(0).AddText(FormatTag(item.Tag));
    header.WriteTo(out_);
    for (int i = first; i < first + count; ++i) {
        WriteTextLine(data_.GetItem(i), data_.GetItemTextRaw(i));
    }
}

// Writes part of a text item, or a whole one that has to continue a paragraph. When it continues
// one, the checkpoint is left out, since it stands before the item's beginning.
void TRVFWriter::WriteCutText(int itemNo, std::string_view raw, bool continuesParagraph) {
    const TCustomRVItemInfo& item = data_.GetItem(itemNo);
    if (item.Checkpoint && !continuesParagraph) {
        WriteCheckpoint(*item.Checkpoint);
    }
    uint8_t options = item.ItemOptions & 0xF;
    if (continuesParagraph) {
        // A continuation cannot start a page or a line. Setting ioSameAsPrev also makes the
        // paragraph field below -1, so an item of paragraph style 2 is written with -1 instead of
        // 2.
        options =
            static_cast<uint8_t>((options | ioSameAsPrev) & ~(ioPageBreakBefore | ioLineBreak));
    }
    TRVFHeaderBuilder header;
    AddStyleField(header, item.StyleNo);
    header.Add(1);
    AddParaField(header, (options & ioSameAsPrev) != 0 ? -1 : item.ParaNo);
    header.Add(options).Add(0).AddText(FormatTag(item.Tag));
    header.WriteTo(out_);
    WriteTextLine(item, raw);
}

// Offsets matter only for text at the two ends; items between them are written whole. With
// forceFirst the first item is written as a continuation of the paragraph already begun in the
// output.
void TRVFWriter::WriteItems(int first, int firstOffset, int last, int lastOffset, bool forceFirst) {
    // Marker records store the computed counter, so it must be current before the first record is
    // written.
    data_.UpdateListMarkerCounters();
    int groupStart = -1;
    int groupCount = 0;
    // Has to run before anything else is written, or the pending texts would end up after items
    // that follow them.
    auto flush = [&] {
        if (groupCount > 0) {
            WriteTextGroup(groupStart, groupCount);
        }
        groupStart = -1;
        groupCount = 0;
    };
    for (int i = first; i <= last; ++i) {
        const TCustomRVItemInfo& item = data_.GetItem(i);
        const bool force = forceFirst && i == first;
        if (item.IsText()) {
            int from = i == first ? firstOffset : 1;
            int to = i == last ? lastOffset : LastOffset(data_, i);
            bool cut = from > 1 || to < LastOffset(data_, i);
            if (cut || force) {
                flush();
                // The range excludes its end: from 3 to 5 in "abcdef" copies the 2 characters
                // "cd".
                std::string raw =
                    CopyItemChars(data_.GetItemTextRaw(i), item.ItemOptions, from, to - from);
                WriteCutText(i, raw, force || from > 1);
                continue;
            }
            const TCustomRVItemInfo* opener = groupCount > 0 ? &data_.GetItem(groupStart) : nullptr;
            // Three whole texts in a row that each start a paragraph and share style, paragraph,
            // options and tag become one record with count 3. A text with its own checkpoint must
            // open a new group, because only the opener's checkpoint is written.
            bool joins = opener != nullptr && item.StartsParagraph() && !item.Checkpoint &&
                         item.StyleNo == opener->StyleNo && item.ParaNo == opener->ParaNo &&
                         (item.ItemOptions & 0xF) == (opener->ItemOptions & 0xF) &&
                         item.Tag == opener->Tag;
            if (joins) {
                ++groupCount;
                continue;
            }
            flush();
            groupStart = i;
            groupCount = 1;
            continue;
        }
        flush();
        if (item.Checkpoint) {
            WriteCheckpoint(*item.Checkpoint);
        }
        item.WriteRVFRecord(out_, data_.GetItemTextRaw(i), ctx_, force);
    }
    // The last group has no following item to trigger its output.
    flush();
}

void TRVFWriter::WriteWhole(const TRVLayoutInfo* layout, const TRVBackground* background,
                            TColor backgroundColor) {
    // An empty document gives no output at all, not even the version line.
    if (data_.Empty()) {
        return;
    }
    WriteVersion();
    if ((ctx_.RVFOptions & rvfoSaveBack) != 0 && background != nullptr && data_.IsTopLevel()) {
        WriteBackground(*background, backgroundColor);
    }
    WriteStyleRecords();
    if ((ctx_.RVFOptions & rvfoSaveLayout) != 0 && data_.IsTopLevel() && layout != nullptr) {
        WriteLayout(*layout);
    }
    int last = data_.ItemCount() - 1;
    // The offsets span the first and last item completely, so no text is cut.
    WriteItems(0, data_.GetItem(0).IsText() ? 1 : 0, last, LastOffset(data_, last), false);
    // The end checkpoint belongs to the whole document, so a whole save always keeps it.
    if (data_.EndCheckpoint() != nullptr) {
        WriteCheckpoint(*data_.EndCheckpoint());
    }
}

void TRVFWriter::WriteSelection() {
    const TCustomRVData* holder = &data_;
    // Follows the active nested data down to the innermost one that has a selection, for example a
    // cell within a nested table. The writer created for it finds nothing deeper, so this
    // recursion goes one level only.
    while (holder->ActiveNestedData != nullptr && holder->ActiveNestedData->Selection()) {
        holder = holder->ActiveNestedData;
    }
    if (holder != &data_) {
        TRVFWriter nested(*holder, out_, ctx_.RVFOptions);
        nested.WriteSelection();
        return;
    }
    if (!data_.Selection() || data_.Empty()) {
        return;
    }
    TRVSelection selection = *data_.Selection();
    // A selection made backwards is turned round on a copy: item 5 offset 2 to item 3 offset 1
    // becomes 3/1 to 5/2. After that, checking the start against 0 and the end against the count
    // covers both indexes.
    if (selection.StartItem > selection.EndItem ||
        (selection.StartItem == selection.EndItem && selection.StartOffset > selection.EndOffset)) {
        std::swap(selection.StartItem, selection.EndItem);
        std::swap(selection.StartOffset, selection.EndOffset);
    }
    int count = data_.ItemCount();
    if (selection.StartItem < 0 || selection.EndItem >= count) {
        RaiseDocumentError(kErrItemIndexOutOfBounds);
    }
    // A non-text item is selected only when the range covers it.
    int first = selection.StartItem;
    int firstOffset = selection.StartOffset;
    if (!data_.GetItem(first).IsText() && firstOffset >= 1) {
        ++first;
        // `first` may now be one past the last item, so the index is tested before GetItem.
        firstOffset = first < count && data_.GetItem(first).IsText() ? 1 : 0;
    }
    int last = selection.EndItem;
    int lastOffset = selection.EndOffset;
    if (!data_.GetItem(last).IsText() && lastOffset <= 0) {
        --last;
        lastOffset = last >= 0 ? LastOffset(data_, last) : 0;
    }
    // Also catches a `first` equal to the count and a `last` of -1, so the GetItem calls below get
    // valid indexes.
    if (first > last) {
        return;
    }
    if (data_.GetItem(first).IsText()) {
        firstOffset = std::clamp(firstOffset, 1, LastOffset(data_, first));
    }
    if (data_.GetItem(last).IsText()) {
        lastOffset = std::clamp(lastOffset, 1, LastOffset(data_, last));
        if (first == last) {
            // Keeps the length passed to CopyItemChars from going negative when both ends lie in
            // one item.
            lastOffset = std::max(lastOffset, firstOffset);
        }
    }
    WriteVersion();
    // A copied selection carries the style collections so that pasting can merge them;
    // background and layout stay behind.
    WriteStyleRecords();
    bool forceFirst = false;
    bool startsInside =
        !data_.IsParaStart(first) || (data_.GetItem(first).IsText() && firstOffset > 1);
    if (startsInside) {
        int paraStart = data_.GetFirstParaItem(first);
        // A selection that starts inside a list paragraph takes the marker along. With a marker at
        // 7 and text 8 selected from offset 3, the marker is written first and the text follows as
        // its continuation. The test against `first` keeps the marker from being written twice.
        if (paraStart != first && data_.GetItem(paraStart).StyleNo == kindListMarker) {
            WriteItems(paraStart, 0, paraStart, 1, false);
            forceFirst = true;
        }
    }
    WriteItems(first, firstOffset, last, lastOffset, forceFirst);
    // The end checkpoint stands after the last item, so it is included only if the selection
    // reaches that point.
    if (last == count - 1 && lastOffset == LastOffset(data_, last) &&
        data_.EndCheckpoint() != nullptr) {
        WriteCheckpoint(*data_.EndCheckpoint());
    }
}

// A cell is written like a small document of its own, with a version line, but without background
// or layout. An empty cell adds nothing to `out`.
void WriteNestedRVF(const TCustomRVData& cell, std::string& out, const TRVFWriteContext& outer) {
    TRVFWriter writer(cell, out, outer.RVFOptions & ~rvfoSaveBack);
    writer.WriteWhole(nullptr, nullptr, clNone);
}

// Appends to `stream`, which may hold the first records even when the result is false. A selection
// save with nothing selected writes nothing and still returns true.
bool TCustomRVData::WriteRVF(std::string& stream, bool selectionOnly, const TRVLayoutInfo* layout,
                             const TRVBackground* background, TColor backgroundColor) const {
    try {
        TRVFWriter writer(*this, stream, Settings().RVFOptions);
        if (selectionOnly) {
            writer.WriteSelection();
        } else {
            writer.WriteWhole(layout, background, backgroundColor);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TCustomRVData::WriteRVF(std::ostream& stream, bool selectionOnly, const TRVLayoutInfo* layout,
                             const TRVBackground* background, TColor backgroundColor) const {
    std::string bytes;
    bool written = WriteRVF(bytes, selectionOnly, layout, background, backgroundColor);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // True only if the document was built without an error and the stream took the bytes.
    return written && static_cast<bool>(stream);
}

}  // namespace kestrio::doc
