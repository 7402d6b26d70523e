// The item classes: option rules, copying, extra properties and each kind's RVF record.

#include "document/rv_item.h"

#include <charconv>

#include "document/property_stream.h"
#include "document/rv_data.h"
#include "document/rv_style.h"

namespace kestrio::doc {

namespace {

// Gives the item classes their option rules, copying, named integer properties and RVF records. A
// record is a header line followed by the number of lines announced in it: for pictures and
// controls the name, the class name, "name=value" property lines and the data line. Writing builds
// the header from BuildHeader plus the kind's WriteRVFHeaderTail; ReadRVFHeaderTail takes the same
// fields back in the same order, and ReadRVFLine then handles the lines by number. Property calls
// pass from the derived class to its base, so ExtraPropertyCount and WriteExtraProperties must
// agree at every level, or the announced line count is wrong.
struct TExtraPropertyName {
    int Id;
    const char* Name;
};

// These names are what is stored in documents, and they are matched exactly. Changing one means
// that lines already written under the old name are skipped on reading.
constexpr TExtraPropertyName kExtraPropertyNames[] = {
    {rvepVShift, "vshift"},
    {rvepVShiftAbs, "vshiftabs"},
    {rvepImageWidth, "width"},
    {rvepImageHeight, "height"},
    {rvepTransparent, "transparent"},
    {rvepTransparentMode, "tmode"},
    {rvepTransparentColor, "tcolor"},
    {rvepMinHeightOnPage, "minheightonpage"},
    {rvepSpacing, "spacing"},
    {rvepResizable, "resizable"},
    {rvepDeleteProtect, "unremovable"},
};

// Adds exactly one line, such as "width=40" with a CRLF. Each call must therefore be matched by
// one in the ExtraPropertyCount of the same class.
void WriteExtraLine(std::string& out, int id, int32_t value) {
    out += ExtraPropertyName(id);
    out += '=';
    out += std::to_string(value);
    AppendCRLF(out);
}

// A decimal value of an extra-property line; anything that is not a number reads as 0.
int32_t ParseExtraValue(std::string_view text) {
    int32_t value = 0;
    // Parsing stops at the first character that is not part of the number, so "12px" gives 12. An
    // empty text, a leading space or a number too large for 32 bits sets an error and ends as 0.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) {
        return 0;
    }
    return value;
}

// Gives null when the item is of another class. The Assign methods rely on this to copy between
// different kinds: only the levels that both classes share are copied.
template <class T>
const T* As(const TCustomRVItemInfo& item) {
    return dynamic_cast<const T*>(&item);
}

}  // namespace

// An unknown id gives an empty string and not null, so the result can be appended or compared
// without a check.
const char* ExtraPropertyName(int id) {
    for (const auto& entry : kExtraPropertyNames) {
        if (entry.Id == id) {
            return entry.Name;
        }
    }
    return "";
}

// The comparison is case-sensitive and covers the whole name. The caller has to cut off the '='
// and the value first.
int ExtraPropertyId(std::string_view name) {
    for (const auto& entry : kExtraPropertyNames) {
        if (name == entry.Name) {
            return entry.Id;
        }
    }
    return rvepUnknown;
}

// ---- base ----------------------------------------------------------------------------

void TCustomRVItemInfo::SetSameAsPrev(bool on) {
    if (on) {
        // An item that continues the previous one cannot begin a page or a line, so both of those
        // bits go. Switching the option off later clears its own bit and does not bring them back.
        ItemOptions =
            static_cast<uint8_t>((ItemOptions | ioSameAsPrev) & ~(ioPageBreakBefore | ioLineBreak));
    } else {
        ItemOptions &= static_cast<uint8_t>(~ioSameAsPrev);
    }
}

void TCustomRVItemInfo::SetPageBreakBefore(bool on) {
    if (on) {
        // A page break starts a new paragraph, which rules out continuing the previous item and
        // makes a line break pointless.
        ItemOptions =
            static_cast<uint8_t>((ItemOptions | ioPageBreakBefore) & ~(ioSameAsPrev | ioLineBreak));
    } else {
        ItemOptions &= static_cast<uint8_t>(~ioPageBreakBefore);
    }
}

// Returns false, with the options unchanged, when the item takes up a full line. Clearing the bit
// succeeds for every kind.
bool TCustomRVItemInfo::SetLineBreak(bool on) {
    if (!on) {
        ItemOptions &= static_cast<uint8_t>(~ioLineBreak);
        return true;
    }
    if (OccupiesFullLine()) {
        return false;
    }
    // The page break bit is deliberately left out of the mask, so an item can carry both. Setting
    // them in the other order loses the line break, because SetPageBreakBefore clears it.
    ItemOptions = static_cast<uint8_t>((ItemOptions | ioLineBreak) & ~ioSameAsPrev);
    return true;
}

