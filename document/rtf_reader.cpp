// The RTF reader: a tokenizer and a group-state machine in one pass. Groups are kept on an
// explicit stack (bounded), so hostile nesting cannot exhaust the call stack. The content
// is built in a scratch document that replaces the target's items only when the whole
// stream has been read.
#include "document/rtf_reader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/document_error.h"
#include "document/link_targets.h"
#include "document/rtf_writer.h"
#include "document/rv_data.h"
#include "document/rv_item.h"
#include "document/rv_style.h"
#include "document/rv_table.h"
#include "document/unicode_text.h"
#include "platform/text/code_page.h"

namespace kestrio::doc {

namespace {

// Read walks the bytes once and passes braces to OpenGroup and CloseGroup, backslashes to
// ReadControl and the rest to HandleText. Text moves through two stages: pendingBytes_ holds
// undecoded bytes, runText_ holds decoded units of one look, and FlushRun makes a text item of the
// run. TargetFor decides whether an item goes to the document or to a table cell; finished rows
// wait until FinishTable builds one table item from them. Since state changes apply to what
// follows, pending bytes or runs must be flushed before the change. Styles are found in, or added
// to, the given style sheet as items are made.
constexpr size_t kMaxGroupDepth = 200;

enum class TDestination {
    Normal,
    Skip,
    FontTable,
    ColorTable,
    Picture,
    ListNumbering,
    ListText,
    FieldInstruction
};

struct TCharState {
    int Font = -1;  // -1: the default font
    int HalfPoints = 24;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    int Color = 0;  // colour table index, 0 automatic
    int Back = 0;
    int Link = -1;  // the hyperlink target the text is the result of, -1 none

    bool SameLook(const TCharState& other) const {
        return Font == other.Font && HalfPoints == other.HalfPoints && Bold == other.Bold &&
               Italic == other.Italic && Underline == other.Underline && Strike == other.Strike &&
               Color == other.Color && Back == other.Back && Link == other.Link;
    }
};

// An old-style list paragraph (\pn) or a list paragraph of a list table (\ls).
struct TListSpec {
    TRVListType Type = rvlstBullet;
    int StartFrom = 1;
    // A font table number. While it matches no entry, ListStyleFor leaves the level's own font as
    // it is.
    int Font = -1;
    int IndentTwips = 0;
    // Bullet text as raw bytes; used only when BulletUnits is empty.
    std::string BulletBytes;
    std::u16string BulletUnits;
};

// Paragraph properties in twips, replaced as a whole by \pard, which therefore also ends table and
// list membership. They are turned into a style when the first item of a paragraph is added.
struct TParaState {
    TRVAlignment Alignment = rvaLeft;
    int LeftTwips = 0;
    int RightTwips = 0;
    int FirstTwips = 0;
    int BeforeTwips = 0;
    int AfterTwips = 0;
    int LineTwips = 0;
    // When set, LineTwips is a multiple in 240ths of a line instead of a distance.
    bool LineMultiple = false;
    bool InTable = false;
    bool PageBreakBefore = false;
    std::optional<TListSpec> List;
};

// Everything a closing brace restores. Opening a group pushes a copy and closing it pops that
// copy, so changes made inside do not leak out.
struct TGroupState {
    TCharState Char;
    TParaState Para;
    TDestination Destination = TDestination::Normal;
    int UnicodeSkip = 1;
};

struct TFontEntry {
    std::string Name;
    // DEFAULT_CHARSET makes FontCodePage use the document's code page.
    int Charset = DEFAULT_CHARSET;
};

// A border side as RTF draws it: a width in twips (0: none) and a colour table index.
struct TBorderSide {
    int Twips = 0;
    int Color = 0;
};

// A width as RTF gives it: 3 twips, 2 fiftieths of a percent, else automatic.
struct TRTFWidth {
    int Unit = 0;
    int Value = 0;

    // As a table's or a cell's BestWidth.
    int32_t BestWidth() const {
        if (Unit == 3 && Value > 0) {
            return std::max(1, Value / kTwipsPerPixel);
        }
        if (Unit == 2 && Value > 0) {
            return -std::max(1, Value / 50);
        }
        return 0;
    }
};

struct TCellDefinition {
    bool MergeFirst = false;
    bool MergeNext = false;
    bool VMergeFirst = false;
    bool VMergeNext = false;
    int Color = 0;
    TBorderSide Borders[4];  // top, left, bottom, right
    TRTFWidth Width;
};

// The properties of a row that become the table's.
struct TRowDefinition {
    TBorderSide Borders[4];
    TRTFWidth Width;
};

struct TPictureState {
    // Empty means that no supported format was named, and the picture is then dropped.
    std::string ClassName;
    // The data is a bitmap without its file header, which FinishPicture puts in front.
    bool Dib = false;
    std::string Hex;
    std::string Binary;
    int GoalWidth = 0;
    int GoalHeight = 0;
};

// Where paragraphs go: the document itself or a cell of the table being read.
struct TTarget {
    TCustomRVData* Data = nullptr;
    // Tells whether the next item continues a paragraph (ParaNo -1) or has to start one.
    bool ParagraphOpen = false;
};

class TRTFReader {
  public:
    TRTFReader(TCustomRVData& scratch, TRVStyle& style) : scratch_(scratch), style_(style) {
        top_.Data = &scratch_;
    }

    bool Read(std::string_view rtf);

  private:
    // Tokens.
    bool ReadControl();
    bool HandleWord(const std::string& word, bool hasParam, int param);
    void HandleSymbol(char symbol);
    void HandleText(char c);
    bool OpenGroup();
    bool CloseGroup();
    bool SkippingFallback();

    // Text.
    unsigned FontCodePage(int font) const;
    void FlushBytes();
    void EmitUnits(std::u16string_view units);
    void FlushRun();
    void EndParagraph();
    void AddTextItem(const TCharState& look, std::u16string_view text);
    void AddNonText(std::unique_ptr<TCustomRVItemInfo> item);
    TTarget& TargetFor(bool inTable);
    void OpenParagraph(TTarget& target, int firstItem);
    int TextStyleFor(const TCharState& look, std::u16string_view text);
    int ParaStyleFor(const TParaState& para);
    int ListStyleFor(const TListSpec& list);
    TColor ColorAt(int index, TColor automatic) const;

    // Tables and pictures.
    void EndCell();
    void EndRow();
    void FinishTable();
    // The borders and widths of the table's first row and of its cells' definitions.
    template <class Definition>
    void ApplyBordersAndWidths(TRVTableItemInfo& table, Definition definition);
    void FinishPicture();

