// The message tables of the five interface languages: 598 rows each, the captions and hints
// of every editor command, the menus, the kit's dialogs and messages. Tables are indexed by
// language number (the order of LanguageList) and row. Rows named here are the ones code
// outside the tables refers to; a command's caption and hint rows come from CommandMessages.
// A hint holds a tool tip and a status-bar text separated by "|"; "&" marks the access key.
#pragma once

#include <array>
#include <string_view>

namespace kestrio::editor {

inline constexpr int kMessageRowCount = 598;
inline constexpr int kMessageLanguageCount = 5;

using TMessageTable = std::array<std::string_view, kMessageRowCount>;
extern const std::array<TMessageTable, kMessageLanguageCount> MessageTables;

// Rows the main window and the hyperlink command read.
namespace msg {
inline constexpr int LanguageOwnName = 0;
inline constexpr int MenuFile = 1;
inline constexpr int MenuEdit = 2;
inline constexpr int MenuFormat = 3;
inline constexpr int MenuFont = 4;
inline constexpr int MenuParagraph = 5;
inline constexpr int MenuInsert = 6;
inline constexpr int MenuTable = 7;
inline constexpr int SubmenuColour = 8;
inline constexpr int MenuHelp = 9;
inline constexpr int ItemExit = 10;
inline constexpr int SaveCaption = 15;
inline constexpr int SaveHint = 16;
inline constexpr int ButtonOK = 186;
inline constexpr int ButtonCancel = 187;
inline constexpr int ErrorTitle = 213;
inline constexpr int SubmenuFontSize = 300;
inline constexpr int SubmenuFontStyle = 301;
// "%s" stands for the link target.
inline constexpr int CannotOpenLink = 335;
inline constexpr int SubmenuCellBorders = 394;
inline constexpr int SubmenuCellAlignment = 489;
inline constexpr int ItemHelp = 579;
inline constexpr int ItemAbout = 580;
inline constexpr int SubmenuTableSelect = 581;
inline constexpr int ItemHelpContent = 582;
// The main window's search field and its command (Ctrl+Shift+F).
inline constexpr int SearchCaption = 584;
inline constexpr int SearchHint = 585;
// The file filter and the format title of the article's own format.
inline constexpr int RVFFilter = 206;
inline constexpr int RVFFormatTitle = 322;
// The grid kit's delete question and its navigator's button hints (first to refresh).
inline constexpr int DeleteRecordQuestion = 587;
inline constexpr int FirstNavigatorHint = 588;
}  // namespace msg

// The editor's standard commands, grouped by the menu (or submenu) that holds them.
enum class TEditorCommand {
    // File
    New,
    Open,
    Save,
    SaveAs,
    Export,
    PageSetup,
    PrintPreview,
    Print,
    QuickPrint,
    Exit,
    // Edit
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    PasteSpecial,
    Find,
    FindNext,
    Replace,
    CharacterCase,
    InsertPageBreak,
    RemovePageBreak,
    SelectAll,
    // Font, Font > Style, Font > Size
    FontStandard,
    FontAdvanced,
    TextColour,
    TextBackgroundColour,
    Bold,
    Italic,
    Underline,
    Strikeout,
    AllCapitals,
    Overline,
    ShrinkFont,
    GrowFont,
    ShrinkFontOnePoint,
    GrowFontOnePoint,
    // Paragraph
    Paragraph,
    ParagraphBorders,
    AlignLeft,
    AlignCentre,
    AlignRight,
    AlignJustify,
    BulletsAndNumbering,
    Bullets,
    Numbering,
    WordWrap,
    DecreaseIndent,
    IncreaseIndent,
    SingleLineSpacing,
    OneAndHalfLineSpacing,
    DoubleLineSpacing,
    ParagraphBackgroundColour,
    // Format
    Background,
    BackgroundColour,
    FillColour,
    ItemProperties,
    // Insert
    InsertFile,
    InsertPicture,
    InsertHorizontalLine,
    InsertHyperlink,
    InsertSymbol,
    // Table, Table > Select, Table > Align Cell Contents, Table > Cell Borders
    InsertTable,
    InsertColumnLeft,
    InsertColumnRight,
    InsertRowAbove,
    InsertRowBelow,
    DeleteRows,
    DeleteColumns,
    DeleteTable,
    SplitCells,
    MergeCells,
    ShowGridLines,
    TableProperties,
    SelectTable,
    SelectColumns,
    SelectRows,
    SelectCell,
    CellAlignTop,
    CellAlignMiddle,
    CellAlignBottom,
    CellAlignDefault,
    CellBorderLeft,
    CellBorderTop,
    CellBorderRight,
    CellBorderBottom,
    CellBorderAll,
    CellBorderNone,
    Count
};
inline constexpr int kEditorCommandCount = static_cast<int>(TEditorCommand::Count);

// The menu a command sits in; captions are distinct within one menu.
enum class TCommandMenu {
    File,
    Edit,
    Font,
    FontStyle,
    FontSize,
    Paragraph,
    Format,
    Insert,
    Table,
    TableSelect,
    TableAlign,
    TableBorders
};

struct TCommandMessages {
    int Caption;
    int Hint;
    TCommandMenu Menu;
};

// The rows of a command's caption and hint.
const TCommandMessages& CommandMessages(TEditorCommand command);

}  // namespace kestrio::editor