// CreateEmpty supplies an object of the item's own class and Assign fills it in. The checkpoint is
// handled here and not in Assign, because its Item must point to the new copy and not to the
// source.
std::unique_ptr<TCustomRVItemInfo> TCustomRVItemInfo::CreateCopy(TCustomRVData* owner) const {
    auto copy = CreateEmpty(owner);
    copy->Assign(*this);
    if (Checkpoint) {
        copy->Checkpoint = std::make_unique<TRVCPInfo>(Checkpoint->CopyContent());
        copy->Checkpoint->Item = copy.get();
    }
    return copy;
}

// The base step of every Assign chain; overrides call their parent first and then add their own
// fields. The checkpoint is left alone, so a plain Assign does not carry it over.
void TCustomRVItemInfo::Assign(const TCustomRVItemInfo& source) {
    StyleNo = source.StyleNo;
    ParaNo = source.ParaNo;
    ItemOptions = source.ItemOptions;
    Tag = source.Tag;
}

// Writes the fields common to all records: style number, line count, paragraph, options, save type
// and tag. The lineCount passed in must equal the number of lines the caller writes after the
// header, since a reader has nothing else to tell where the record ends.
void TCustomRVItemInfo::BuildHeader(TRVFHeaderBuilder& header, int lineCount, int saveType,
                                    bool forceSameAsPrev, const TRVFWriteContext& ctx) const {
    // Only the low four option bits are stored; higher ones are dropped from the record.
    uint8_t options = ItemOptions & 0xF;
    int32_t paraNo = ParaNo;
    if (forceSameAsPrev) {
        // Applies the same exclusions as SetSameAsPrev, but to the local copy, so writing does not
        // change the item.
        options =
            static_cast<uint8_t>((options | ioSameAsPrev) & ~(ioPageBreakBefore | ioLineBreak));
    }
    // The reader takes -1 as "continues the previous item", so an item that does that must
    // be written with -1 or it would start a paragraph of its own when read back.
    if ((options & ioSameAsPrev) != 0) {
        paraNo = -1;
    }
    header.Add(StyleNo).Add(lineCount);
    const TRVStyle* style = ctx.Data.GetRVStyle();
    // The paragraph style name replaces the number if the options ask for it. A paragraph of -1
    // has no style to look up, so it must stay a number even then; any other value is used
    // directly as an index into ParaStyles.
    if ((ctx.RVFOptions & rvfoUseStyleNames) != 0 && style != nullptr && paraNo >= 0) {
        header.AddText(QuoteStyleName(style->ParaStyles[paraNo].StyleName));
    } else {
        header.Add(paraNo);
    }
    header.Add(options).Add(saveType).AddText(FormatTag(Tag));
}

// The base has no record form: it adds nothing to the output and reports that with false. Kinds
// that can be written override this and return true.
bool TCustomRVItemInfo::WriteRVFRecord(std::string& out, std::string_view name,
                                       const TRVFWriteContext& ctx, bool forceSameAsPrev) const {
    return false;
}

bool TCustomRVItemInfo::ReadRVFLine(std::string_view line, int lineNo, TRVFReadContext& ctx,
                                    std::string& name) {
    if (lineNo == 0) {
        name.assign(line);
    } else {
        ReadExtraPropertyLine(line);
    }
    return true;
}

// Splits at the first '=', so "spacing=2" sets the spacing to 2. Lines without '=' and unknown
// names are skipped, and the result of SetExtraIntProperty is not looked at, so a property that
// this kind does not support does not make the record fail.
void TCustomRVItemInfo::ReadExtraPropertyLine(std::string_view line) {
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    int id = ExtraPropertyId(line.substr(0, equals));
    if (id == rvepUnknown) {
        return;
    }
    SetExtraIntProperty(id, ParseExtraValue(line.substr(equals + 1)));
}

std::unique_ptr<TCustomRVItemInfo> TRVTextItemInfo::CreateEmpty(TCustomRVData* owner) const {
    return std::make_unique<TRVTextItemInfo>(owner);
}

// ---- non-text items ------------------------------------------------------------------

void TRVNonTextItemInfo::Assign(const TCustomRVItemInfo& source) {
    TCustomRVItemInfo::Assign(source);
    if (const auto* other = As<TRVNonTextItemInfo>(source)) {
        DeleteProtect = other->DeleteProtect;
    }
}

// The last stop for property ids that no derived class has handled. False from here means that the
// item as a whole does not support the id.
bool TRVNonTextItemInfo::SetExtraIntProperty(int id, int32_t value) {
    if (id == rvepDeleteProtect) {
        DeleteProtect = value != 0;
        return true;
    }
    return false;
}