    // The innermost group. It needs at least one open group, and the reference lasts only until
    // the next push or pop.
    TGroupState& State() { return groups_.back(); }
    TCellDefinition& pendingDefinition() { return pendingDefinition_; }
    // The ParaNo for the first item of a new paragraph; a list paragraph gets its marker
    // first and its item continues the marker's paragraph (-1).
    int StartParagraphItems(TCustomRVData& data, const TParaState& para);

    TCustomRVData& scratch_;
    TRVStyle& style_;
    std::string_view in_;
    size_t pos_ = 0;
    std::vector<TGroupState> groups_;
    // Set by \* and used up by the next control word.
    bool starred_ = false;
    int fallbackToSkip_ = 0;

    unsigned ansiCodePage_ = 1252;
    int defaultFont_ = 0;
    std::map<int, TFontEntry> fonts_;
    int fontTableCurrent_ = 0;
    // Kept as bytes until the entry ends, because the code page depends on the entry's charset.
    std::string fontNameBytes_;
    // An entry without components is stored as nullopt and means the automatic colour.
    std::vector<std::optional<TColor>> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    // Tells an entry with no components from black, where all three are given as 0.
    bool colorSet_ = false;

    // Bytes wait here because a multi-byte character can arrive as several \'xx escapes and must
    // be decoded in one piece.
    std::string pendingBytes_;
    unsigned pendingCodePage_ = 0;
    std::u16string runText_;
    TCharState runLook_;
    bool hasRun_ = false;
    // Set by \line; the next item added to the open paragraph becomes the first of a new line.
    bool lineBreakPending_ = false;
    // Stays set until a paragraph opens in the document itself, so cell paragraphs do not use it
    // up.
    bool pageBreakPending_ = false;

    TTarget top_;
    // The table being read: finished rows, the row being read, the latest row definition.
    bool inTable_ = false;
    // Grows in step with rowDefinitions_: index r in both is the same row.
    std::vector<std::vector<std::unique_ptr<TCustomRVData>>> rows_;
    std::vector<std::vector<TCellDefinition>> rowDefinitions_;
    std::vector<std::unique_ptr<TCustomRVData>> rowCells_;
    // Cleared by \trowd only, so a row without its own definition uses the previous one.
    std::vector<TCellDefinition> definitions_;
    TCellDefinition pendingDefinition_;
    // Points into the last element of rowCells_, which owns the data. The cell is a separate heap
    // object, so the pointer survives growth of the vector.
    TTarget cell_;

    TPictureState picture_;
    TListSpec listBeingRead_;

    // Borders: the side the next \\brdrw and \\brdrcf describe.
    TBorderSide* border_ = nullptr;
    TRowDefinition row_;
    TRowDefinition firstRow_;
    bool firstRowSeen_ = false;

    // Fields: the instruction being read, and the hyperlink targets met so far.
    std::string instructionBytes_;
    std::u16string instruction_;
    std::vector<std::u16string> links_;
    void FlushInstruction();
    void FinishFieldInstruction();
};

// Returns false for input that does not start as RTF or breaks its syntax, including a brace too
// many or too few.
bool TRTFReader::Read(std::string_view rtf) {
    in_ = rtf;
    while (pos_ < in_.size() && std::isspace(static_cast<unsigned char>(in_[pos_]))) {
        ++pos_;
    }
    if (in_.substr(pos_, 5) != "{\\rtf") {
        return false;
    }
    while (pos_ < in_.size()) {
        char c = in_[pos_];
        if (c == '{') {
            ++pos_;
            if (!OpenGroup()) {
                return false;
            }
        } else if (c == '}') {
            ++pos_;
            if (!CloseGroup()) {
                return false;
            }
            if (groups_.empty()) {
                // The outer group is closed: only padding may follow, not another group.
                if (in_.find_first_of("{}", pos_) != std::string_view::npos) {
                    return false;
                }
                break;
            }
        } else if (c == '\\') {
            ++pos_;
            if (!ReadControl()) {
                return false;
            }
        } else {
            ++pos_;
            if (groups_.empty()) {
                return false;
            }
            // Raw line ends are layout of the source and not characters, so they do not count as
            // fallback; in running text HandleText then drops them.
            if (c == '\r' || c == '\n' || !SkippingFallback()) {
                HandleText(c);
            }
        }
    }
    // The input stopped inside a group, so it is truncated.
    if (!groups_.empty()) {
        return false;
    }
    FlushBytes();
    FlushRun();
    if (hasRun_ || top_.ParagraphOpen || cell_.ParagraphOpen) {
        EndParagraph();
    }
    // A table at the very end has no later paragraph that would close it through TargetFor.
    FinishTable();
    return true;
}

bool TRTFReader::OpenGroup() {
    // The bytes must be decoded while the group they belong to is still on top.
    FlushBytes();
    fallbackToSkip_ = 0;
    if (groups_.size() >= kMaxGroupDepth) {
        return false;
    }
    // A child group starts with its parent's state, and the outermost one with the defaults.
    groups_.push_back(groups_.empty() ? TGroupState{} : groups_.back());
    starred_ = false;
    return true;
}

bool TRTFReader::CloseGroup() {
    FlushBytes();
    fallbackToSkip_ = 0;
    if (groups_.empty()) {
        return false;
    }
    TGroupState closed = std::move(groups_.back());
    groups_.pop_back();
    TDestination parent = groups_.empty() ? TDestination::Normal : groups_.back().Destination;
    if (closed.Destination == TDestination::FieldInstruction &&
        parent != TDestination::FieldInstruction) {
        FinishFieldInstruction();
    } else if (closed.Destination == TDestination::Picture && parent != TDestination::Picture) {
        FinishPicture();
    } else if (closed.Destination == TDestination::ListNumbering &&
               parent != TDestination::ListNumbering && !groups_.empty()) {
        groups_.back().Para.List = listBeingRead_;
    } else if (closed.Destination == TDestination::FontTable && !fontNameBytes_.empty()) {
        // A font entry in its own group ends with the group even without its ";".
        HandleText(';');
    }
    return true;
}

// Consumes the fallback characters that follow \uN.
bool TRTFReader::SkippingFallback() {
    if (fallbackToSkip_ > 0) {
        --fallbackToSkip_;
        return true;
    }
    return false;
}

// Entered with pos_ just behind the backslash. Returns false only for broken syntax or a failed
// word; unknown words are accepted and ignored.
bool TRTFReader::ReadControl() {
    if (pos_ >= in_.size()) {
        return false;
    }
    if (groups_.empty()) {
        return false;
    }
    char c = in_[pos_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
        ++pos_;
        if (c == '\'') {
            if (pos_ + 2 > in_.size() || !std::isxdigit(static_cast<unsigned char>(in_[pos_])) ||
                !std::isxdigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
                return false;
            }
            // The byte takes the same route as plain text. With code page 936, \'d6\'d0 puts D6
            // and D0 side by side in pendingBytes_, and they decode to one character.
            int byte = std::stoi(std::string(in_.substr(pos_, 2)), nullptr, 16);
            pos_ += 2;
            if (!SkippingFallback()) {
                HandleText(static_cast<char>(byte));
            }
            return true;
        }
        // An escaped backslash or brace is ordinary text.
        if (c == '\\' || c == '{' || c == '}') {
            if (!SkippingFallback()) {
                HandleText(c);
            }
            return true;
        }
        // A symbol may append units to runText_ directly, so earlier bytes have to get there
        // first.
        FlushBytes();
        // A control symbol counts as one fallback character and is then dropped without effect.
        if (!SkippingFallback()) {
            HandleSymbol(c);
        }
        return true;
    }
    size_t start = pos_;
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) &&
           pos_ - start < 32) {
        ++pos_;
    }
    std::string word(in_.substr(start, pos_ - start));
    bool negative = false;
    bool hasParam = false;
    long long param = 0;
    if (pos_ < in_.size() && in_[pos_] == '-') {
        negative = true;
        ++pos_;
    }
    size_t digits = 0;
    while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
        // Ten digits reach at most 9999999999, which fits long long. Further digits are consumed
        // but not added, so a long number cannot overflow.
        if (digits++ < 10) {
            param = param * 10 + (in_[pos_] - '0');
        }
        hasParam = true;
        ++pos_;
    }
    // One space after a word is its delimiter and belongs to it; a second space is text.
    if (pos_ < in_.size() && in_[pos_] == ' ') {
        ++pos_;
    }
    // Limits the number to what int holds, so that both it and its negative convert: 9999999999
    // becomes 2147483647.
    if (param > 0x7FFFFFFF) {
        param = 0x7FFFFFFF;
    }
    int value = static_cast<int>(negative ? -param : param);
    if (word == "bin") {
        // Binary data: skipped (or taken as picture data) whatever the state.
        if (value < 0 || static_cast<size_t>(value) > in_.size() - pos_) {
            return false;
        }
        if (State().Destination == TDestination::Picture) {
            picture_.Binary.append(in_.substr(pos_, static_cast<size_t>(value)));
        }
        // The bytes are stepped over by count because they may contain braces and backslashes.
        pos_ += static_cast<size_t>(value);
        // The word and its data together use up one fallback character.
        SkippingFallback();
        return true;
    }
    // The word may change font or look. In "a\b b" the first letter must join the run as not bold
    // before Bold is set.
    FlushBytes();
    if (SkippingFallback()) {
        return true;
    }
    return HandleWord(word, hasParam, value);
}

