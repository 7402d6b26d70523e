// TRVStyle and its collections: collection streams, substitute styles, searches, and the
// style sheet's own component stream with its built-in invalid-picture bitmap.
#include "document/rv_style.h"

#include <array>
#include <cstdint>
#include <utility>

namespace kestrio::doc {

namespace {

// A 16 x 16 bitmap, white with a red frame and a red cross: what a picture that cannot be
// read looks like.
std::string BuildInvalidPictureBitmap() {
    // The bytes are built in code and never read from disk, so the placeholder is available
    // wherever a style sheet exists. Each pixel takes 3 bytes, which makes a row 48 bytes. BMP
    // rows must be padded to a multiple of 4, so another side length, such as 15 (45 bytes), would
    // need padding bytes that the loop below does not write.
    constexpr int kSide = 16;
    constexpr int kRowBytes = kSide * 3;  // 48, already a multiple of 4
    constexpr int kPixelBytes = kRowBytes * kSide;
    constexpr int kHeaderBytes = 14 + 40;
    std::string bmp;
    // BMP fields are little-endian, so both helpers emit the low byte first whatever the host's
    // byte order: the file size 54 + 768 = 822 (0x336) becomes 36 03 00 00.
    auto put16 = [&bmp](uint16_t v) {
        bmp.push_back(static_cast<char>(v & 0xFF));
        bmp.push_back(static_cast<char>(v >> 8));
    };
    auto put32 = [&bmp](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    // The 14-byte file header: signature, total size, a reserved zero, and the offset of the
    // pixels. With no palette, they start right after both headers, at 54.
    bmp += "BM";
    put32(kHeaderBytes + kPixelBytes);
    put32(0);
    put32(kHeaderBytes);
    // The 40-byte info header: its own size, width, height, one plane, 24 bits per pixel, no
    // compression, pixel data size, two resolutions in pixels per metre, and two zero palette
    // counts.
    put32(40);
    put32(kSide);
    put32(kSide);
    put16(1);
    put16(24);
    put32(0);
    put32(kPixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // A positive height means that rows are stored bottom-up. The order does not matter here
    // because the figure is symmetric: flipping it swaps the two diagonals and leaves the frame as
    // it is.
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool red = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1 || x == y ||
                             x == kSide - 1 - y;
            bmp.push_back(red ? '\x00' : '\xFF');  // blue
            bmp.push_back(red ? '\x00' : '\xFF');  // green
            bmp.push_back('\xFF');                 // red
        }
    }
    return bmp;
}

// Built once, on the first call, and shared afterwards. The same bytes serve as the initial
// picture and as the reference by which SaveComponent decides whether the picture needs storing.
const std::string& InvalidPictureBitmap() {
    static const std::string bytes = BuildInvalidPictureBitmap();
    return bytes;
}

std::unique_ptr<TGraphic> DefaultInvalidPicture() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromBytes(InvalidPictureBitmap());
    return bitmap;
}

}  // namespace

// ---- collections ----

template <class TStyle>
void TRVStyleCollection<TStyle>::Delete(int index) {
    // Erasing destroys the style and moves the later ones down by one: after Delete(2), the former
    // style 3 answers to index 2. Style numbers kept by a caller are not adjusted here.
    if (!InRange(index)) {
        throw EDocumentError("Style index out of bounds (" + std::to_string(index) + ")");
    }
    items_.erase(items_.begin() + index);
}

template <class TStyle>
void TRVStyleCollection<TStyle>::Assign(const TRVStyleCollection& other) {
    if (this == &other) {
        return;
    }
    // Deep copies are gathered in a separate vector first, so an exception while copying leaves
    // this collection as it was. The final move destroys the old styles, and references to them
    // become invalid.
    std::vector<std::unique_ptr<TStyle>> copies;
    copies.reserve(other.items_.size());
    for (const auto& item : other.items_) {
        copies.push_back(std::make_unique<TStyle>(*item));
    }
    items_ = std::move(copies);
}

template <class TStyle>
void TRVStyleCollection<TStyle>::WriteCollection(TPropertyWriter& writer,
                                                 const TStyleStreamContext& context) const {
    // Each style is a property list with its own end mark, and one more end mark closes the
    // collection. An empty collection is therefore just the begin mark and that last end mark,
    // which ReadCollection accepts.
    writer.WriteCollectionBegin();
    for (const auto& item : items_) {
        writer.WriteListBegin();
        item->WriteProperties(writer, context);
        writer.WriteListEnd();
    }
    writer.WriteListEnd();
}