bool TRVNonTextItemInfo::GetExtraIntProperty(int id, int32_t& value) const {
    if (id == rvepDeleteProtect) {
        value = DeleteProtect ? 1 : 0;
        return true;
    }
    return false;
}

// Counts the lines that WriteExtraProperties will add. Properties at their default value are
// neither counted nor written, and reading relies on a new item already having that value.
int TRVNonTextItemInfo::ExtraPropertyCount() const {
    return DeleteProtect ? 1 : 0;
}

void TRVNonTextItemInfo::WriteExtraProperties(std::string& out) const {
    if (DeleteProtect) {
        WriteExtraLine(out, rvepDeleteProtect, 1);
    }
}

// ---- horizontal line -----------------------------------------------------------------

void TRVBreakItemInfo::Assign(const TCustomRVItemInfo& source) {
    TRVFullLineItemInfo::Assign(source);
    if (const auto* other = As<TRVBreakItemInfo>(source)) {
        LineWidth = other->LineWidth;
        LineStyle = other->LineStyle;
        LineColor = other->LineColor;
    }
}

std::string TRVBreakItemInfo::AsText(int lineLength) const {
    // The length is raised to at least 1 before the cast, because a negative value would turn into
    // a huge size_t.
    return std::string(static_cast<size_t>(lineLength < 1 ? 1 : lineLength),
                       LineWidth < 2 ? '-' : '=');
}

void TRVBreakItemInfo::WriteRVFHeaderTail(TRVFHeaderBuilder& header,
                                          const TRVFWriteContext& ctx) const {
    header.Add(LineColor).Add(LineStyle).Add(LineWidth);
}

bool TRVBreakItemInfo::ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) {
    // These values stand in for fields that the header does not carry. The members are set after
    // all three reads have succeeded, so a failed header leaves the line as it was.
    int32_t color = clNone, style = 0, width = 1;
    if (!header.ReadOptional(color) || !header.ReadOptional(style) || !header.ReadOptional(width)) {
        return false;
    }
    LineColor = color;
    LineStyle = static_cast<uint8_t>(style);
    LineWidth = static_cast<uint8_t>(width);
    return true;
}

bool TRVBreakItemInfo::WriteRVFRecord(std::string& out, std::string_view name,
                                      const TRVFWriteContext& ctx, bool forceSameAsPrev) const {
    TRVFHeaderBuilder header;
    // The record is the header line alone, hence a line count of 0. The forceSameAsPrev argument
    // is not passed on, because a full-line item cannot continue the one before it.
    BuildHeader(header, 0, 0, false, ctx);
    WriteRVFHeaderTail(header, ctx);
    header.WriteTo(out);
    return true;
}

std::unique_ptr<TCustomRVItemInfo> TRVBreakItemInfo::CreateEmpty(TCustomRVData* owner) const {
    return std::make_unique<TRVBreakItemInfo>(owner);
}

// ---- rectangular items ---------------------------------------------------------------

void TRVRectItemInfo::Assign(const TCustomRVItemInfo& source) {
    TRVNonTextItemInfo::Assign(source);
    if (const auto* other = As<TRVRectItemInfo>(source)) {
        VAlign = other->VAlign;
        VShift = other->VShift;
        VShiftAbs = other->VShiftAbs;
        Spacing = other->Spacing;
    }
}

// Handles the ids of rectangular items and hands the others to the parent, so delete protection
// works here too.
bool TRVRectItemInfo::SetExtraIntProperty(int id, int32_t value) {
    switch (id) {
        case rvepVShift:
            VShift = value;
            return true;
        case rvepVShiftAbs:
            VShiftAbs = value != 0;
            return true;
        case rvepSpacing:
            // Negative spacing is stored as 0 and still reported as success.
            Spacing = value < 0 ? 0 : value;
            return true;
        default:
            return TRVNonTextItemInfo::SetExtraIntProperty(id, value);
    }
}

bool TRVRectItemInfo::GetExtraIntProperty(int id, int32_t& value) const {
    switch (id) {
        case rvepVShift:
            value = VShift;
            return true;
        case rvepVShiftAbs:
            value = VShiftAbs ? 1 : 0;
            return true;
        case rvepSpacing:
            value = Spacing;
            return true;
        default:
            return TRVNonTextItemInfo::GetExtraIntProperty(id, value);
    }
}

// A spacing of 1 counts as the default, so 0 is written and 1 is not. A protected item with VShift
// 4 and Spacing 1 gives 2 lines.
int TRVRectItemInfo::ExtraPropertyCount() const {
    return TRVNonTextItemInfo::ExtraPropertyCount() + (VShift != 0 ? 1 : 0) + (VShiftAbs ? 1 : 0) +
           (Spacing != 1 ? 1 : 0);
}

