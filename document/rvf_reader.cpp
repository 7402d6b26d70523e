// The RVF reader. The whole remaining stream is one buffer; records are parsed in place,
// each header deciding how many data lines follow and in which line form.

#include "document/rvf_reader.h"

#include <istream>
#include <iterator>

#include "document/document_error.h"
#include "document/item_type_registry.h"
#include "document/rv_style.h"
#include "document/unicode_text.h"

namespace kestrio::doc {

namespace {

using TField = TRVFHeaderParser::TField;

// A text style or paragraph style named in a header: the first exact match, else 0.
template <class TCollection>
int32_t FindStyleByName(const TCollection& styles, std::string_view name) {
    // Matches are case-sensitive and the lowest index wins among duplicate names. Because a miss
    // gives 0, the caller cannot tell an unknown name from style 0, and no warning is raised here.
    for (int i = 0; i < styles.Count(); ++i) {
        if (styles[i].StyleName == name) {
            return i;
        }
    }
    return 0;
}

}  // namespace

// Both the options and the position are captured here: options_ is a copy taken once, so changing
// the document's RVFOptions during a read has no effect on that read. warnings_ is a reference, so
// bits raised here add to those of the caller, which is how a nested cell reports into the
// enclosing read.
TRVFReader::TRVFReader(TCustomRVData& data, std::string_view buffer, bool inserting, int index,
                       uint32_t& warnings, const TRVFStyleMapping* inherited, bool nested)
    : data_(data),
      buffer_(buffer),
      inserting_(inserting),
      dropProtected_(inserting),
      nested_(nested),
      index_(index),
      firstIndex_(index),
      warnings_(warnings),
      options_(data.Settings().RVFOptions) {
    // An inherited mapping takes precedence, since the cells of an inserted table carry the same
    // stored numbers as the text around them. An insert without one starts with an empty mapping
    // that ReadStyles fills. A plain load has none, and its stored numbers are used directly.
    if (inherited != nullptr) {
        mapping_ = inherited;
    } else if (inserting) {
        ownMapping_ = std::make_unique<TRVFStyleMapping>();
        mapping_ = ownMapping_.get();
    } else {
        mapping_ = nullptr;
    }
}

// Looks ahead without moving position_, so Read can still parse a record from the same place when
// the answer is false. At the end of the buffer the loop does not run and the answer is true.
bool TRVFReader::OnlyLineEndsLeft() const {
    for (size_t i = position_; i < buffer_.size(); ++i) {
        if (buffer_[i] != '\r' && buffer_[i] != '\n') {
            return false;
        }
    }
    return true;
}

// Returns a view into the buffer without the line end, and notes which line end was consumed
// because ReadBinaryBlock depends on it. CR, LF and CR LF each end one line, so "A\r\n\r\n" gives
// "A" and then an empty line. At the end of the buffer it returns an empty line too, so callers
// that need a real line check AtEnd first.
std::string_view TRVFReader::ReadTextLine() {
    size_t start = position_;
    size_t end = start;
    while (end < buffer_.size() && buffer_[end] != '\r' && buffer_[end] != '\n') {
        ++end;
    }
    std::string_view line = buffer_.substr(start, end - start);
    bool cr = false, lf = false;
    if (end < buffer_.size() && buffer_[end] == '\r') {
        cr = true;
        ++end;
    }
    if (end < buffer_.size() && buffer_[end] == '\n') {
        lf = true;
        ++end;
    }
    lastLineEnd_ = cr && lf ? TLineEnd::CRLF
                   : cr     ? TLineEnd::CR
                   : lf     ? TLineEnd::LF
                            : TLineEnd::None;
    position_ = end;
    return line;
}

// A Unicode line ends with the code unit U+2029, stored low byte first as 29 20, and not with CR
// or LF. The scan moves two bytes at a time from the line's start, so a 29 20 pair that straddles
// two code units is not taken for the terminator. Without a terminator it fails and leaves
// position_ where it was.
bool TRVFReader::ReadUnicodeLine(std::string_view& line) {
    size_t start = position_;
    for (size_t i = start; i + 1 < buffer_.size(); i += 2) {
        if (buffer_[i] == '\x29' && buffer_[i + 1] == '\x20') {
            line = buffer_.substr(start, i - start);
            position_ = i + 2;
            lastLineEnd_ = TLineEnd::None;
            return true;
        }
    }
    return false;
}

// A binary block is a 4-byte length followed by that many raw bytes. It must follow a line ended
// by CR LF: after a lone CR or LF the start of the length could not be told from the rest of a
// line end.
bool TRVFReader::ReadBinaryBlock(std::string_view& block) {
    if (lastLineEnd_ != TLineEnd::CRLF) {
        return false;
    }
    if (buffer_.size() - position_ < 4) {
        return false;
    }
    // Read as unsigned, a negative length becomes a huge one and fails the size test below. That
    // test subtracts from the bytes left instead of adding to position_, so it cannot overflow.
    // With a length of 58, position_ advances by 62 in total.
    uint32_t length = static_cast<uint32_t>(ReadInt32At(buffer_, position_));
    position_ += 4;
    if (length > buffer_.size() - position_) {
        return false;
    }
    block = buffer_.substr(position_, length);
    position_ += length;
    // No text line end precedes whatever comes next, so a second block directly after this one
    // would be refused.
    lastLineEnd_ = TLineEnd::None;
    return true;
}

// With save type 2 the last line of the record is a binary block and the lines before it are text;
// other save types use text throughout. The AtEnd test separates a missing line, which is an
// error, from an empty one, which is valid.
bool TRVFReader::ReadDataLine(int lineNo, int lineCount, int saveType, std::string_view& line) {
    if (saveType == 2 && lineNo == lineCount - 1) {
        return ReadBinaryBlock(line);
    }
    if (AtEnd()) {
        return false;
    }
    line = ReadTextLine();
    return true;
}

// Skipping has to go through ReadDataLine: a binary block may contain CR or LF bytes, and counting
// line ends would leave position_ in the middle of it, where the next header is expected.
bool TRVFReader::SkipLines(int lineCount, int saveType) {
    std::string_view line;
    for (int i = 0; i < lineCount; ++i) {
        if (!ReadDataLine(i, lineCount, saveType, line)) {
            return false;
        }
    }
    return true;
}

// Reads records until the buffer is used up. An exception derived from std::exception, such as the
// one ReadLayout raises, is turned into false here. Finish runs only after the last record
// succeeded, so a failed read leaves a waiting checkpoint unattached and the first paragraph
// unadjusted.
bool TRVFReader::Read(TColor* backgroundColor, TRVLayoutInfo* layout, TRVBackground* background) {
    try {
        while (!AtEnd()) {
            // Extra line ends after the last record are accepted. Testing the current byte first
            // avoids scanning the rest of the buffer before each record.
            if ((buffer_[position_] == '\r' || buffer_[position_] == '\n') && OnlyLineEndsLeft()) {
                break;
            }
            if (!ReadRecord(backgroundColor, layout, background)) {
                return false;
            }
        }
        Finish();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Header fields come in a fixed order: style or kind, line count, paragraph, item options if the
// version has them, save type, tag, and then a tail that depends on the kind. With options, "0 2 1
// 0 0 0" is text style 0, two lines, paragraph 1, options 0, save type 0 and tag 0.
bool TRVFReader::ReadRecord(TColor* backgroundColor, TRVLayoutInfo* layout,
                            TRVBackground* background) {
    std::string_view line = ReadTextLine();
    TRVFHeaderParser header(line);
    const TRVStyle* style = data_.GetRVStyle();

    int32_t styleNo = 0;
    if (header.Peek() == '"') {
        std::string name;
        if (header.ReadQuoted(name) != TField::Ok) {
            return false;
        }
        // Without a style sheet there is nothing to look the name up in, so it counts as style 0.
        styleNo = style != nullptr ? FindStyleByName(style->TextStyles, name) : 0;
    } else if (header.ReadNumber(styleNo) != TField::Ok) {
        return false;
    }
    if (styleNo == kindVersion) {
        int32_t version = 0, subversion = 0;
        if (!header.ReadOptional(version) || !header.ReadOptional(subversion)) {
            return false;
        }
        // The item options field exists from version 1.2 on: "-8 1 2" and a version 2.0 turn it
        // on, 1.1 does not. A stream without a version record keeps the initial false.
        optionsInHeader_ = version > 1 || (version == 1 && subversion > 1);
        return true;
    }

    int32_t lineCount = 0, paraNo = 0, itemOptions = 0, saveType = 0;
    if (header.ReadNumber(lineCount) != TField::Ok || lineCount < 0) {
        return false;
    }
    if (header.Peek() == '"') {
        std::string name;
        if (header.ReadQuoted(name) != TField::Ok) {
            return false;
        }
        paraNo = style != nullptr ? FindStyleByName(style->ParaStyles, name) : 0;
    } else if (header.ReadNumber(paraNo) != TField::Ok) {
        return false;
    }
    // A wrong decision here would shift the following fields: in "0 2 1 0 0" the 0 after the
    // paragraph is the save type, and reading it as options would leave the tag missing.
    if (optionsInHeader_ && header.ReadNumber(itemOptions) != TField::Ok) {
        return false;
    }
    if (header.ReadNumber(saveType) != TField::Ok) {
        return false;
    }
    std::string_view tagToken;
    if (header.ReadToken(tagToken) != TField::Ok) {
        return false;
    }
    TRVTag tag = ParseTag(tagToken, data_.TagsArePChars());

    // These kinds change the document or the reader's state and create no item, so they branch off
    // before an item is made. They still have to consume their own data lines.
    switch (styleNo) {
        case kindBackground:
            return ReadBackground(header, lineCount, saveType, backgroundColor, background);
        case kindDocProperty:
            return ReadDocProperty(header, lineCount, saveType, layout);
        case kindCheckpoint:
            return ReadCheckpoint(header, lineCount, tag);
        default:
            break;
    }

    // An unknown kind is not an error. Its lines are consumed so that the next record starts at
    // its header.
    std::unique_ptr<TCustomRVItemInfo> item = CreateItemForStyleNo(styleNo, &data_);
    if (!item) {
        return SkipLines(lineCount, saveType);
    }
    item->ParaNo = paraNo;
    // Only the low four bits are taken from the stream; higher bits in the field are ignored.
    item->ItemOptions = static_cast<uint8_t>(itemOptions & 0xF);
    item->Tag = tag;
    if (!item->IsText()) {
        // Only text items carry the Unicode bit.
        item->ItemOptions &= static_cast<uint8_t>(~ioUnicode);
    }
    // This must come before the item is inserted, because InsertReadItem indexes the text styles
    // with the item's number without checking the range again.
    if (!MapStyles(*item)) {
        return false;
    }
    TRVFReadContext ctx{data_, options_, warnings_, inserting_, saveType, lineCount, tag, mapping_};
    if (!item->IsText() && !item->ReadRVFHeaderTail(header, ctx)) {
        return false;
    }
    // A record without data lines still yields an item with empty text. An item that is not text
    // is inserted with just what its header gave.
    if (lineCount == 0) {
        InsertReadItem(std::string(), std::move(item));
        return true;
    }
    // One text record can hold several lines, and each line becomes its own item with the same
    // style, paragraph, options and tag. If a later line is missing, the items already inserted
    // from this record stay.
    if (item->IsText()) {
        bool unicode = (item->ItemOptions & ioUnicode) != 0;
        for (int i = 0; i < lineCount; ++i) {
            std::string_view text;
            if (unicode) {
                if (!ReadUnicodeLine(text)) {
                    return false;
                }
            } else {
                if (AtEnd()) {
                    return false;
                }
                text = ReadTextLine();
            }
            // InsertReadItem takes ownership and may change the options during a text conversion,
            // so each line gets a fresh copy and the parsed item stays as it was for the next one.
            InsertReadItem(std::string(text), item->CreateCopy(&data_));
        }
        return true;
    }
    // An item that answers false here is left out of the document; its lines are consumed and the
    // read goes on.
    if (!item->GetBoolValue(2)) {
        return SkipLines(lineCount, saveType);
    }
    // ReadRVFLine fills this in from the data lines, and it becomes the item's text. The item is
    // inserted after its last line was accepted, so a half-read item does not reach the document.
    std::string name;
    for (int i = 0; i < lineCount; ++i) {
        std::string_view data;
        if (!ReadDataLine(i, lineCount, saveType, data)) {
            return false;
        }
        if (!item->ReadRVFLine(data, i, ctx, name)) {
            return false;
        }
    }
    InsertReadItem(std::move(name), std::move(item));
    return true;
}

bool TRVFReader::ReadBackground(TRVFHeaderParser& header, int lineCount, int saveType,
                                TColor* backgroundColor, TRVBackground* background) {
    int32_t backgroundStyle = bsNoBitmap, color = clNone;
    if (!header.ReadOptional(backgroundStyle) || !header.ReadOptional(color)) {
        return false;
    }
    // The background belongs to the whole document, so neither an insert nor a table cell may
    // replace it.
    bool load = (options_ & rvfoLoadBack) != 0 && !nested_ && !inserting_;
    if (load) {
        if (backgroundColor != nullptr) {
            *backgroundColor = color;
        }
        if (background != nullptr) {
            // The old bitmap is cleared before the data is looked at, so a record without picture
            // data leaves a background without a bitmap.
            background->Style = backgroundStyle;
            background->Bitmap.reset();
        }
    }
    std::string className;
    for (int i = 0; i < lineCount; ++i) {
        std::string_view line;
        if (!ReadDataLine(i, lineCount, saveType, line)) {
            return false;
        }
        if (i == 0) {
            className.assign(line);
            continue;
        }
        if (i != 1) {
            continue;
        }
        std::string bytes;
        if (saveType == 2 && lineCount == 2) {
            bytes.assign(line);
        } else {
            auto decoded = DecodeHex(line);
            if (!decoded) {
                return false;
            }
            bytes = std::move(*decoded);
        }
        if (load && background != nullptr && !bytes.empty()) {
            const TRVStyle* style = data_.GetRVStyle();
            TGraphicLoadResult loaded =
                CreateGraphic(className, bytes, style ? &style->InvalidPicture() : nullptr);
            // An unknown class leaves the bitmap empty, while an invalid picture is still stored
            // along with its warning. Neither fails the read.
            if (loaded.Status == TGraphicLoadStatus::UnknownClass) {
                warnings_ |= warnUnknownPictureClass;
            } else {
                if (loaded.Status == TGraphicLoadStatus::Invalid) {
                    warnings_ |= warnInvalidPicture;
                }
                background->Bitmap = std::shared_ptr<TGraphic>(std::move(loaded.Graphic));
            }
        }
    }
    return true;
}

bool TRVFReader::ReadDocProperty(TRVFHeaderParser& header, int lineCount, int saveType,
                                 TRVLayoutInfo* layout) {
    int32_t docPropType = 0;
    if (!header.ReadOptional(docPropType)) {
        return false;
    }
    if (lineCount < 2) {
        return SkipLines(lineCount, saveType);
    }
    std::string bytes;
    for (int i = 0; i < lineCount; ++i) {
        std::string_view line;
        if (!ReadDataLine(i, lineCount, saveType, line)) {
            return false;
        }
        if (i != 1) {
            continue;
        }
        if (saveType == 2 && lineCount == 2) {
            bytes.assign(line);
        } else {
            auto decoded = DecodeHex(line);
            if (!decoded) {
                return false;
            }
            bytes = std::move(*decoded);
        }
    }
    // Types 1, 2 and 4 hold text, paragraph and list styles, and 3 holds the layout. Other types
    // have been consumed by now and are ignored.
    switch (docPropType) {
        case 1:
        case 2:
        case 4:
            return ReadStyles(docPropType, bytes);
        case 3:
            return ReadLayout(bytes, layout);
        default:
            return true;
    }
}

// A load replaces the style sheet's collection with the stored one. An insert merges into the
// existing sheet and records where each stored number went, for MapStyles and InsertReadItem to
// use on later items. An empty stored collection changes nothing.
bool TRVFReader::ReadStyles(int docPropType, std::string_view stream) {
    TRVStyle* style = data_.GetRVStyle();
    if (style == nullptr || nested_) {
        return true;
    }
    const TRVDocumentSettings& settings = data_.Settings();
    // List styles have no mode of their own and follow the one for paragraph styles.
    TRVFReaderStyleMode mode =
        docPropType == 1 ? settings.RVFTextStylesReadMode : settings.RVFParaStylesReadMode;
    if (mode == rvf_sIgnore) {
        return true;
    }
    TStyleStreamContext streamContext;
    streamContext.InDocument = true;
    if (settings.OnRVFImageListNeeded) {
        streamContext.ImageListNeeded = [&settings](int tag) {
            return settings.OnRVFImageListNeeded(tag);
        };
    }
    // mapping_ is read-only, so the merge writes through the owned object, which mapping_ also
    // points to during an insert. A null here means a load.
    auto* mapping = inserting_ ? ownMapping_.get() : nullptr;
    try {
        if (docPropType == 1) {
            // Only the first collection of a kind counts during an insert. A second merge would
            // replace the mapping that earlier items were numbered with.
            if (mapping != nullptr && mapping->TextMerged) {
                return true;
            }
            TFontInfos stored;
            stored.LoadFromStream(stream, streamContext);
            if (stored.Count() == 0) {
                return true;
            }
            if (mapping == nullptr) {
                style->TextStyles.Assign(stored);
            } else {
                // The result is indexed by stored number. If stored style 2 is new to a sheet of
                // two styles, it is added as number 2; if an equal style is already there, entry 2
                // holds that style's number.
                mapping->Text = MergeTextStyles(style->TextStyles, stored, mode);
                mapping->TextMerged = true;
            }
        } else if (docPropType == 2) {
            if (mapping != nullptr && mapping->ParaMerged) {
                return true;
            }
            TParaInfos stored;
            stored.LoadFromStream(stream, streamContext);
            if (stored.Count() == 0) {
                return true;
            }
            if (mapping == nullptr) {
                style->ParaStyles.Assign(stored);
            } else {
                mapping->Para = MergeParaStyles(style->ParaStyles, stored, mode);
                mapping->ParaMerged = true;
            }
        } else {
            if (mapping != nullptr && mapping->ListMerged) {
                return true;
            }
            TRVListInfos stored;
            stored.LoadFromStream(stream, streamContext);
            if (stored.Count() == 0) {
                return true;
            }
            if (mapping == nullptr) {
                style->ListStyles.Assign(stored);
            } else {
                mapping->List = MergeListStyles(style->ListStyles, stored, mode);
                mapping->ListMerged = true;
            }
        }
    } catch (const EDocumentError&) {
        return false;
    }
    return true;
}

// The block has 4 bytes that are not examined, a 4-byte size and then the fields. When the layout
// is not wanted it returns before these checks, so a damaged block then does no harm to the read.
bool TRVFReader::ReadLayout(std::string_view block, TRVLayoutInfo* layout) {
    if (inserting_ || nested_ || layout == nullptr || (options_ & rvfoLoadLayout) == 0) {
        return true;
    }
    if (block.size() < 8) {
        return false;
    }
    int32_t size = ReadInt32At(block, 4);
    // 25 bytes is the smallest layout: six 4-byte numbers and one byte. A stored size of 24 raises
    // an error that Read turns into false; the next test checks that the bytes are really there.
    if (size < 25) {
        RaiseDocumentError(kErrInvalidRVFFormat);
    }
    std::string_view data = block.substr(8);
    if (data.size() < 25) {
        return false;
    }
    TRVLayoutInfo read;
    read.LeftMargin = ReadInt32At(data, 0);
    read.RightMargin = ReadInt32At(data, 4);
    read.TopMargin = ReadInt32At(data, 8);
    read.BottomMargin = ReadInt32At(data, 12);
    read.MinTextWidth = ReadInt32At(data, 16);
    read.MaxTextWidth = ReadInt32At(data, 20);
    read.BiDiMode = static_cast<uint8_t>(data[24]);
    // The last four numbers are optional and are read only if all 16 of their bytes follow, which
    // takes at least 41 bytes. Otherwise they keep their defaults.
    if (data.size() - 25 >= 16) {
        read.FirstParaPartial = ReadInt32At(data, 25);
        read.LastParaPartial = ReadInt32At(data, 29);
        read.FirstListNo = ReadInt32At(data, 33);
        read.FirstListLevel = ReadInt32At(data, 37);
    }
    // The caller's structure is assigned in one step after parsing, so a failure above leaves it
    // unchanged.
    read.Loaded = true;
    *layout = read;
    return true;
}

// A checkpoint comes before the item it belongs to, so it is parked in pendingCheckpoint_ until
// InsertReadItem or Finish takes it. Its lines are read as text whatever the save type, and a
// record without lines creates none.
bool TRVFReader::ReadCheckpoint(TRVFHeaderParser& header, int lineCount, const TRVTag& tag) {
    int32_t raiseEvent = 0;
    if (!header.ReadOptional(raiseEvent)) {
        return false;
    }
    for (int i = 0; i < lineCount; ++i) {
        if (AtEnd()) {
            return false;
        }
        std::string_view line = ReadTextLine();
        // While one checkpoint is waiting, another is consumed but dropped, so the first of
        // several in a row is kept.
        if (i == 0 && !pendingCheckpoint_) {
            TRVCPInfo checkpoint;
            checkpoint.Name.assign(line);
            checkpoint.Tag = tag;
            checkpoint.RaiseEvent = raiseEvent != 0;
            pendingCheckpoint_ = std::move(checkpoint);
        }
    }
    return true;
}

// Stored numbers are translated through the merged mapping, if there is one, and then checked
// against the style sheet. Without a style sheet there is nothing to check against and the numbers
// stay as read.
bool TRVFReader::MapStyles(TCustomRVItemInfo& item) {
    const TRVStyle* style = data_.GetRVStyle();
    if (style == nullptr) {
        return true;
    }
    const bool toZero = (options_ & rvfoConvUnknownStylesToZero) != 0;
    auto check = [&](int32_t& number, const TStyleMapping* mapping, int count) {
        if (mapping != nullptr) {
            // Callers pass numbers of 0 or more, so only the upper bound needs a test. A number
            // beyond the mapping becomes -1, which the range check below then treats as unknown.
            number = number < static_cast<int32_t>(mapping->size()) ? (*mapping)[number] : -1;
        }
        // With one text style in the sheet, number 5 sets the warning and then either fails the
        // read or becomes 0, depending on the option. The warning is set in both cases.
        if (number < 0 || number >= count) {
            warnings_ |= warnStyleReplaced;
            if (!toZero) {
                return false;
            }
            number = 0;
        }
        return true;
    };
    // Negative style numbers denote kinds of items, not text styles, so they are not looked up.
    if (item.StyleNo >= 0) {
        const TStyleMapping* mapping =
            mapping_ != nullptr && mapping_->TextMerged ? &mapping_->Text : nullptr;
        if (!check(item.StyleNo, mapping, style->TextStyles.Count())) {
            return false;
        }
    }
    // A negative paragraph number is left for ApplyStoredParagraph to deal with.
    if (item.ParaNo >= 0) {
        const TStyleMapping* mapping =
            mapping_ != nullptr && mapping_->ParaMerged ? &mapping_->Para : nullptr;
        if (!check(item.ParaNo, mapping, style->ParaStyles.Count())) {
            return false;
        }
    }
    return true;
}

// Takes ownership of the item. The protection test comes first so that a dropped item neither uses
// up the waiting checkpoint nor advances index_.
void TRVFReader::InsertReadItem(std::string text, std::unique_ptr<TCustomRVItemInfo> item) {
    const TRVStyle* style = data_.GetRVStyle();
    if (dropProtected_ && item->IsText() && style != nullptr &&
        (style->TextStyles[item->StyleNo].Protection & rvprRVFInsertProtect) != 0) {
        return;
    }
    data_.ApplyStoredParagraph(index_, *item);
    if (pendingCheckpoint_) {
        item->Checkpoint = std::make_unique<TRVCPInfo>(std::move(*pendingCheckpoint_));
        pendingCheckpoint_.reset();
    }
    // The bytes must match what the style expects, so text is converted when the item and its
    // style disagree. The Unicode bit is switched together with the text; otherwise later code
    // would read the bytes in the wrong form.
    if (item->IsText() && style != nullptr) {
        bool styleUnicode = style->TextStyles[item->StyleNo].Unicode;
        bool itemUnicode = (item->ItemOptions & ioUnicode) != 0;
        unsigned codePage = data_.GetStyleCodePage(item->StyleNo);
        if (itemUnicode && !styleUnicode) {
            text = UnicodeRawToAnsi(codePage, text);
            item->ItemOptions &= static_cast<uint8_t>(~ioUnicode);
            warnings_ |= warnConvertedFromUnicode;
        } else if (!itemUnicode && styleUnicode) {
            text = AnsiToUnicodeRaw(codePage, text);
            item->ItemOptions |= ioUnicode;
            warnings_ |= warnConvertedToUnicode;
        }
    }
    // Markers refer to a list style by number, which MapStyles does not cover. A number without a
    // mapping becomes 0 with a warning, whatever the option for unknown styles says.
    if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(item.get())) {
        if (mapping_ != nullptr && mapping_->ListMerged && marker->ListNo >= 0) {
            const TStyleMapping& list = mapping_->List;
            int32_t mapped =
                marker->ListNo < static_cast<int32_t>(list.size()) ? list[marker->ListNo] : -1;
            if (mapped < 0) {
                warnings_ |= warnStyleReplaced;
                mapped = 0;
            }
            marker->ListNo = mapped;
        }
    }
    data_.InsertItemRaw(index_, std::move(text), std::move(item));
    // Moving on by one keeps items in stream order: two items inserted at 1 land at 1 and 2, and
    // index_ ends at 3.
    ++index_;
}

// After a load, the items of the first paragraph take the paragraph style of its first item. If A
// has paragraph 2 and B is a line break with paragraph 1, B becomes 2; the loop stops at the next
// paragraph start.
void TRVFReader::Finish() {
    if (!inserting_ && index_ > firstIndex_) {
        int32_t paraNo = data_.GetItem(firstIndex_).ParaNo;
        for (int i = firstIndex_ + 1; i < index_ && !data_.IsParaStart(i); ++i) {
            data_.GetItem(i).ParaNo = paraNo;
        }
    }
    if (pendingCheckpoint_) {
        // A checkpoint with no item after it becomes the end checkpoint, but only if the read
        // stopped at the document's end and none is set yet. In the middle of a document it is
        // dropped.
        if (index_ == data_.ItemCount() && data_.EndCheckpoint() == nullptr) {
            data_.SetEndCheckpoint(std::move(*pendingCheckpoint_));
        }
        pendingCheckpoint_.reset();
    }
}

// Items are appended to the cell as a load, so Finish adjusts its first paragraph, while the outer
// mapping, warnings and protection rule still apply.
bool ReadNestedRVF(TCustomRVData& cell, std::string_view rvf, TRVFReadContext& outer) {
    cell.StateFlags |= rvstLoadingAsPartOfItem;
    TRVFReader reader(cell, rvf, false, cell.ItemCount(), outer.Warnings, outer.Mapping, true);
    reader.SetDropInsertProtected(outer.Inserting);
    bool read = reader.Read(nullptr, nullptr, nullptr);
    // Reached after a failed read as well, because Read reports such failures by returning false,
    // so the flag does not stay set.
    cell.StateFlags &= ~rvstLoadingAsPartOfItem;
    return read;
}

// ---- TCustomRVData entry points --------------------------------------------------------

bool TCustomRVData::ReadRVF(std::string_view stream, TColor* backgroundColor, TRVLayoutInfo* layout,
                            TRVBackground* background) {
    // The old content is gone before parsing begins, so a failed load leaves the items read so far
    // and not the previous document.
    Clear();
    RVFWarnings = 0;
    TRVFReader reader(*this, stream, false, 0, RVFWarnings, nullptr, false);
    return reader.Read(backgroundColor, layout, background);
}

bool TCustomRVData::ReadRVF(std::istream& stream, TColor* backgroundColor, TRVLayoutInfo* layout,
                            TRVBackground* background) {
    // Reads from the stream's current position to its end. The reader works with views into this
    // string, which therefore has to stay alive until the call returns.
    std::string buffer((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return ReadRVF(std::string_view(buffer), backgroundColor, layout, background);
}

bool TCustomRVData::InsertRVF(std::string_view stream, int& index) {
    RVFWarnings = 0;
    // An index equal to ItemCount appends. A rejected index is left unchanged, though the warnings
    // have been reset already.
    if (index < 0 || index > ItemCount()) {
        return false;
    }
    TRVFReader reader(*this, stream, true, index, RVFWarnings, nullptr, false);
    bool read = reader.Read(nullptr, nullptr, nullptr);
    // Set after a failure as well, so the caller can tell that the items from the old index up to
    // the new one were inserted.
    index = reader.Index();
    return read;
}

}  // namespace kestrio::doc