void TRTFReader::HandleSymbol(char symbol) {
    switch (symbol) {
        case '*':
            starred_ = true;
            break;
        case '~':
            EmitUnits(u"\u00A0");
            break;
        case '_':
            EmitUnits(u"\u2011");
            break;
        // A backslash before a line end means \par. With CR LF the backslash takes the CR, and the
        // LF is then dropped as a raw line end.
        case '\n':
        case '\r':
            HandleWord("par", false, 0);
            break;
        default:
            break;  // optional hyphen, index entries and the like
    }
}

void TRTFReader::HandleText(char c) {
    TDestination destination = State().Destination;
    switch (destination) {
        case TDestination::Normal:
        case TDestination::ListText:
            if (c == '\r' || c == '\n' || c == 0) {
                return;
            }
            if (destination == TDestination::ListText) {
                listBeingRead_.BulletBytes += c;
                return;
            }
            {
                unsigned codePage = FontCodePage(State().Char.Font);
                if (!pendingBytes_.empty() && codePage != pendingCodePage_) {
                    FlushBytes();
                }
                pendingCodePage_ = codePage;
                pendingBytes_ += c;
            }
            return;
        case TDestination::FontTable:
            if (c == ';') {
                TFontEntry& font = fonts_[fontTableCurrent_];
                unsigned codePage = FontCodePage(fontTableCurrent_);
                // Font names are kept in the system code page, as the style sheet holds them.
                font.Name = UnicodeRawToAnsi(0, AnsiToUnicodeRaw(codePage, fontNameBytes_));
                fontNameBytes_.clear();
            } else if (c != '\r' && c != '\n') {
                fontNameBytes_ += c;
            }
            return;
        case TDestination::ColorTable:
            if (c == ';') {
                colors_.push_back(colorSet_
                                      ? std::optional<TColor>(red_ | (green_ << 8) | (blue_ << 16))
                                      : std::nullopt);
                red_ = green_ = blue_ = 0;
                colorSet_ = false;
            }
            return;
        case TDestination::Picture:
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                picture_.Hex += c;
            }
            return;
        case TDestination::FieldInstruction:
            if (c != '\r' && c != '\n') {
                instructionBytes_ += c;
            }
            return;
        default:
            return;
    }
}

void TRTFReader::FlushInstruction() {
    if (!instructionBytes_.empty()) {
        instruction_ += RawToUnicode(AnsiToUnicodeRaw(ansiCodePage_, instructionBytes_));
        instructionBytes_.clear();
    }
}

// HYPERLINK "target", or HYPERLINK \\l "anchor" for a place in the document: the field's
// result becomes a link to it. Other fields leave their result as plain text.
void TRTFReader::FinishFieldInstruction() {
    FlushInstruction();
    std::u16string text = std::move(instruction_);
    instruction_.clear();
    size_t at = text.find_first_not_of(u" \t");
    if (at == std::u16string::npos || text.compare(at, 9, u"HYPERLINK") != 0 || groups_.empty()) {
        return;
    }
    at += 9;
    std::u16string prefix;
    auto skipSpaces = [&] {
        while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) {
            ++at;
        }
    };
    skipSpaces();
    if (text.compare(at, 2, u"\\l") == 0) {
        prefix = u"#";
        at += 2;
        skipSpaces();
    }
    std::u16string target;
    if (at < text.size() && text[at] == u'"') {
        size_t close = text.find(u'"', at + 1);
        target = text.substr(at + 1, close == std::u16string::npos ? close : close - at - 1);
    } else {
        size_t end = text.find_first_of(u" \t", at);
        target = text.substr(at, end == std::u16string::npos ? end : end - at);
    }
    if (target.empty()) {
        return;
    }
    links_.push_back(prefix + target);
    groups_.back().Char.Link = static_cast<int>(links_.size()) - 1;
}