void TRVRectItemInfo::WriteExtraProperties(std::string& out) const {
    // The parent's lines come first. A property added here needs the same condition in
    // ExtraPropertyCount.
    TRVNonTextItemInfo::WriteExtraProperties(out);
    if (VShift != 0) {
        WriteExtraLine(out, rvepVShift, VShift);
    }
    if (VShiftAbs) {
        WriteExtraLine(out, rvepVShiftAbs, 1);
    }
    if (Spacing != 1) {
        WriteExtraLine(out, rvepSpacing, Spacing);
    }
}

// ---- pictures ------------------------------------------------------------------------

bool TRVGraphicItemInfo::IsBitmap() const {
    // An item without a picture does not count as a bitmap, so its transparency settings are
    // neither accepted nor written.
    return Picture && Picture->ClassName() == "TBitmap";
}

void TRVGraphicItemInfo::Assign(const TCustomRVItemInfo& source) {
    TRVRectItemInfo::Assign(source);
    if (const auto* other = As<TRVGraphicItemInfo>(source)) {
        // The copy shares the picture object with the source, so a change made inside that object
        // shows in both items. Replacing Picture on one of them leaves the other as it is.
        Picture = other->Picture;
        ImageWidth = other->ImageWidth;
        ImageHeight = other->ImageHeight;
        MinHeightOnPage = other->MinHeightOnPage;
        Transparent = other->Transparent;
        TransparentMode = other->TransparentMode;
        TransparentColor = other->TransparentColor;
    }
}

bool TRVGraphicItemInfo::SetExtraIntProperty(int id, int32_t value) {
    switch (id) {
        case rvepImageWidth:
            ImageWidth = value;
            return true;
        case rvepImageHeight:
            ImageHeight = value;
            return true;
        case rvepMinHeightOnPage:
            MinHeightOnPage = value;
            return true;
        case rvepTransparent:
        case rvepTransparentMode:
        case rvepTransparentColor:
            // Transparency belongs to bitmaps, so these ids are refused, with nothing stored, as
            // long as Picture holds anything else. When a record is read, the bitmap therefore has
            // to exist before its property lines arrive.
            if (!IsBitmap()) {
                return false;
            }
            if (id == rvepTransparent) {
                Transparent = value != 0;
            } else if (id == rvepTransparentMode) {
                TransparentMode = value;
            } else {
                TransparentColor = value;
            }
            return true;
        default:
            return TRVRectItemInfo::SetExtraIntProperty(id, value);
    }
}

bool TRVGraphicItemInfo::GetExtraIntProperty(int id, int32_t& value) const {
    switch (id) {
        case rvepImageWidth:
            value = ImageWidth;
            return true;
        case rvepImageHeight:
            value = ImageHeight;
            return true;
        case rvepMinHeightOnPage:
            value = MinHeightOnPage;
            return true;
        case rvepTransparent:
        case rvepTransparentMode:
        case rvepTransparentColor:
            // Mirrors the setter: for anything but a bitmap the call returns false and leaves
            // value untouched.
            if (!IsBitmap()) {
                return false;
            }
            value = id == rvepTransparent       ? (Transparent ? 1 : 0)
                    : id == rvepTransparentMode ? TransparentMode
                                                : TransparentColor;
            return true;
        default:
            return TRVRectItemInfo::GetExtraIntProperty(id, value);
    }
}

int TRVGraphicItemInfo::ExtraPropertyCount() const {
    int count = TRVRectItemInfo::ExtraPropertyCount() + (ImageWidth > 0 ? 1 : 0) +
                (ImageHeight > 0 ? 1 : 0) + (MinHeightOnPage > 0 ? 1 : 0);
    if (IsBitmap() && Transparent) {
        // A transparent bitmap writes its flag and its mode, and in mode 1 the color as well. With
        // a width, a height and mode 1, and the inherited properties at their defaults, the total
        // is 2 + 3 = 5.
        count += TransparentMode == 1 ? 3 : 2;
    }
    return count;
}

void TRVGraphicItemInfo::WriteExtraProperties(std::string& out) const {
    TRVRectItemInfo::WriteExtraProperties(out);
    if (ImageWidth > 0) {
        WriteExtraLine(out, rvepImageWidth, ImageWidth);
    }
    if (ImageHeight > 0) {
        WriteExtraLine(out, rvepImageHeight, ImageHeight);
    }
    if (MinHeightOnPage > 0) {
        WriteExtraLine(out, rvepMinHeightOnPage, MinHeightOnPage);
    }
    if (IsBitmap() && Transparent) {
        WriteExtraLine(out, rvepTransparent, 1);
        WriteExtraLine(out, rvepTransparentMode, TransparentMode);
        // Must use the same condition as ExtraPropertyCount, which counts the third transparency
        // line for mode 1 alone.
        if (TransparentMode == 1) {
            WriteExtraLine(out, rvepTransparentColor, TransparentColor);
        }
    }
}