template <class TStyle>
void TRVStyleCollection<TStyle>::ReadCollection(TPropertyReader& reader,
                                                const TStyleStreamContext& context) {
    reader.ReadCollectionBegin();
    // Styles are collected locally and replace items_ only after the closing mark has been read,
    // so the collection's previous contents are dropped, not appended to.
    std::vector<std::unique_ptr<TStyle>> items;
    while (!reader.EndOfList()) {
        // An order index before an item is optional: WriteCollection writes none, but a stream
        // that has one is accepted. Peeking at the type tells an integer from the start of the
        // item's list.
        const TValueType next = reader.PeekValueType();
        if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
            reader.ReadInteger();  // an item's order index, not kept
        }
        reader.ReadListBegin();
        auto& item = *items.emplace_back(std::make_unique<TStyle>());
        while (!reader.EndOfList()) {
            const std::string name = reader.ReadPropertyName();
            // ReadProperty returns false for a name the style does not know. That has to end the
            // read, since the value's type is unknown and it would otherwise be taken for the next
            // property name.
            if (!item.ReadProperty(name, reader, context)) {
                reader.Fail("unknown property " + name);
            }
        }
        reader.ReadListEnd();
    }
    reader.ReadListEnd();
    items_ = std::move(items);
}

template <class TStyle>
std::string TRVStyleCollection<TStyle>::SaveToStream(const TStyleStreamContext& context) const {
    std::string stream;
    TPropertyWriter writer(stream);
    WriteCollection(writer, context);
    writer.Flush();
    return stream;
}

template <class TStyle>
void TRVStyleCollection<TStyle>::LoadFromStream(std::string_view stream,
                                                const TStyleStreamContext& context) {
    TPropertyReader reader(stream);
    // AtEnd is tested first so that an empty stream is reported as a bad format and its value type
    // is not peeked at.
    if (reader.AtEnd() || reader.PeekValueType() != vaCollection) {
        reader.Fail("a style collection stream starts with tag 14");
    }
    ReadCollection(reader, context);
}

// The member templates are defined in this source file, so other translation units can link only
// to the instantiations listed here. A collection of another style type needs its own line.
template class TRVStyleCollection<TFontInfo>;
template class TRVStyleCollection<TParaInfo>;
template class TRVStyleCollection<TRVListInfo>;

const TFontInfo& TFontInfos::Substitute() const {
    // Created on first use and kept, so that the method can return a reference. It copies style 0
    // where there is one, then turns white on red to make text with a bad style number stand out.
    if (!substitute_) {
        substitute_ = items_.empty() ? std::make_unique<TFontInfo>()
                                     : std::make_unique<TFontInfo>(*items_[0]);
        substitute_->Color = clWhite;
        substitute_->BackColor = clRed;
    }
    return *substitute_;
}

const TFontInfo& TFontInfos::operator[](int index) const {
    return InRange(index) ? *items_[index] : Substitute();
}

TFontInfo& TFontInfos::operator[](int index) {
    // The substitute object itself is not const, so the cast is valid. Writing through an
    // out-of-range index changes the shared substitute and no style of the collection.
    return InRange(index) ? *items_[index] : const_cast<TFontInfo&>(Substitute());
}

int TFontInfos::FindSuchStyle(const TFontInfo& pattern, uint32_t mask, int preferredNo) const {
    // The preferred style wins over a lower-numbered match. If styles 1 and 4 both match,
    // preferredNo 4 gives 4, while a non-matching 2, or -1 for no preference, gives 1.
    if (InRange(preferredNo) && items_[preferredNo]->IsEqualMasked(pattern, mask)) {
        return preferredNo;
    }
    for (int i = 0; i < Count(); ++i) {
        if (i != preferredNo && items_[i]->IsEqualMasked(pattern, mask)) {
            return i;
        }
    }
    return -1;
}

int TFontInfos::FindStyle(const TFontInfo& style, bool ignoreNextStyleNo) const {
    // The first match is returned, so among equal styles the lowest number is the one found; -1
    // means none.
    for (int i = 0; i < Count(); ++i) {
        if (items_[i]->IsEqual(style, ignoreNextStyleNo)) {
            return i;
        }
    }
    return -1;
}

const TParaInfo& TParaInfos::Substitute() const {
    // Same scheme as the font substitute, but a paragraph shows its bad number through a red
    // single border and small non-zero spacing and indents.
    if (!substitute_) {
        substitute_ = items_.empty() ? std::make_unique<TParaInfo>()
                                     : std::make_unique<TParaInfo>(*items_[0]);
        substitute_->SpaceBefore = 1;
        substitute_->SpaceAfter = 1;
        substitute_->LeftIndent = 1;
        substitute_->RightIndent = 1;
        substitute_->Border.Color = clRed;
        substitute_->Border.Style = rvbSingle;
        substitute_->Border.Width = 2;
        substitute_->Border.BorderOffsets.SetAll(1);
    }
    return *substitute_;
}

const TParaInfo& TParaInfos::operator[](int index) const {
    return InRange(index) ? *items_[index] : Substitute();
}