// A negative number means the default font. Unknown fonts and fonts of the default charset use the
// document's code page.
unsigned TRTFReader::FontCodePage(int font) const {
    auto found = fonts_.find(font < 0 ? defaultFont_ : font);
    if (found == fonts_.end() || found->second.Charset == DEFAULT_CHARSET) {
        return ansiCodePage_;
    }
    unsigned codePage = CodePageOfCharset(found->second.Charset);
    // A charset whose code page resolves to a number below 3 names no specific page, so the
    // document's page is used.
    return text::ResolveCodePage(codePage) < 3 ? ansiCodePage_ : codePage;
}

void TRTFReader::FlushBytes() {
    if (pendingBytes_.empty()) {
        return;
    }
    // Emptied before EmitUnits is called: that may call FlushRun, which comes back here and must
    // find nothing left to do.
    std::string bytes = std::move(pendingBytes_);
    pendingBytes_.clear();
    EmitUnits(RawToUnicode(AnsiToUnicodeRaw(pendingCodePage_, bytes)));
}

// Adds decoded text to the current run or to a list's bullet text; in other destinations it is
// dropped.
void TRTFReader::EmitUnits(std::u16string_view units) {
    if (groups_.empty() || State().Destination != TDestination::Normal) {
        if (!groups_.empty() && State().Destination == TDestination::ListText) {
            listBeingRead_.BulletUnits += units;
        }
        return;
    }
    // A run has one look, so a change of look turns the collected text into an item before new
    // text is added.
    if (hasRun_ && !runLook_.SameLook(State().Char)) {
        FlushRun();
    }
    if (!hasRun_) {
        runLook_ = State().Char;
        hasRun_ = true;
    }
    runText_ += units;
}

void TRTFReader::FlushRun() {
    // Pending bytes are the end of this run and must be decoded before it is closed.
    FlushBytes();
    if (!hasRun_) {
        return;
    }
    std::u16string text = std::move(runText_);
    runText_.clear();
    hasRun_ = false;
    if (!text.empty()) {
        AddTextItem(runLook_, text);
    }
}

// Returns the place for the next item and moves between table and document as needed. Asking for
// the document finishes a table being read; asking for a cell starts the table and the cell when
// there is none.
TTarget& TRTFReader::TargetFor(bool inTable) {
    if (!inTable) {
        FinishTable();
        return top_;
    }
    if (!inTable_) {
        inTable_ = true;
        // The table will be an item of its own, so document text after it cannot continue the
        // paragraph before it.
        top_.ParagraphOpen = false;
    }
    // Cells are made on first use, since EndCell leaves cell_ empty.
    if (cell_.Data == nullptr) {
        rowCells_.push_back(std::make_unique<TCustomRVData>());
        rowCells_.back()->OwnSettings() = scratch_.Settings();
        cell_.Data = rowCells_.back().get();
        cell_.ParagraphOpen = false;
    }
    return cell_;
}

// Called after the paragraph's first items are added. firstItem is the index of the earliest one,
// which is the marker in a list, so the page break lands at the real start.
void TRTFReader::OpenParagraph(TTarget& target, int firstItem) {
    TCustomRVData& data = *target.Data;
    if (pageBreakPending_ && &target == &top_ && firstItem < data.ItemCount()) {
        data.SetPageBreakBefore(firstItem, true);
        pageBreakPending_ = false;
    }
    target.ParagraphOpen = true;
}

void TRTFReader::AddTextItem(const TCharState& look, std::u16string_view text) {
    const TParaState& para = State().Para;
    TTarget& target = TargetFor(para.InTable);
    TCustomRVData& data = *target.Data;
    int styleNo = TextStyleFor(look, text);
    int first = data.ItemCount();
    TRVTag tag = data.EmptyTag();
    if (look.Link >= 0 && data.TagsArePChars()) {
        tag = TagOfLinkTarget(links_[look.Link]);
    }
    if (!target.ParagraphOpen) {
        data.AddTextW(styleNo, StartParagraphItems(data, para), tag, text);
        OpenParagraph(target, first);
    } else {
        data.AddTextW(styleNo, -1, tag, text);
        if (lineBreakPending_) {
            data.GetItem(first).SetLineBreak(true);
        }
    }
    lineBreakPending_ = false;
}

void TRTFReader::AddNonText(std::unique_ptr<TCustomRVItemInfo> item) {
    // Text before the picture has to become an item first, or the order would be reversed.
    FlushRun();
    const TParaState& para = State().Para;
    TTarget& target = TargetFor(para.InTable);
    TCustomRVData& data = *target.Data;
    if (!target.ParagraphOpen) {
        int first = data.ItemCount();
        item->ParaNo = StartParagraphItems(data, para);
        data.AddItem("", std::move(item));
        OpenParagraph(target, first);
        lineBreakPending_ = false;
        return;
    }
    item->ParaNo = -1;
    int index = data.ItemCount();
    data.AddItem("", std::move(item));
    if (lineBreakPending_) {
        data.GetItem(index).SetLineBreak(true);
        lineBreakPending_ = false;
    }
}

int TRTFReader::StartParagraphItems(TCustomRVData& data, const TParaState& para) {
    int paraNo = ParaStyleFor(para);
    if (!para.List) {
        return paraNo;
    }
    // The marker takes the paragraph style and opens the paragraph, which is why -1 is returned
    // for the text or picture behind it.
    auto marker = std::make_unique<TRVMarkerItemInfo>(&data);
    marker->ListNo = ListStyleFor(*para.List);
    marker->StartFrom = para.List->StartFrom;
    marker->ParaNo = paraNo;
    data.AddItem("", std::move(marker));
    return -1;
}

void TRTFReader::EndParagraph() {
    FlushRun();
    // May finish a table: a \par whose paragraph is not in a table belongs to the document.
    TTarget& target = TargetFor(State().Para.InTable);
    // A closed paragraph means nothing was added since the last one ended. In "a\par\par" the
    // second \par finds that state and adds an empty item, so the blank line is kept.
    if (!target.ParagraphOpen || lineBreakPending_) {
        // An empty paragraph or an empty last line still holds an (empty) text item.
        AddTextItem(State().Char, u"");
    }
    target.ParagraphOpen = false;
}

// Index 0, indices outside the table and empty entries all give the caller's automatic colour:
// clWindowText for text, clNone for backgrounds.
TColor TRTFReader::ColorAt(int index, TColor automatic) const {
    if (index <= 0 || index >= static_cast<int>(colors_.size()) || !colors_[index]) {
        return automatic;
    }
    return *colors_[index];
}