void TRVGraphicItemInfo::WriteRVFHeaderTail(TRVFHeaderBuilder& header,
                                            const TRVFWriteContext& ctx) const {
    header.Add(VAlign);
}

bool TRVGraphicItemInfo::ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) {
    int32_t vAlign = 0;
    if (!header.ReadOptional(vAlign)) {
        return false;
    }
    VAlign = static_cast<uint8_t>(vAlign);
    return true;
}

bool TRVGraphicItemInfo::WriteRVFRecord(std::string& out, std::string_view name,
                                        const TRVFWriteContext& ctx, bool forceSameAsPrev) const {
    // With a body, the lines are name, class name, properties and data, so two properties give 2 +
    // 3 = 5. Without one, the name and the properties remain, which gives 3. The save type tells
    // the reader which layout follows: 1 means no body, while 2 and 0 mean binary and text data.
    bool withBody = (ctx.RVFOptions & rvfoSavePicturesBody) != 0;
    int extra = ExtraPropertyCount();
    TRVFHeaderBuilder header;
    if (withBody) {
        BuildHeader(header, extra + 3, ctx.Binary() ? 2 : 0, forceSameAsPrev, ctx);
    } else {
        BuildHeader(header, extra + 1, 1, forceSameAsPrev, ctx);
    }
    WriteRVFHeaderTail(header, ctx);
    header.WriteTo(out);
    AppendTextLine(out, name);
    if (withBody) {
        // A picture item without a picture is written as an empty bitmap.
        AppendTextLine(out, Picture ? Picture->ClassName() : std::string_view("TBitmap"));
    }
    WriteExtraProperties(out);
    if (withBody) {
        // A missing picture still gets its data line, left empty, because the header has already
        // counted it. The reader turns an empty body into a new graphic of the named class.
        AppendDataLine(out, Picture ? std::string_view(Picture->Bytes()) : std::string_view(),
                       ctx.Binary());
    }
    return true;
}

// Handles one body line of the layout written above. Returning false gives up the record, while
// problems that can be tolerated are noted in ctx.Warnings. The class name is kept in
// pendingClassName_ between calls, so the lines must arrive in order.
bool TRVGraphicItemInfo::ReadRVFLine(std::string_view line, int lineNo, TRVFReadContext& ctx,
                                     std::string& name) {
    if (lineNo == 0) {
        name.assign(line);
        if (ctx.SaveType == 1) {
            const auto& hook = ctx.Data.Settings().OnRVFPictureNeeded;
            Picture = hook ? hook(name, ctx.Tag) : nullptr;
        }
        return true;
    }
    if (ctx.SaveType == 1) {
        ReadExtraPropertyLine(line);
        return true;
    }
    if (lineNo == 1) {
        pendingClassName_.assign(line);
        // The graphic created here is thrown away; the call just tests whether the class is known.
        if (!CreateGraphicClass(pendingClassName_)) {
            ctx.Warnings |= warnUnknownPictureClass;
            if ((ctx.RVFOptions & rvfoIgnoreUnknownPicFmt) == 0) {
                return false;
            }
            // An empty class name marks a picture that is to be skipped. The remaining lines are
            // still consumed, and the data line then leaves the item without a picture.
            pendingClassName_.clear();
        }
        return true;
    }
    if (lineNo < ctx.LineCount - 1) {
        // Transparency lines apply to a bitmap, which is known from the class line already.
        if (pendingClassName_ == "TBitmap" && !Picture) {
            Picture = CreateGraphicClass(pendingClassName_);
        }
        ReadExtraPropertyLine(line);
        return true;
    }
    std::string body;
    if (!DecodeBodyLine(line, ctx.SaveType, body)) {
        return false;
    }
    // Reached for a class that was unknown but tolerated. The body had to decode properly even so.
    if (pendingClassName_.empty()) {
        Picture.reset();
        return true;
    }
    // An empty body stands for an empty picture, so there is nothing to load and no warning is
    // raised.
    if (body.empty()) {
        Picture = CreateGraphicClass(pendingClassName_);
        return true;
    }
    // The style's invalid picture is handed over as a substitute for data that cannot be loaded.
    // Without a style there is none to offer.
    const TRVStyle* style = ctx.Data.GetRVStyle();
    TGraphicLoadResult loaded =
        CreateGraphic(pendingClassName_, body, style ? &style->InvalidPicture() : nullptr);
    if (loaded.Status == TGraphicLoadStatus::UnknownClass) {
        ctx.Warnings |= warnUnknownPictureClass;
        return (ctx.RVFOptions & rvfoIgnoreUnknownPicFmt) != 0;
    }
    // Damaged data raises a warning but does not fail the record; the item takes whatever graphic
    // the load returned.
    if (loaded.Status == TGraphicLoadStatus::Invalid) {
        ctx.Warnings |= warnInvalidPicture;
    }
    Picture = std::shared_ptr<TGraphic>(std::move(loaded.Graphic));
    return true;
}