TParaInfo& TParaInfos::operator[](int index) {
    return InRange(index) ? *items_[index] : const_cast<TParaInfo&>(Substitute());
}

int TParaInfos::FindStyle(const TParaInfo& style, bool ignoreNextParaNo) const {
    for (int i = 0; i < Count(); ++i) {
        if (items_[i]->IsEqual(style, ignoreNextParaNo)) {
            return i;
        }
    }
    return -1;
}

const TRVListInfo& TRVListInfos::operator[](int index) const {
    // Unlike fonts and paragraphs, list styles have no substitute: a bad index throws, so callers
    // must check a list number before using it.
    if (!InRange(index)) {
        throw EDocumentError("List style index out of bounds (" + std::to_string(index) + ")");
    }
    return *items_[index];
}

TRVListInfo& TRVListInfos::operator[](int index) {
    // as_const selects the const overload, which holds the range check; without it this operator
    // would call itself endlessly.
    return const_cast<TRVListInfo&>(std::as_const(*this)[index]);
}

int TRVListInfos::FindStyle(const TRVListInfo& style) const {
    for (int i = 0; i < Count(); ++i) {
        if (items_[i]->IsEqual(style)) {
            return i;
        }
    }
    return -1;
}

// ---- the style sheet ----

TRVStyle::TRVStyle() : invalidPicture_(DefaultInvalidPicture()) {}

// The clone gives invalidPicture_ an object of its own from the start; the assignment then copies
// all the fields and clones the picture again.
TRVStyle::TRVStyle(const TRVStyle& other) : invalidPicture_(other.invalidPicture_->Clone()) {
    *this = other;
}

TRVStyle& TRVStyle::operator=(const TRVStyle& other) {
    if (this == &other) {
        return *this;
    }
    // LoadComponent also hands over its result through this operator. A field added to the class
    // must be added here too, or both copying and loading will lose it.
    Name = other.Name;
    TextStyles.Assign(other.TextStyles);
    ParaStyles.Assign(other.ParaStyles);
    ListStyles.Assign(other.ListStyles);
    SpacesInTab = other.SpacesInTab;
    JumpCursor = other.JumpCursor;
    FullRedraw = other.FullRedraw;
    UseSound = other.UseSound;
    Color = other.Color;
    HoverColor = other.HoverColor;
    SelColor = other.SelColor;
    SelTextColor = other.SelTextColor;
    InactiveSelColor = other.InactiveSelColor;
    InactiveSelTextColor = other.InactiveSelTextColor;
    CheckpointColor = other.CheckpointColor;
    CheckpointEvColor = other.CheckpointEvColor;
    PageBreakColor = other.PageBreakColor;
    SoftPageBreakColor = other.SoftPageBreakColor;
    DefUnicodeStyle = other.DefUnicodeStyle;
    DefCodePage = other.DefCodePage;
    invalidPicture_ = other.invalidPicture_->Clone();
    return *this;
}

namespace {

struct TColorProperty {
    std::string_view Name;
    TColor TRVStyle::*Field;
    TColor Default;
};

// One row here covers both saving and loading of a colour. Default must equal the value a new
// TRVStyle gives the field: a colour equal to Default is not written, and on loading it keeps the
// new object's value.
constexpr std::array<TColorProperty, 10> kSheetColors = {{
    {"Color", &TRVStyle::Color, clWindow},
    {"HoverColor", &TRVStyle::HoverColor, clNone},
    {"SelColor", &TRVStyle::SelColor, clHighlight},
    {"SelTextColor", &TRVStyle::SelTextColor, clHighlightText},
    {"InactiveSelColor", &TRVStyle::InactiveSelColor, clHighlight},
    {"InactiveSelTextColor", &TRVStyle::InactiveSelTextColor, clHighlightText},
    {"CheckpointColor", &TRVStyle::CheckpointColor, clGreen},
    {"CheckpointEvColor", &TRVStyle::CheckpointEvColor, clLime},
    {"PageBreakColor", &TRVStyle::PageBreakColor, clBtnShadow},
    {"SoftPageBreakColor", &TRVStyle::SoftPageBreakColor, clBtnFace},
}};

}  // namespace