int TRTFReader::TextStyleFor(const TCharState& look, std::u16string_view text) {
    TFontInfo pattern = style_.TextStyles.Count() > 0 ? style_.TextStyles[0] : TFontInfo();
    auto font = fonts_.find(look.Font < 0 ? defaultFont_ : look.Font);
    if (font != fonts_.end()) {
        if (!font->second.Name.empty()) {
            pattern.FontName = font->second.Name;
        }
        pattern.Charset = static_cast<TFontCharset>(font->second.Charset);
    }
    pattern.Size = look.HalfPoints / 2;
    pattern.Style = (look.Bold ? fsBold : 0) | (look.Italic ? fsItalic : 0) |
                    (look.Underline ? fsUnderline : 0) | (look.Strike ? fsStrikeOut : 0);
    pattern.Color = ColorAt(look.Color, clWindowText);
    pattern.BackColor = ColorAt(look.Back, clNone);
    pattern.Jump = look.Link >= 0;
    // A style in a code page that cannot hold the text would turn it into "?".
    unsigned codePage = text::ResolveCodePage(CodePageOfCharset(pattern.Charset));
    bool needsUnicode = !text.empty() && !text::WideToMultiByteExact(codePage, text);
    constexpr uint32_t kMask = rvfiFontName | rvfiSize | rvfiCharset | rvfiBold | rvfiItalic |
                               rvfiUnderline | rvfiStrikeOut | rvfiColor | rvfiBackColor | rvfiJump;
    for (int i = 0; i < style_.TextStyles.Count(); ++i) {
        const TFontInfo& candidate = style_.TextStyles[i];
        if (candidate.IsEqualMasked(pattern, kMask) && (candidate.Unicode || !needsUnicode)) {
            return i;
        }
    }
    pattern.Unicode = pattern.Unicode || needsUnicode;
    pattern.Standard = false;
    pattern.NextStyleNo = -1;
    style_.TextStyles.Add(pattern);
    return style_.TextStyles.Count() - 1;
}

// Works like TextStyleFor for paragraphs: start from style 0, set what RTF gives, reuse an equal
// style or append a new one.
int TRTFReader::ParaStyleFor(const TParaState& para) {
    TParaInfo pattern = style_.ParaStyles.Count() > 0 ? style_.ParaStyles[0] : TParaInfo();
    pattern.Alignment = para.Alignment;
    pattern.LeftIndent = para.LeftTwips / kTwipsPerPixel;
    pattern.RightIndent = para.RightTwips / kTwipsPerPixel;
    pattern.FirstIndent = para.FirstTwips / kTwipsPerPixel;
    pattern.SpaceBefore = para.BeforeTwips / kTwipsPerPixel;
    pattern.SpaceAfter = para.AfterTwips / kTwipsPerPixel;
    pattern.LineSpacingType = rvlsPercent;
    pattern.LineSpacing = 100;
    if (para.LineTwips > 0 && para.LineMultiple) {
        // 240 is single spacing, so \sl360 with \slmult1 gives 360 * 100 / 240 = 150 percent.
        pattern.LineSpacing = para.LineTwips * 100 / 240;
    } else if (para.LineTwips > 240) {
        // Without \slmult only the part above a single line counts: 360 leaves 120 twips as space
        // between lines. Values of 240 or less, negative ones included, keep the 100 percent set
        // above.
        pattern.LineSpacingType = rvlsSpaceBetween;
        pattern.LineSpacing = (para.LineTwips - 240) / kTwipsPerPixel;
    }
    int found = style_.ParaStyles.FindStyle(pattern, true);
    if (found >= 0) {
        return found;
    }
    pattern.Standard = false;
    pattern.NextParaNo = -1;
    style_.ParaStyles.Add(pattern);
    return style_.ParaStyles.Count() - 1;
}

// Builds a style with a single level and reuses an equal one if the sheet has it, so paragraphs of
// one list share a style.
int TRTFReader::ListStyleFor(const TListSpec& list) {
    TRVListInfo info;
    TRVListLevel& level = info.Levels.emplace_back();
    level.ListType = list.Type;
    level.StartFrom = list.StartFrom;
    level.FirstIndent = list.IndentTwips / kTwipsPerPixel;
    auto font = fonts_.find(list.Font);
    if (font != fonts_.end()) {
        level.Font.Name = font->second.Name;
        level.Font.Charset = static_cast<TFontCharset>(font->second.Charset);
    }
    // Only bullets take text from the stream. Units win over bytes, and the narrow string is
    // emptied so that just one of the two is set. If neither was given, the new level's own
    // default stands.
    if (list.Type == rvlstBullet) {
        if (!list.BulletUnits.empty()) {
            level.FormatString.clear();
            level.FormatStringW = list.BulletUnits;
        } else if (!list.BulletBytes.empty()) {
            level.FormatString = list.BulletBytes;
        }
    }
    int found = style_.ListStyles.FindStyle(info);
    if (found >= 0) {
        return found;
    }
    style_.ListStyles.Add(info);
    return style_.ListStyles.Count() - 1;
}

void TRTFReader::EndCell() {
    FlushRun();
    // A \cell with nothing before it must still make a cell, or the later cells of the row would
    // move one column to the left.
    if (!inTable_ || cell_.Data == nullptr) {
        TargetFor(true);
    }
    // An open paragraph is ended here, and a cell without items gets an empty one.
    if (cell_.ParagraphOpen || cell_.Data->Empty() || lineBreakPending_) {
        TParaState& para = State().Para;
        bool saved = para.InTable;
        // EndParagraph picks its target by this flag. Without it a paragraph lacking \intbl would
        // send TargetFor to the document and finish the table in mid-row.
        para.InTable = true;
        EndParagraph();
        para.InTable = saved;
    }
    // Only the pointer is dropped; rowCells_ keeps the cell, and the next text starts a new one.
    cell_ = TTarget{};
}

void TRTFReader::EndRow() {
    FlushRun();
    if (!inTable_) {
        return;
    }
    // Text came after the last \cell, so it is closed as one more cell.
    if (cell_.Data != nullptr) {
        EndCell();
    }
    rows_.push_back(std::move(rowCells_));
    rowCells_.clear();
    // Copied, not moved, because the next row may rely on the same definition.
    rowDefinitions_.push_back(definitions_);
}

