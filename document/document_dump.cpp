// The JSON description of documents and style sheets.

#include "document/document_dump.h"

#include "document/rv_style.h"
#include "document/rv_table.h"
#include "platform/text/code_page.h"

namespace kestrio::doc {

namespace {

using nlohmann::json;

// JSON strings must be UTF-8: nlohmann's dump() throws by default on invalid bytes, so document
// text passes through here or AnsiUtf8 before it is stored.
std::string Utf8(const std::u16string& text) {
    return text::Utf16ToUtf8(text);
}

// Style names and font names are ANSI in the system code page.
std::string AnsiUtf8(const std::string& ansi) {
    return text::AnsiToUtf8(ansi);
}

// A tag holds either a string or a 32-bit number. An empty string becomes null, while the number 0
// stays 0, so the two remain distinct in the output.
json TagJson(const TRVTag& tag) {
    if (const auto* text = std::get_if<std::string>(&tag)) {
        if (text->empty()) {
            return nullptr;
        }
        return AnsiUtf8(*text);
    }
    return std::get<int32_t>(tag);
}

json CheckpointJson(const TRVCPInfo& checkpoint) {
    // nlohmann makes an object of a braced list when every element is a pair starting with a
    // string, and an array otherwise. The functions below build their objects this way; one
    // element of another shape would turn the whole result into an array. The chain links of the
    // checkpoint are not written.
    return {{"name", AnsiUtf8(checkpoint.Name)},
            {"tag", TagJson(checkpoint.Tag)},
            {"raiseEvent", checkpoint.RaiseEvent}};
}

// A missing graphic gives null. Otherwise the full content goes out as hex, two digits per byte,
// so a 1000-byte picture adds 2000 characters.
json GraphicJson(const std::shared_ptr<TGraphic>& graphic) {
    if (!graphic) {
        return nullptr;
    }
    return {{"class", std::string(graphic->ClassName())},
            {"width", graphic->Width()},
            {"height", graphic->Height()},
            {"bytes", graphic->Bytes().size()},
            {"hex", HexOf(graphic->Bytes())}};
}

// The built-in kinds have fixed style numbers, matched first. The sign decides the rest: zero and
// up is text, and a negative number without a case here is an item type registered from elsewhere.
const char* KindName(int32_t styleNo) {
    switch (styleNo) {
        case kindBreak:
            return "break";
        case kindPicture:
            return "picture";
        case kindHotspot:
            return "hotspot";
        case kindControl:
            return "control";
        case kindBullet:
            return "bullet";
        case kindHotPicture:
            return "hotPicture";
        case kindListMarker:
            return "listMarker";
        case kindTable:
            return "table";
        default:
            return styleNo >= 0 ? "text" : "registered";
    }
}

// Adds its keys to an object that already exists, unlike the functions that return a new value.
void RectFields(json& out, const TRVRectItemInfo& item) {
    out["vAlign"] = item.VAlign;
    out["vShift"] = item.VShift;
    out["vShiftAbs"] = item.VShiftAbs;
    out["spacing"] = item.Spacing;
}

// A cell is itself a run of items, so this calls DumpItems again. The cycle runs DumpItems,
// ItemJson, TableJson, CellJson and goes one round deeper for each table nested in a cell. The
// visible borders form an array in the order left, right, top, bottom.
json CellJson(const TRVTableCellData& cell) {
    return {{"colSpan", cell.ColSpan},
            {"rowSpan", cell.RowSpan},
            {"color", cell.Color},
            {"borderColor", cell.BorderColor},
            {"borderLightColor", cell.BorderLightColor},
            {"bestWidth", cell.BestWidth},
            {"bestHeight", cell.BestHeight},
            {"visibleBorders",
             {cell.VisibleBorders.Left, cell.VisibleBorders.Right, cell.VisibleBorders.Top,
              cell.VisibleBorders.Bottom}},
            {"vAlign", cell.VAlign},
            {"backgroundStyle", cell.BackgroundStyle},
            {"backgroundImage", GraphicJson(cell.BackgroundImage)},
            {"items", DumpItems(cell)},
            {"endCheckpoint",
             cell.EndCheckpoint() ? CheckpointJson(*cell.EndCheckpoint()) : json(nullptr)}};
}

json TableJson(const TRVTableItemInfo& table) {
    // Starting from json::array() matters for empty tables and rows: a default json is null and
    // would be printed as null instead of [].
    json rows = json::array();
    for (const auto& row : table.Rows) {
        json cells = json::array();
        for (const auto& cell : row.Cells) {
            // A null cell keeps its place in the array, so the index of a cell in the output is
            // still its column in the row.
            cells.push_back(cell ? CellJson(*cell) : json(nullptr));
        }
        rows.push_back({{"vAlign", row.VAlign}, {"cells", cells}});
    }
    return {{"options", table.Options},
            {"printOptions", table.PrintOptions},
            {"bestWidth", table.BestWidth},
            {"color", table.Color},
            {"backgroundStyle", table.BackgroundStyle},
            {"headingRowCount", table.HeadingRowCount},
            {"textRowSeparator", AnsiUtf8(table.TextRowSeparator)},
            {"textColSeparator", AnsiUtf8(table.TextColSeparator)},
            {"borderWidth", table.BorderWidth},
            {"borderColor", table.BorderColor},
            {"borderLightColor", table.BorderLightColor},
            {"borderStyle", table.BorderStyle},
            {"borderVSpacing", table.BorderVSpacing},
            {"borderHSpacing", table.BorderHSpacing},
            {"cellBorderWidth", table.CellBorderWidth},
            {"cellBorderColor", table.CellBorderColor},
            {"cellBorderLightColor", table.CellBorderLightColor},
            {"cellPadding", table.CellPadding},
            {"cellBorderStyle", table.CellBorderStyle},
            {"vRuleWidth", table.VRuleWidth},
            {"vRuleColor", table.VRuleColor},
            {"hRuleWidth", table.HRuleWidth},
            {"hRuleColor", table.HRuleColor},
            {"cellVSpacing", table.CellVSpacing},
            {"cellHSpacing", table.CellHSpacing},
            {"vOutermostRule", table.VOutermostRule},
            {"hOutermostRule", table.HOutermostRule},
            {"backgroundImage", GraphicJson(table.BackgroundImage)},
            {"rows", rows}};
}

// Writes the fields common to all items, then tests the item against one class after another. The
// tests are separate ifs, not a chain, so an item collects the fields of each class it derives
// from.
json ItemJson(const TCustomRVData& data, int itemNo) {
    const TCustomRVItemInfo& item = data.GetItem(itemNo);
    const std::string& raw = data.GetItemTextRaw(itemNo);
    // nlohmann::json keeps object keys sorted, so the order in which keys are added here and below
    // does not show in the output or affect a comparison.
    json out = {{"kind", KindName(item.StyleNo)},
                {"styleNo", item.StyleNo},
                {"paraNo", item.ParaNo},
                {"options", item.ItemOptions},
                {"tag", TagJson(item.Tag)}};
    // Only a text item with the ioUnicode bit counts as Unicode. Other items, including non-text
    // ones, get their raw bytes in hex as well.
    bool unicode = item.IsText() && (item.ItemOptions & ioUnicode) != 0;
    // Unicode text is stored as two-byte units, so an odd length cannot be decoded. Such an item
    // gets a null text and its raw bytes: 5 bytes give 10 hex digits. The check must come before
    // GetItemTextW is called.
    if (unicode && raw.size() % 2 != 0) {
        out["text"] = nullptr;
        out["rawHex"] = HexOf(raw);
    } else {
        out["text"] = Utf8(data.GetItemTextW(itemNo));
        // The converted text alone may not show which bytes an ANSI item holds, so they are added
        // here. For sound Unicode text the key is absent.
        if (!unicode) {
            out["rawHex"] = HexOf(raw);
        }
    }
    // Without a checkpoint the key is left out altogether, whereas endCheckpoint of a cell or
    // document is present and null.
    if (item.Checkpoint) {
        out["checkpoint"] = CheckpointJson(*item.Checkpoint);
    }
    // dynamic_cast on a pointer gives null when the item is not of that class, so the keys below
    // appear only for matching items.
    if (const auto* nonText = dynamic_cast<const TRVNonTextItemInfo*>(&item)) {
        out["deleteProtect"] = nonText->DeleteProtect;
    }
    if (const auto* line = dynamic_cast<const TRVBreakItemInfo*>(&item)) {
        out["lineWidth"] = line->LineWidth;
        out["lineStyle"] = line->LineStyle;
        out["lineColor"] = line->LineColor;
    }
    if (const auto* rect = dynamic_cast<const TRVRectItemInfo*>(&item)) {
        RectFields(out, *rect);
    }
    if (const auto* picture = dynamic_cast<const TRVGraphicItemInfo*>(&item)) {
        out["picture"] = GraphicJson(picture->Picture);
        out["imageWidth"] = picture->ImageWidth;
        out["imageHeight"] = picture->ImageHeight;
        out["minHeightOnPage"] = picture->MinHeightOnPage;
        out["transparent"] = picture->Transparent;
        out["transparentMode"] = picture->TransparentMode;
        out["transparentColor"] = picture->TransparentColor;
    }
    if (const auto* control = dynamic_cast<const TRVControlItemInfo*>(&item)) {
        // An item may have no control attached. Both branches are spelled as json because the two
        // sides of ?: need a common type.
        out["control"] = control->Control
                             ? json{{"class", control->Control->ClassName},
                                    {"name", control->Control->Name},
                                    {"streamHex", HexOf(control->Control->ComponentStream)}}
                             : json(nullptr);
        out["minHeightOnPage"] = control->MinHeightOnPage;
        out["resizable"] = control->Resizable;
    }
    if (const auto* bullet = dynamic_cast<const TRVBulletItemInfo*>(&item)) {
        // The tag of the attached image list wins; the number stored in the item is used when no
        // list is attached.
        out["imageListTag"] = bullet->ImageList ? bullet->ImageList->Tag() : bullet->ImageListTag;
        out["imageIndex"] = bullet->ImageIndex;
    }
    if (const auto* hotspot = dynamic_cast<const TRVHotspotItemInfo*>(&item)) {
        out["hotImageIndex"] = hotspot->HotImageIndex;
    }
    if (const auto* marker = dynamic_cast<const TRVMarkerItemInfo*>(&item)) {
        out["listNo"] = marker->ListNo;
        out["level"] = marker->Level;
        out["startFrom"] = marker->StartFrom;
        out["reset"] = marker->Reset;
        // The counter is current because DumpItems refreshes the counters before it calls this
        // function.
        out["counter"] = marker->Counter;
    }
    if (const auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
        // Descends into the cells, and through them into any tables they contain.
        out["table"] = TableJson(*table);
    }
    return out;
}

// The fields shared by text, paragraph and list styles. FontJson, ParaJson and ListJson start from
// this object and add their own keys.
json BaseJson(const TCustomRVInfo& info) {
    return {{"baseStyleNo", info.BaseStyleNo},
            {"styleName", AnsiUtf8(info.StyleName)},
            {"standard", info.Standard}};
}

// The order is left, right, top, bottom, the same as in the visibleBorders arrays. Four plain
// numbers make a JSON array, so a reader has to know the order.
json RectJson(const TRVRect& rect) {
    return {rect.Left, rect.Right, rect.Top, rect.Bottom};
}

json FontJson(const TFontInfo& font) {
    json out = BaseJson(font);
    // update() merges the keys into the base object and would overwrite one of the same name, so
    // new keys must not reuse baseStyleNo, styleName or standard.
    out.update({{"charset", font.Charset},
                {"fontName", AnsiUtf8(font.FontName)},
                {"size", font.Size},
                {"style", font.Style},
                {"vShift", font.VShift},
                {"color", font.Color},
                {"backColor", font.BackColor},
                {"hoverBackColor", font.HoverBackColor},
                {"hoverColor", font.HoverColor},
                {"styleEx", font.StyleEx},
                {"jump", font.Jump},
                {"jumpCursor", font.JumpCursor},
                {"charScale", font.CharScale},
                {"charSpacing", font.CharSpacing},
                {"nextStyleNo", font.NextStyleNo},
                {"biDiMode", font.BiDiMode},
                {"unicode", font.Unicode},
                {"protection", font.Protection},
                {"options", font.Options}});
    return out;
}

json ParaJson(const TParaInfo& para) {
    json out = BaseJson(para);
    const TRVBorder& border = para.Border;
    // Border and background are nested objects, so their color keys do not clash with each other.
    out.update({{"firstIndent", para.FirstIndent},
                {"leftIndent", para.LeftIndent},
                {"rightIndent", para.RightIndent},
                {"spaceBefore", para.SpaceBefore},
                {"spaceAfter", para.SpaceAfter},
                {"alignment", para.Alignment},
                {"border",
                 {{"width", border.Width},
                  {"internalWidth", border.InternalWidth},
                  {"color", border.Color},
                  {"style", border.Style},
                  {"visibleBorders",
                   {border.VisibleBorders.Left, border.VisibleBorders.Right,
                    border.VisibleBorders.Top, border.VisibleBorders.Bottom}},
                  {"borderOffsets", RectJson(border.BorderOffsets)}}},
                {"background",
                 {{"color", para.Background.Color},
                  {"borderOffsets", RectJson(para.Background.BorderOffsets)}}},
                {"nextParaNo", para.NextParaNo},
                {"lineSpacing", para.LineSpacing},
                {"lineSpacingType", para.LineSpacingType},
                {"options", para.Options},
                {"biDiMode", para.BiDiMode}});
    return out;
}

json ListJson(const TRVListInfo& list) {
    json out = BaseJson(list);
    json levels = json::array();
    for (const TRVListLevel& level : list.Levels) {
        // A level without an image list or picture gets null for it, which is what a default json
        // is. Unlike GraphicJson, the picture here is the bare hex string, without class or size.
        // The format string goes out twice: the narrow one as hex, byte for byte, and the wide one
        // as text.
        levels.push_back({{"listType", level.ListType},
                          {"startFrom", level.StartFrom},
                          {"imageList", level.ImageList ? json(level.ImageList->Tag()) : json()},
                          {"imageIndex", level.ImageIndex},
                          {"leftIndent", level.LeftIndent},
                          {"firstIndent", level.FirstIndent},
                          {"markerIndent", level.MarkerIndent},
                          {"markerAlignment", level.MarkerAlignment},
                          {"picture", level.Picture ? json(HexOf(level.Picture->Bytes())) : json()},
                          {"font",
                           {{"charset", level.Font.Charset},
                            {"color", level.Font.Color},
                            {"height", level.Font.Height},
                            {"name", AnsiUtf8(level.Font.Name)},
                            {"style", level.Font.Style}}},
                          {"options", level.Options},
                          {"formatStringHex", HexOf(level.FormatString)},
                          {"formatStringW", Utf8(level.FormatStringW)}});
    }
    // A list style without levels prints an empty array.
    out["levels"] = levels;
    out["oneLevelPreview"] = list.OneLevelPreview;
    return out;
}

}  // namespace

std::string HexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The byte has to be unsigned: as a signed char, 0xAF would be negative and index before the
    // digit table. Here it gives 10 and 15, so "AF". Zero bytes are handled like others, since the
    // view carries its own length.
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

json DumpItems(const TCustomRVData& data) {
    // Has to run before the loop, since ItemJson prints the counters of list markers as they
    // stand. Cells come back through this function, so each cell has its own counters refreshed as
    // well.
    data.UpdateListMarkerCounters();
    json items = json::array();
    for (int i = 0; i < data.ItemCount(); ++i) {
        // Array position equals item number.
        items.push_back(ItemJson(data, i));
    }
    return items;
}

// Each collection is written in index order without an explicit number, so an entry's place in its
// array is its style number.
json DumpStyleSheet(const TRVStyle& style) {
    json text = json::array(), para = json::array(), list = json::array();
    for (int i = 0; i < style.TextStyles.Count(); ++i) {
        text.push_back(FontJson(style.TextStyles[i]));
    }
    for (int i = 0; i < style.ParaStyles.Count(); ++i) {
        para.push_back(ParaJson(style.ParaStyles[i]));
    }
    for (int i = 0; i < style.ListStyles.Count(); ++i) {
        list.push_back(ListJson(style.ListStyles[i]));
    }
    return {{"name", AnsiUtf8(style.Name)},
            {"textStyles", text},
            {"paraStyles", para},
            {"listStyles", list},
            {"spacesInTab", style.SpacesInTab},
            {"defUnicodeStyle", style.DefUnicodeStyle},
            {"defCodePage", style.DefCodePage}};
}

// The fields are written even when `loaded` is false, so check that key before relying on the
// margins and widths.
json DumpLayout(const TRVLayoutInfo& layout) {
    return {{"loaded", layout.Loaded},
            {"leftMargin", layout.LeftMargin},
            {"rightMargin", layout.RightMargin},
            {"topMargin", layout.TopMargin},
            {"bottomMargin", layout.BottomMargin},
            {"minTextWidth", layout.MinTextWidth},
            {"maxTextWidth", layout.MaxTextWidth},
            {"biDiMode", layout.BiDiMode},
            {"firstParaPartial", layout.FirstParaPartial},
            {"lastParaPartial", layout.LastParaPartial},
            {"firstListNo", layout.FirstListNo},
            {"firstListLevel", layout.FirstListLevel}};
}

// The colour comes from the caller as a separate argument; style and bitmap come from the
// background object. The bitmap is null when there is none.
json DumpBackground(const TRVBackground& background, TColor color) {
    return {{"color", color},
            {"style", BackgroundStyleName(background.Style)},
            {"bitmap", GraphicJson(background.Bitmap)}};
}

json DumpDocument(const TCustomRVData& data) {
    // DumpItems covers the whole tree, tables included, while the end checkpoint and the warnings
    // come from the top-level data alone.
    json out = {{"items", DumpItems(data)},
                {"endCheckpoint",
                 data.EndCheckpoint() ? CheckpointJson(*data.EndCheckpoint()) : json(nullptr)},
                {"checkpointCount", data.CheckpointCount()},
                {"warnings", data.RVFWarnings}};
    // The styles key is missing, not null, when the document has no style sheet.
    if (const TRVStyle* style = data.GetRVStyle()) {
        out["styles"] = DumpStyleSheet(*style);
    }
    return out;
}

}  // namespace kestrio::doc