std::unique_ptr<TCustomRVItemInfo> TRVGraphicItemInfo::CreateEmpty(TCustomRVData* owner) const {
    return std::make_unique<TRVGraphicItemInfo>(owner);
}

// Needed although the class shares the picture's record code: without it, CreateCopy would turn a
// hot picture into a plain one.
std::unique_ptr<TCustomRVItemInfo> TRVHotGraphicItemInfo::CreateEmpty(TCustomRVData* owner) const {
    return std::make_unique<TRVHotGraphicItemInfo>(owner);
}

// ---- controls ------------------------------------------------------------------------

void TRVControlItemInfo::Assign(const TCustomRVItemInfo& source) {
    TRVRectItemInfo::Assign(source);
    if (const auto* other = As<TRVControlItemInfo>(source)) {
        // As with pictures, the copy refers to the same control object and does not duplicate it.
        Control = other->Control;
        MinHeightOnPage = other->MinHeightOnPage;
        Resizable = other->Resizable;
    }
}

// Controls support a minimum height on the page and resizing, but not the image size ids, which
// end in the parent's false.
bool TRVControlItemInfo::SetExtraIntProperty(int id, int32_t value) {
    switch (id) {
        case rvepMinHeightOnPage:
            MinHeightOnPage = value;
            return true;
        case rvepResizable:
            Resizable = value != 0;
            return true;
        default:
            return TRVRectItemInfo::SetExtraIntProperty(id, value);
    }
}

bool TRVControlItemInfo::GetExtraIntProperty(int id, int32_t& value) const {
    switch (id) {
        case rvepMinHeightOnPage:
            value = MinHeightOnPage;
            return true;
        case rvepResizable:
            value = Resizable ? 1 : 0;
            return true;
        default:
            return TRVRectItemInfo::GetExtraIntProperty(id, value);
    }
}

int TRVControlItemInfo::ExtraPropertyCount() const {
    // Both conditions must match those in WriteExtraProperties. A resizable control with the rest
    // at its defaults gives 1.
    return TRVRectItemInfo::ExtraPropertyCount() + (MinHeightOnPage > 0 ? 1 : 0) +
           (Resizable ? 1 : 0);
}

void TRVControlItemInfo::WriteExtraProperties(std::string& out) const {
    TRVRectItemInfo::WriteExtraProperties(out);
    if (MinHeightOnPage > 0) {
        WriteExtraLine(out, rvepMinHeightOnPage, MinHeightOnPage);
    }
    if (Resizable) {
        WriteExtraLine(out, rvepResizable, 1);
    }
}

void TRVControlItemInfo::WriteRVFHeaderTail(TRVFHeaderBuilder& header,
                                            const TRVFWriteContext& ctx) const {
    header.Add(VAlign);
}

bool TRVControlItemInfo::ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) {
    int32_t vAlign = 0;
    if (!header.ReadOptional(vAlign)) {
        return false;
    }
    VAlign = static_cast<uint8_t>(vAlign);
    return true;
}

bool TRVControlItemInfo::WriteRVFRecord(std::string& out, std::string_view name,
                                        const TRVFWriteContext& ctx, bool forceSameAsPrev) const {
    // Without a control there is no body to store; the control-needed hook supplies it.
    bool withBody = (ctx.RVFOptions & rvfoSaveControlsBody) != 0 && Control != nullptr;
    int extra = ExtraPropertyCount();
    TRVFHeaderBuilder header;
    if (withBody) {
        // Same layout as a picture record: name, class name, properties and component stream. One
        // property gives 4 lines here and 2 in the branch without a body.
        BuildHeader(header, extra + 3, ctx.Binary() ? 2 : 0, forceSameAsPrev, ctx);
    } else {
        BuildHeader(header, extra + 1, 1, forceSameAsPrev, ctx);
    }
    WriteRVFHeaderTail(header, ctx);
    header.WriteTo(out);
    AppendTextLine(out, name);
    if (withBody) {
        AppendTextLine(out, Control->ClassName);
    }
    WriteExtraProperties(out);
    if (withBody) {
        AppendDataLine(out, Control->ComponentStream, ctx.Binary());
    }
    return true;
}