void TRTFReader::FinishTable() {
    if (!inTable_) {
        return;
    }
    inTable_ = false;
    if (cell_.Data != nullptr) {
        cell_ = TTarget{};
    }
    if (!rowCells_.empty()) {
        rows_.push_back(std::move(rowCells_));
        rowDefinitions_.push_back(definitions_);
        rowCells_.clear();
    }
    size_t cols = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
        cols = std::max({cols, rows_[r].size(), rowDefinitions_[r].size()});
    }
    if (rows_.empty() || cols == 0) {
        rows_.clear();
        rowDefinitions_.clear();
        return;
    }
    auto table = std::make_unique<TRVTableItemInfo>(&scratch_, static_cast<int>(rows_.size()),
                                                    static_cast<int>(cols));
    auto definition = [&](size_t r, size_t c) {
        return c < rowDefinitions_[r].size() ? rowDefinitions_[r][c] : TCellDefinition{};
    };
    for (size_t r = 0; r < rows_.size(); ++r) {
        for (size_t c = 0; c < cols; ++c) {
            TRVTableCellData* cell = table->Cells(static_cast<int>(r), static_cast<int>(c));
            if (c < rows_[r].size() && !rows_[r][c]->Empty()) {
                cell->MoveItemsFrom(*rows_[r][c]);
            } else {
                cell->AddTextW(TextStyleFor(TCharState{}, u""), 0, cell->EmptyTag(), u"");
            }
            cell->Color = ColorAt(definition(r, c).Color, clNone);
        }
    }
    ApplyBordersAndWidths(*table, definition);
    for (size_t r = 0; r < rows_.size(); ++r) {
        for (size_t c = 0; c < cols; ++c) {
            TCellDefinition cellDefinition = definition(r, c);
            if (!cellDefinition.MergeFirst && !cellDefinition.VMergeFirst) {
                continue;
            }
            int colSpan = 1;
            int rowSpan = 1;
            while (cellDefinition.MergeFirst && c + colSpan < cols &&
                   definition(r, c + colSpan).MergeNext) {
                ++colSpan;
            }
            while (cellDefinition.VMergeFirst && r + rowSpan < rows_.size() &&
                   definition(r + rowSpan, c).VMergeNext) {
                ++rowSpan;
            }
            if (table->Rows[r].Cells[c] == nullptr || (colSpan == 1 && rowSpan == 1)) {
                continue;
            }
            // The covered cells hold only the empty paragraph RTF writes for them.
            for (size_t rr = r; rr < r + rowSpan; ++rr) {
                for (size_t cc = c; cc < c + colSpan; ++cc) {
                    TRVTableCellData* covered = table->Rows[rr].Cells[cc].get();
                    if ((rr != r || cc != c) && covered != nullptr && covered->ItemCount() == 1 &&
                        covered->GetItem(0).IsText() && covered->GetItemTextRaw(0).empty()) {
                        covered->Clear();
                    }
                }
            }
            try {
                table->MergeCells(static_cast<int>(r), static_cast<int>(c), colSpan, rowSpan);
            } catch (const EDocumentError&) {
                // Spans that do not form a rectangle are left unmerged.
            }
        }
    }
    rows_.clear();
    rowDefinitions_.clear();
    firstRowSeen_ = false;
    firstRow_ = TRowDefinition{};
    scratch_.AddItem("", std::move(table));
    top_.ParagraphOpen = false;
}

namespace {

int PixelsOfTwips(int twips) {
    return twips > 0 ? std::max(1, (twips + kTwipsPerPixel / 2) / kTwipsPerPixel) : 0;
}

}  // namespace

template <class Definition>
void TRTFReader::ApplyBordersAndWidths(TRVTableItemInfo& table, Definition definition) {
    table.BestWidth = firstRow_.Width.BestWidth();
    for (const TBorderSide& side : firstRow_.Borders) {
        if (side.Twips > 0 && table.BorderWidth == 0) {
            table.BorderWidth = PixelsOfTwips(side.Twips);
            table.BorderColor = ColorAt(side.Color, clWindowText);
        }
    }
    int cellBorder = 0;
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            const TCellDefinition cellDefinition = definition(r, c);
            for (const TBorderSide& side : cellDefinition.Borders) {
                if (side.Twips > 0 && cellBorder == 0) {
                    table.CellBorderColor = ColorAt(side.Color, clWindowText);
                }
                cellBorder = std::max(cellBorder, PixelsOfTwips(side.Twips));
            }
        }
    }
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            TRVTableCellData* cell = table.Cells(r, c);
            const TCellDefinition cellDefinition = definition(r, c);
            cell->BestWidth = cellDefinition.Width.BestWidth();
            if (cellBorder > 0) {
                cell->VisibleBorders.Top = cellDefinition.Borders[0].Twips > 0;
                cell->VisibleBorders.Left = cellDefinition.Borders[1].Twips > 0;
                cell->VisibleBorders.Bottom = cellDefinition.Borders[2].Twips > 0;
                cell->VisibleBorders.Right = cellDefinition.Borders[3].Twips > 0;
            }
        }
    }
    // The writer draws the cells of a bordered table with one-pixel lines when they have no
    // width of their own (as the editor shows them).
    table.CellBorderWidth = cellBorder == 1 && table.BorderWidth > 0 ? 0 : cellBorder;
}

// Called once the picture group is popped, so the item takes the paragraph state of the text
// around it.
void TRTFReader::FinishPicture() {
    // Taken out and reset first, so each early return below leaves nothing behind for the next
    // picture.
    TPictureState picture = std::move(picture_);
    picture_ = TPictureState{};
    if (picture.ClassName.empty()) {
        return;
    }
    std::string bytes = std::move(picture.Binary);
    // Two digits make a byte, and an odd last digit is ignored. HandleText kept hex digits only,
    // so the conversion cannot fail.
    for (size_t i = 0; i + 1 < picture.Hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(picture.Hex.substr(i, 2), nullptr, 16));
    }
    if (picture.Dib) {
        // Back to a bitmap file: the 14-byte file header in front of the DIB.
        if (bytes.size() < 40) {
            return;
        }
        auto le = [&](size_t at, int width) {
            uint32_t value = 0;
            for (int i = width - 1; i >= 0; --i) {
                value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
            }
            return value;
        };
        uint32_t headerSize = le(0, 4);
        uint32_t bitCount = le(14, 2);
        uint32_t compression = le(16, 4);
        uint32_t colorsUsed = headerSize >= 40 ? le(32, 4) : 0;
        // A stated colour count wins. Otherwise depths up to 8 bits have a full palette, 256
        // entries for 8 bits, and deeper ones have none.
        uint32_t palette = colorsUsed != 0 ? colorsUsed : (bitCount <= 8 ? 1u << bitCount : 0);
        // Where the pixels start. Palette entries take 4 bytes, and compression 3 with a 40-byte
        // header adds three 4-byte masks. An 8-bit picture without a colour count gives 14 + 40 +
        // 1024 = 1078. The sum is 64-bit, so a huge colour count cannot wrap.
        uint64_t offset =
            14ull + headerSize + palette * 4ull + (compression == 3 && headerSize == 40 ? 12 : 0);
        uint64_t size = 14ull + bytes.size();
        // The pixels would start behind the end of the data, or the size would not fit its 4-byte
        // field.
        if (offset > size || size > 0xFFFFFFFFull) {
            return;
        }
        std::string file = "BM";
        // After "BM" come the file size, four zero bytes and the pixel offset, each low byte
        // first: 2 + 12 = 14 bytes.
        for (uint64_t value : {size, uint64_t{0}, offset}) {
            for (int i = 0; i < 4; ++i) {
                file += static_cast<char>((value >> (8 * i)) & 0xFF);
            }
        }
        bytes = file + bytes;
    }
    TGraphicLoadResult loaded = CreateGraphic(picture.ClassName, bytes, &style_.InvalidPicture());
    if (!loaded.Graphic) {
        return;
    }
    // A graphic was still returned, so it is inserted and the problem is only recorded.
    if (loaded.Status == TGraphicLoadStatus::Invalid) {
        scratch_.RVFWarnings |= warnInvalidPicture;
    }
    auto item = std::make_unique<TRVGraphicItemInfo>(&scratch_);
    int width = picture.GoalWidth / kTwipsPerPixel;
    int height = picture.GoalHeight / kTwipsPerPixel;
    // The goal size is stored only if it is positive and differs from the picture's own; otherwise
    // the field is 0.
    item->ImageWidth = width > 0 && width != loaded.Graphic->Width() ? width : 0;
    item->ImageHeight = height > 0 && height != loaded.Graphic->Height() ? height : 0;
    item->Picture = std::shared_ptr<TGraphic>(std::move(loaded.Graphic));
    AddNonText(std::move(item));
}