std::string TRVStyle::SaveComponent(const TStyleStreamContext& context) const {
    std::string stream;
    TPropertyWriter writer(stream);
    writer.WriteSignature();
    writer.WriteComponentHeader("TRVStyle", Name);
    writer.WritePropertyName("TextStyles");
    TextStyles.WriteCollection(writer, context);
    writer.WritePropertyName("ParaStyles");
    ParaStyles.WriteCollection(writer, context);
    writer.WritePropertyName("ListStyles");
    ListStyles.WriteCollection(writer, context);
    // Simple properties are stored only when they differ from the default, so each value tested
    // here must match that of a new TRVStyle. The three collections above are written even when
    // empty.
    if (SpacesInTab != 8) {
        writer.WriteIntegerProperty("SpacesInTab", SpacesInTab);
    }
    if (JumpCursor != crJump) {
        writer.WriteCursorProperty("JumpCursor", JumpCursor);
    }
    if (FullRedraw) {
        writer.WriteBoolProperty("FullRedraw", FullRedraw);
    }
    if (!UseSound) {
        writer.WriteBoolProperty("UseSound", UseSound);
    }
    for (const auto& property : kSheetColors) {
        if (this->*property.Field != property.Default) {
            writer.WriteColorProperty(property.Name, this->*property.Field);
        }
    }
    if (DefUnicodeStyle != -1) {
        writer.WriteIntegerProperty("DefUnicodeStyle", DefUnicodeStyle);
    }
    if (DefCodePage != 0) {
        writer.WriteIntegerProperty("DefCodePage", DefCodePage);
    }
    // Both class and bytes are compared, so the built-in bitmap is left out of the stream and a
    // loaded sheet gets it from its constructor.
    if (invalidPicture_->ClassName() != "TBitmap" ||
        invalidPicture_->Bytes() != InvalidPictureBitmap()) {
        writer.WritePropertyName("InvalidPicture");
        // The binary value is the class name followed by the raw picture bytes. No separate
        // picture length is written, because the loader takes everything after the name.
        const size_t token = writer.BeginBinary();
        writer.WriteShortString(invalidPicture_->ClassName());
        writer.WriteBytes(invalidPicture_->Bytes());
        writer.EndBinary(token);
    }
    writer.WriteComponentEnd();
    writer.Flush();
    return stream;
}

void TRVStyle::LoadComponent(std::string_view stream, const TStyleStreamContext& context) {
    TPropertyReader reader(stream);
    reader.ReadSignature();
    std::string className;
    std::string componentName;
    reader.ReadComponentHeader(className, componentName);
    if (className != "TRVStyle") {
        reader.Fail("a TRVStyle component expected, not " + className);
    }
    // Read into a copy so that a damaged stream leaves the style sheet as it was.
    TRVStyle loaded;
    loaded.Name = componentName;
    // Properties may come in any order, and absent ones keep the defaults of the new object.
    while (!reader.EndOfList()) {
        const std::string name = reader.ReadPropertyName();
        if (name == "TextStyles") {
            loaded.TextStyles.ReadCollection(reader, context);
        } else if (name == "ParaStyles") {
            loaded.ParaStyles.ReadCollection(reader, context);
        } else if (name == "ListStyles") {
            loaded.ListStyles.ReadCollection(reader, context);
        } else if (name == "SpacesInTab") {
            const int64_t spaces = reader.ReadInteger();
            // Checked before narrowing: 40000 would otherwise become -25536 in 16 bits.
            if (spaces < INT16_MIN || spaces > INT16_MAX) {
                reader.Fail("SpacesInTab out of range");
            }
            loaded.SpacesInTab = static_cast<int16_t>(spaces);
        } else if (name == "JumpCursor") {
            loaded.JumpCursor = static_cast<TCursor>(reader.ReadCursor());
        } else if (name == "FullRedraw") {
            loaded.FullRedraw = reader.ReadBool();
        } else if (name == "UseSound") {
            loaded.UseSound = reader.ReadBool();
        } else if (name == "DefUnicodeStyle") {
            loaded.DefUnicodeStyle = reader.ReadInt32();
        } else if (name == "DefCodePage") {
            loaded.DefCodePage = reader.ReadInt32();
        } else if (name == "InvalidPicture") {
            const std::string data = reader.ReadBinary();
            // A second reader confined to this block makes Remaining() mean the picture bytes
            // alone, once the class name has been taken off the front.
            TPropertyReader pictureReader(data);
            const std::string pictureClass = pictureReader.ReadShortString();
            TGraphicLoadResult picture = CreateGraphic(
                pictureClass, pictureReader.ReadBytes(pictureReader.Remaining()), nullptr);
            if (picture.Status != TGraphicLoadStatus::Loaded) {
                reader.Fail("unreadable InvalidPicture");
            }
            loaded.invalidPicture_ = std::move(picture.Graphic);
        } else {
            // Any name not handled above is looked up among the colours; a null pointer after the
            // loop means that it is unknown.
            const TColorProperty* color = nullptr;
            for (const auto& property : kSheetColors) {
                if (property.Name == name) {
                    color = &property;
                }
            }
            if (!color) {
                reader.Fail("unknown property " + name);
            }
            loaded.*color->Field = reader.ReadColor();
        }
    }
    // Two end marks close the component, one for the properties and one for an empty list of
    // children. Both are read before the assignment, so a stream cut short here changes nothing.
    reader.ReadListEnd();
    reader.ReadListEnd();  // no children
    *this = loaded;
}

}  // namespace kestrio::doc