// Works through the lines as the picture reader does, but checks the class at the data line, where
// the stream can confirm it. An unavailable control adds a warning and fails the record, unless
// rvfoIgnoreUnknownCtrls is set.
bool TRVControlItemInfo::ReadRVFLine(std::string_view line, int lineNo, TRVFReadContext& ctx,
                                     std::string& name) {
    bool ignoreUnknown = (ctx.RVFOptions & rvfoIgnoreUnknownCtrls) != 0;
    if (lineNo == 0) {
        name.assign(line);
        if (ctx.SaveType == 1) {
            const auto& hook = ctx.Data.Settings().OnRVFControlNeeded;
            Control = hook ? hook(name, ctx.Tag) : nullptr;
            // Stricter than for pictures: a hook that is absent or returns nothing counts as an
            // unknown control.
            if (!Control) {
                ctx.Warnings |= warnUnknownControl;
                return ignoreUnknown;
            }
        }
        return true;
    }
    if (ctx.SaveType == 1) {
        ReadExtraPropertyLine(line);
        return true;
    }
    if (lineNo == 1) {
        pendingClassName_.assign(line);
        return true;
    }
    if (lineNo < ctx.LineCount - 1) {
        ReadExtraPropertyLine(line);
        return true;
    }
    // The control is created from its component stream; one whose stream does not name
    // the stored class cannot be created.
    std::string body;
    // A line that cannot be decoded fails the record whatever the options say, unlike a control
    // that cannot be created.
    if (!DecodeBodyLine(line, ctx.SaveType, body)) {
        return false;
    }
    try {
        TPropertyReader reader(body);
        // The signature stands before the component header, so it must be read first.
        reader.ReadSignature();
        std::string className, componentName;
        reader.ReadComponentHeader(className, componentName);
        if (className != pendingClassName_) {
            // Fail is relied on to throw, which sends a mismatch into the same handler as a
            // malformed stream.
            reader.Fail("control class does not match its stream");
        }
        auto control = std::make_shared<TRVControl>();
        control->ClassName = std::move(className);
        control->Name = std::move(componentName);
        // The whole stream is kept, including the signature and header just read, because
        // WriteRVFRecord writes it out again as it is. It is moved after the last read, since the
        // reader was built on it.
        control->ComponentStream = std::move(body);
        Control = std::move(control);
    } catch (const EDocumentError&) {
        ctx.Warnings |= warnUnknownControl;
        // When unknown controls are ignored, the item stays in the document with its name and
        // properties but without a control.
        Control.reset();
        return ignoreUnknown;
    }
    return true;
}

std::unique_ptr<TCustomRVItemInfo> TRVControlItemInfo::CreateEmpty(TCustomRVData* owner) const {
    return std::make_unique<TRVControlItemInfo>(owner);
}

// ---- bullets and hotspots ------------------------------------------------------------

void TRVBulletItemInfo::Assign(const TCustomRVItemInfo& source) {
    TRVRectItemInfo::Assign(source);
    if (const auto* other = As<TRVBulletItemInfo>(source)) {
        ImageList = other->ImageList;
        ImageListTag = other->ImageListTag;
        ImageIndex = other->ImageIndex;
    }
}

void TRVBulletItemInfo::WriteRVFHeaderTail(TRVFHeaderBuilder& header,
                                           const TRVFWriteContext& ctx) const {
    // The tag of the attached image list takes precedence. Without a list, the tag read earlier is
    // written back, so the reference survives a load and save in which no list was available.
    header.Add(ImageList ? ImageList->Tag() : ImageListTag).Add(ImageIndex);
}

// Looks the list up by ImageListTag, so the caller must set that member first. An index past the
// end raises a warning and then either fails or becomes 0: with 4 images, index 4 is the first one
// affected. Without a list there is no count to compare with, and the index is kept as read.
bool TRVBulletItemInfo::ResolveImage(int32_t& index, TRVFReadContext& ctx) {
    const auto& hook = ctx.Data.Settings().OnRVFImageListNeeded;
    ImageList = hook ? hook(ImageListTag) : nullptr;
    if (ImageList != nullptr && index >= ImageList->Count()) {
        ctx.Warnings |= warnImageIndexReplaced;
        if ((ctx.RVFOptions & rvfoConvLargeImageIdxToZero) == 0) {
            return false;
        }
        index = 0;
    }
    return true;
}

bool TRVBulletItemInfo::ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) {
    int32_t listTag = 0, index = 0;
    if (!header.ReadOptional(listTag) || !header.ReadOptional(index)) {
        return false;
    }
    // Stored before ResolveImage, which reads this member. ImageIndex follows afterwards, because
    // the call may have replaced the index.
    ImageListTag = listTag;
    if (!ResolveImage(index, ctx)) {
        return false;
    }
    ImageIndex = index;
    return true;
}

bool TRVBulletItemInfo::WriteRVFRecord(std::string& out, std::string_view name,
                                       const TRVFWriteContext& ctx, bool forceSameAsPrev) const {
    TRVFHeaderBuilder header;
    // One line for the name plus the properties. Hotspots share this method, and their own
    // WriteRVFHeaderTail adds the hot index to the header without changing the line count.
    BuildHeader(header, ExtraPropertyCount() + 1, 0, forceSameAsPrev, ctx);
    WriteRVFHeaderTail(header, ctx);
    header.WriteTo(out);
    AppendTextLine(out, name);
    WriteExtraProperties(out);
    return true;
}