bool TRTFReader::HandleWord(const std::string& word, bool hasParam, int param) {
    TGroupState& state = State();
    bool starred = starred_;
    starred_ = false;
    int on = hasParam ? param : 1;
    switch (state.Destination) {
        case TDestination::Skip:
            return true;
        case TDestination::FontTable:
            if (word == "f") {
                fontTableCurrent_ = param;
                fonts_[param];
                fontNameBytes_.clear();
            } else if (word == "fcharset") {
                fonts_[fontTableCurrent_].Charset = param;
            } else if (starred || word == "panose" || word == "falt") {
                state.Destination = TDestination::Skip;
            }
            return true;
        case TDestination::ColorTable:
            if (word == "red")
                red_ = param & 0xFF, colorSet_ = true;
            if (word == "green")
                green_ = param & 0xFF, colorSet_ = true;
            if (word == "blue")
                blue_ = param & 0xFF, colorSet_ = true;
            return true;
        case TDestination::Picture:
            if (word == "jpegblip")
                picture_.ClassName = "TJPEGImage";
            else if (word == "dibitmap")
                picture_.ClassName = "TBitmap", picture_.Dib = true;
            else if (word == "wmetafile" || word == "emfblip")
                picture_.ClassName = "TMetafile";
            else if (word == "pngblip" || word == "macpict" || word == "wbitmap")
                picture_.ClassName.clear(), picture_.Hex.clear();
            else if (word == "picwgoal")
                picture_.GoalWidth = param;
            else if (word == "pichgoal")
                picture_.GoalHeight = param;
            else if (starred)
                state.Destination = TDestination::Skip;
            return true;
        case TDestination::ListNumbering:
            if (word == "pnlvlblt")
                listBeingRead_.Type = rvlstBullet;
            else if (word == "pnlvlbody" || word == "pndec")
                listBeingRead_.Type = rvlstDecimal;
            else if (word == "pnlcltr")
                listBeingRead_.Type = rvlstLowerAlpha;
            else if (word == "pnucltr")
                listBeingRead_.Type = rvlstUpperAlpha;
            else if (word == "pnlcrm")
                listBeingRead_.Type = rvlstLowerRoman;
            else if (word == "pnucrm")
                listBeingRead_.Type = rvlstUpperRoman;
            else if (word == "pnstart")
                listBeingRead_.StartFrom = param;
            else if (word == "pnf")
                listBeingRead_.Font = param;
            else if (word == "pnindent")
                listBeingRead_.IndentTwips = param;
            else if (word == "pntxtb")
                state.Destination = TDestination::ListText;
            else if (word == "pntxta" || starred)
                state.Destination = TDestination::Skip;
            return true;
        case TDestination::ListText:
            if (word == "u") {
                listBeingRead_.BulletUnits += static_cast<char16_t>(param);
                fallbackToSkip_ = state.UnicodeSkip;
            } else if (word == "uc") {
                state.UnicodeSkip = std::max(0, param);
            }
            return true;
        case TDestination::FieldInstruction:
            if (word == "u") {
                FlushInstruction();
                instruction_ += static_cast<char16_t>(param);
                fallbackToSkip_ = state.UnicodeSkip;
            } else if (word == "uc") {
                state.UnicodeSkip = std::max(0, param);
            }
            return true;
        case TDestination::Normal:
            break;
    }

    // Destinations.
    if (word == "fonttbl") {
        state.Destination = TDestination::FontTable;
    } else if (word == "colortbl") {
        state.Destination = TDestination::ColorTable;
        colors_.clear();
    } else if (word == "pict") {
        FlushRun();
        state.Destination = TDestination::Picture;
        picture_ = TPictureState{};
    } else if (word == "pn") {
        listBeingRead_ = TListSpec{};
        state.Destination = TDestination::ListNumbering;
    } else if (word == "fldinst") {
        instructionBytes_.clear();
        instruction_.clear();
        state.Destination = TDestination::FieldInstruction;
    } else if (word == "shppict" || word == "field" || word == "fldrslt") {
        // Content that is shown: read on.
    } else if (starred || word == "stylesheet" || word == "info" || word == "header" ||
               word == "footer" || word == "headerl" || word == "headerr" || word == "headerf" ||
               word == "footerl" || word == "footerr" || word == "footerf" || word == "footnote" ||
               word == "pntext" || word == "listtext" || word == "listtable" ||
               word == "listoverridetable" || word == "revtbl" || word == "rsidtbl" ||
               word == "nonshppict" || word == "object" || word == "xmlnstbl" ||
               word == "filetbl" || word == "themedata" || word == "colorschememapping" ||
               word == "latentstyles") {
        state.Destination = TDestination::Skip;
    }
    // Document.
    else if (word == "ansicpg") {
        if (param > 2)
            ansiCodePage_ = static_cast<unsigned>(param);
    } else if (word == "deff") {
        defaultFont_ = param;
    } else if (word == "uc") {
        state.UnicodeSkip = std::max(0, param);
    } else if (word == "u") {
        EmitUnits(std::u16string(1, static_cast<char16_t>(param)));
        fallbackToSkip_ = state.UnicodeSkip;
    }
    // Characters.
    else if (word == "plain") {
        state.Char = TCharState{};
    } else if (word == "f") {
        state.Char.Font = param;
    } else if (word == "fs") {
        state.Char.HalfPoints = hasParam && param > 0 ? param : 24;
    } else if (word == "b") {
        state.Char.Bold = on != 0;
    } else if (word == "i") {
        state.Char.Italic = on != 0;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
               word == "uldash" || word == "ulth" || word == "ulwave") {
        state.Char.Underline = on != 0;
    } else if (word == "ulnone") {
        state.Char.Underline = false;
    } else if (word == "strike" || word == "striked") {
        state.Char.Strike = on != 0;
    } else if (word == "cf") {
        state.Char.Color = param;
    } else if (word == "cb" || word == "highlight" || word == "chcbpat") {
        state.Char.Back = param;
    } else if (word == "tab") {
        EmitUnits(u"\t");
    } else if (word == "emdash") {
        EmitUnits(u"\u2014");
    } else if (word == "endash") {
        EmitUnits(u"\u2013");
    } else if (word == "bullet") {
        EmitUnits(u"\u2022");
    } else if (word == "lquote" || word == "rquote") {
        EmitUnits(word == "lquote" ? u"\u2018" : u"\u2019");
    } else if (word == "ldblquote" || word == "rdblquote") {
        EmitUnits(word == "ldblquote" ? u"\u201C" : u"\u201D");
    }
    // Paragraphs.
    else if (word == "par" || word == "nestcell") {
        EndParagraph();
    } else if (word == "pard") {
        FlushRun();
        state.Para = TParaState{};
    } else if (word == "ql" || word == "qc" || word == "qr" || word == "qj") {
        FlushRun();
        state.Para.Alignment = word == "qc"   ? rvaCenter
                               : word == "qr" ? rvaRight
                               : word == "qj" ? rvaJustify
                                              : rvaLeft;
    } else if (word == "li") {
        state.Para.LeftTwips = param;
    } else if (word == "ri") {
        state.Para.RightTwips = param;
    } else if (word == "fi") {
        state.Para.FirstTwips = param;
    } else if (word == "sb") {
        state.Para.BeforeTwips = param;
    } else if (word == "sa") {
        state.Para.AfterTwips = param;
    } else if (word == "sl") {
        state.Para.LineTwips = param;
    } else if (word == "slmult") {
        state.Para.LineMultiple = param != 0;
    } else if (word == "ls") {
        if (!state.Para.List)
            state.Para.List = TListSpec{};
    } else if (word == "line") {
        FlushRun();
        TTarget& target = TargetFor(state.Para.InTable);
        if (!target.ParagraphOpen || lineBreakPending_) {
            AddTextItem(state.Char, u"");
        }
        lineBreakPending_ = true;
    } else if (word == "page") {
        FlushRun();
        if (top_.ParagraphOpen || hasRun_) {
            EndParagraph();
        }
        pageBreakPending_ = true;
    } else if (word == "pagebb") {
        pageBreakPending_ = true;
    }
    // Tables.
    else if (word == "intbl") {
        state.Para.InTable = true;
    } else if (word == "trowd") {
        definitions_.clear();
        row_ = TRowDefinition{};
        border_ = nullptr;
    } else if (word == "trbrdrt" || word == "trbrdrl" || word == "trbrdrb" || word == "trbrdrr") {
        border_ = &row_.Borders[std::string("tlbr").find(word.back())];
        *border_ = TBorderSide{};
    } else if (word == "clbrdrt" || word == "clbrdrl" || word == "clbrdrb" || word == "clbrdrr") {
        border_ = &pendingDefinition().Borders[std::string("tlbr").find(word.back())];
        *border_ = TBorderSide{};
    } else if (word == "brdrt" || word == "brdrl" || word == "brdrb" || word == "brdrr" ||
               word == "box") {
        border_ = nullptr;  // a paragraph's border, not the table's
    } else if (word == "brdrw" && border_ != nullptr) {
        border_->Twips = std::max(0, param);
    } else if (word == "brdrcf" && border_ != nullptr) {
        border_->Color = param;
    } else if (word == "brdrnone" && border_ != nullptr) {
        border_->Twips = 0;
        border_ = nullptr;
    } else if (word == "trftsWidth") {
        row_.Width.Unit = param;
    } else if (word == "trwWidth") {
        row_.Width.Value = param;
    } else if (word == "clftsWidth") {
        pendingDefinition().Width.Unit = param;
    } else if (word == "clwWidth") {
        pendingDefinition().Width.Value = param;
    } else if (word == "clmgf") {
        pendingDefinition().MergeFirst = true;
    } else if (word == "clmrg") {
        pendingDefinition().MergeNext = true;
    } else if (word == "clvmgf") {
        pendingDefinition().VMergeFirst = true;
    } else if (word == "clvmrg") {
        pendingDefinition().VMergeNext = true;
    } else if (word == "clcbpat") {
        pendingDefinition().Color = param;
    } else if (word == "cellx") {
        definitions_.push_back(pendingDefinition_);
        pendingDefinition_ = TCellDefinition{};
        border_ = nullptr;
        if (!firstRowSeen_) {
            firstRow_ = row_;
            firstRowSeen_ = true;
        }
    } else if (word == "cell") {
        EndCell();
    } else if (word == "row") {
        EndRow();
    }
    return true;
}

}  // namespace

// Makes the same test as the start of Read: optional white space, then the opening brace and \rtf.
// It says nothing about whether the rest can be read.
bool LooksLikeRTF(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) {
        ++at;
    }
    return bytes.substr(at, 5) == "{\\rtf";
}

// Replaces the items of data with the content of rtf. It returns false without touching them if
// there is no style sheet, the syntax is broken or an exception is thrown while reading.
bool ReadRTF(TCustomRVData& data, std::string_view rtf) {
    TRVStyle* style = data.GetRVStyle();
    if (style == nullptr) {
        return false;
    }
    try {
        TCustomRVData scratch;
        // The scratch document works with the target's settings, and TargetFor hands them on to
        // the cells.
        scratch.OwnSettings() = data.Settings();
        TRTFReader reader(scratch, *style);
        if (!reader.Read(rtf)) {
            return false;
        }
        // Reached only after a complete read, so the old items are not given up before their
        // replacement exists.
        data.Clear();
        data.MoveItemsFrom(scratch);
        data.RVFWarnings = scratch.RVFWarnings;
        return true;
    } catch (const std::exception&) {
        // A model rule the stream breaks (an invalid merge, a bad index) fails the read.
        return false;
    }
}

}  // namespace kestrio::doc