std::unique_ptr<TCustomRVItemInfo> TRVBulletItemInfo::CreateEmpty(TCustomRVData* owner) const {
    return std::make_unique<TRVBulletItemInfo>(owner);
}

void TRVHotspotItemInfo::Assign(const TCustomRVItemInfo& source) {
    TRVBulletItemInfo::Assign(source);
    if (const auto* other = As<TRVHotspotItemInfo>(source)) {
        HotImageIndex = other->HotImageIndex;
    }
}

void TRVHotspotItemInfo::WriteRVFHeaderTail(TRVFHeaderBuilder& header,
                                            const TRVFWriteContext& ctx) const {
    // The hot index comes after the bullet's fields, so the first two fields mean the same in both
    // kinds.
    TRVBulletItemInfo::WriteRVFHeaderTail(header, ctx);
    header.Add(HotImageIndex);
}

// Reads the bullet's fields itself instead of calling the parent, because the hot index needs the
// normal index as stored, before any replacement.
bool TRVHotspotItemInfo::ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) {
    int32_t listTag = 0, index = 0;
    if (!header.ReadOptional(listTag) || !header.ReadOptional(index)) {
        return false;
    }
    // A header without a hot index uses the normal one: index 2 alone gives 2 for both.
    int32_t hotIndex = index;
    if (!header.ReadOptional(hotIndex)) {
        return false;
    }
    ImageListTag = listTag;
    // The two indexes are checked separately. With 4 images and conversion to zero allowed, 2 and
    // 7 become 2 and 0.
    if (!ResolveImage(index, ctx) || !ResolveImage(hotIndex, ctx)) {
        return false;
    }
    ImageIndex = index;
    HotImageIndex = hotIndex;
    return true;
}

std::unique_ptr<TCustomRVItemInfo> TRVHotspotItemInfo::CreateEmpty(TCustomRVData* owner) const {
    return std::make_unique<TRVHotspotItemInfo>(owner);
}

// ---- list markers --------------------------------------------------------------------

void TRVMarkerItemInfo::Assign(const TCustomRVItemInfo& source) {
    TRVRectItemInfo::Assign(source);
    if (const auto* other = As<TRVMarkerItemInfo>(source)) {
        ListNo = other->ListNo;
        Level = other->Level;
        StartFrom = other->StartFrom;
        Reset = other->Reset;
        // The computed number is copied too, so a copy can be written with the right number before
        // any recount.
        Counter = other->Counter;
    }
}

void TRVMarkerItemInfo::WriteRVFHeaderTail(TRVFHeaderBuilder& header,
                                           const TRVFWriteContext& ctx) const {
    header.Add(ListNo).Add(Level).Add(StartFrom).Add(Reset ? 1 : 0);
}

bool TRVMarkerItemInfo::ReadRVFHeaderTail(TRVFHeaderParser& header, TRVFReadContext& ctx) {
    // The starting values describe a marker without a list, at level 0, counting from 1 with no
    // reset. The fields are stored together after the last read, so a bad header changes nothing.
    int32_t listNo = -1, level = 0, startFrom = 1, reset = 0;
    if (!header.ReadOptional(listNo) || !header.ReadOptional(level) ||
        !header.ReadOptional(startFrom) || !header.ReadOptional(reset)) {
        return false;
    }
    ListNo = listNo;
    Level = level;
    StartFrom = startFrom;
    Reset = reset != 0;
    return true;
}

bool TRVMarkerItemInfo::WriteRVFRecord(std::string& out, std::string_view name,
                                       const TRVFWriteContext& ctx, bool forceSameAsPrev) const {
    // The marker is stored with its computed number, so a reader that sees only part of
    // the list (a pasted selection) still shows the same number.
    TRVFHeaderBuilder header;
    // A marker's record has no name or property lines, so the count is 0. The caller's
    // forceSameAsPrev is not used: the marker keeps its own paragraph start.
    BuildHeader(header, 0, 0, false, ctx);
    // Does not use WriteRVFHeaderTail: Counter goes where StartFrom is read, and 1 where Reset is
    // read. A marker showing 7 comes back with StartFrom 7 and Reset true, whatever its original
    // settings were.
    header.Add(ListNo).Add(Level).Add(Counter).Add(1);
    header.WriteTo(out);
    return true;
}

std::unique_ptr<TCustomRVItemInfo> TRVMarkerItemInfo::CreateEmpty(TCustomRVData* owner) const {
    return std::make_unique<TRVMarkerItemInfo>(owner);
}

}  // namespace kestrio::doc
