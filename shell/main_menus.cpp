// The main window's menus: the menu bar (File, Edit, Font, Paragraph, Format, Insert, Table,
// Help), the editor's context menu and PopupMenu1 of the article list and the topic tree.
// Every item but the program's own (Exit and the Help items) is an editor command of the
// action module. The menus and submenus the interface language re-captions start in the
// current language's texts.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>
#include <string_view>

#include "ui/editor/article_editor.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/languages.h"
#include "ui/editor/message_text.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_tree_list.h"
#include "shell/main_window.h"

namespace kestrio::shell {

namespace {

using C = editor::TEditorCommand;
using TCommandGroups = std::initializer_list<std::initializer_list<C>>;

// Each call places separators only between its own groups, with none before the first or after the
// last, so Edit1's six groups get five separators. A caller that adds to the same menu again puts
// in its own separator where it wants one. The menu receives the module's own QAction, not a copy,
// and doesn't own it, so one change of state shows wherever the command appears.
void AddCommandGroups(QMenu& menu, editor::TEditorActions& actions, TCommandGroups groups) {
    bool first = true;
    for (const auto& group : groups) {
        if (!first)
            menu.addSeparator();
        first = false;
        for (C command : group)
            menu.addAction(actions.Action(command));
    }
}

// The submenu is appended to the parent and owned by it, so its place in the menu is simply the
// point at which this is called. The object name stays the same in every language; only the
// caption is looked up by row.
QMenu* NewSubmenu(QMenu& parent, const char* name, int captionRow) {
    QMenu* submenu = parent.addMenu(editor::MessageText(captionRow));
    submenu->setObjectName(QString::fromLatin1(name));
    return submenu;
}

// A menu of editor commands shown at a point of a widget, with the commands' states as they
// are there.
void PopUpAt(QMenu& menu, QWidget& widget, const QPoint& position) {
    // popup returns at once, while the menu is still open, so the menu must outlive the call; both
    // callers pass one held by the window. The position has to be in the coordinates of the widget
    // passed here, or the menu opens away from the pointer.
    menu.popup(widget.mapToGlobal(position));
}

}  // namespace

// Runs from the constructor after CreateEditorActions, since every editor item is taken from
// EditorActions. Menus and items appear in the order they are added here. Editor commands need no
// connection, because their actions already lead to the module; only items made with newItem are
// tied to a handler of the window.
void TForm3::CreateMenus() {
    editor::TEditorActions& actions = *EditorActions;
    auto newMenu = [this](const char* name, int captionRow) {
        QMenu* menu = menuBar()->addMenu(editor::MessageText(captionRow));
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    // Makes an action owned by the menu, for commands the editor module doesn't have. The caption
    // is read as UTF-8 because some are Chinese, and it is literal: an item that should start in
    // the interface language needs its text set afterwards.
    auto newItem = [this](QMenu* menu, const char* name, const char* caption,
                          void (TForm3::*handler)()) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    File1 = newMenu("File1", editor::msg::MenuFile);
    AddCommandGroups(*File1, actions,
                     {{C::New, C::Open, C::Save, C::SaveAs, C::Export},
                      {C::PageSetup, C::PrintPreview, C::Print}});
    // AddCommandGroups leaves no separator after its last group, so Exit would otherwise join the
    // printing commands.
    File1->addSeparator();
    mitExit = newItem(File1, "mitExit", "Exit", &TForm3::mitExitClick);
    // Replaces the literal "Exit" passed just above with the current language's text.
    mitExit->setText(editor::MessageText(editor::msg::ItemExit));

    Edit1 = newMenu("Edit1", editor::msg::MenuEdit);
    AddCommandGroups(*Edit1, actions,
                     {{C::Undo, C::Redo},
                      {C::Cut, C::Copy, C::Paste, C::PasteSpecial},
                      {C::Find, C::FindNext, C::Replace},
                      {C::CharacterCase},
                      {C::InsertPageBreak, C::RemovePageBreak},
                      {C::SelectAll}});

    Font1 = newMenu("Font1", editor::msg::MenuFont);
    AddCommandGroups(*Font1, actions, {{C::FontStandard, C::FontAdvanced}});
    Font1->addSeparator();
    // The two submenus sit between the font dialogs and the colours, which is why Font1 is filled
    // by two separate AddCommandGroups calls around them.
    FontStyle1 = NewSubmenu(*Font1, "FontStyle1", editor::msg::SubmenuFontStyle);
    AddCommandGroups(
        *FontStyle1, actions,
        {{C::Bold, C::Italic, C::Underline, C::Strikeout}, {C::AllCapitals, C::Overline}});
    FontSize1 = NewSubmenu(*Font1, "FontSize1", editor::msg::SubmenuFontSize);
    AddCommandGroups(*FontSize1, actions,
                     {{C::ShrinkFont, C::GrowFont}, {C::ShrinkFontOnePoint, C::GrowFontOnePoint}});
    // A new call begins without a separator, so the colour commands follow the Font Size submenu
    // directly.
    AddCommandGroups(*Font1, actions, {{C::TextColour, C::TextBackgroundColour}});

    Paragraph1 = newMenu("Paragraph1", editor::msg::MenuParagraph);
    AddCommandGroups(*Paragraph1, actions,
                     {{C::Paragraph, C::ParagraphBorders},
                      {C::AlignLeft, C::AlignCentre, C::AlignRight, C::AlignJustify},
                      {C::BulletsAndNumbering, C::Bullets, C::Numbering},
                      {C::WordWrap},
                      {C::DecreaseIndent, C::IncreaseIndent},
                      {C::SingleLineSpacing, C::OneAndHalfLineSpacing, C::DoubleLineSpacing},
                      {C::ParagraphBackgroundColour}});

    Format1 = newMenu("Format1", editor::msg::MenuFormat);
    AddCommandGroups(*Format1, actions,
                     {{C::Background, C::BackgroundColour}, {C::FillColour, C::ItemProperties}});

    Insert1 = newMenu("Insert1", editor::msg::MenuInsert);
    AddCommandGroups(*Insert1, actions,
                     {{C::InsertFile, C::InsertPicture, C::InsertHorizontalLine, C::InsertHyperlink,
                       C::InsertSymbol}});

    Table1 = newMenu("Table1", editor::msg::MenuTable);
    AddCommandGroups(*Table1, actions,
                     {{C::InsertTable},
                      {C::InsertColumnLeft, C::InsertColumnRight},
                      {C::InsertRowAbove, C::InsertRowBelow},
                      {C::DeleteRows, C::DeleteColumns, C::DeleteTable}});
    // Submenus can't be part of a command group, so the separators around the three Table submenus
    // are added by hand. The last one, before the split and merge commands, is needed because the
    // final AddCommandGroups call puts none in front of its first group.
    Table1->addSeparator();
    TableSelect1 = NewSubmenu(*Table1, "TableSelect1", editor::msg::SubmenuTableSelect);
    AddCommandGroups(*TableSelect1, actions,
                     {{C::SelectTable, C::SelectColumns, C::SelectRows, C::SelectCell}});
    Table1->addSeparator();
    TableAlign1 = NewSubmenu(*Table1, "TableAlign1", editor::msg::SubmenuCellAlignment);
    AddCommandGroups(
        *TableAlign1, actions,
        {{C::CellAlignTop, C::CellAlignMiddle, C::CellAlignBottom, C::CellAlignDefault}});
    TableBorders1 = NewSubmenu(*Table1, "TableBorders1", editor::msg::SubmenuCellBorders);
    AddCommandGroups(*TableBorders1, actions,
                     {{C::CellBorderLeft, C::CellBorderTop, C::CellBorderRight, C::CellBorderBottom,
                       C::CellBorderAll, C::CellBorderNone}});
    Table1->addSeparator();
    AddCommandGroups(*Table1, actions,
                     {{C::SplitCells, C::MergeCells}, {C::ShowGridLines}, {C::TableProperties}});

    Help1 = newMenu("Help1", editor::msg::MenuHelp);
    help2 = newItem(Help1, "help2", "help...", &TForm3::help2Click);
    Helpcontent1 = newItem(Help1, "Helpcontent1", "Help content", &TForm3::Helpcontent1Click);
    Help1->addSeparator();
    // fenp1, N33 and N30 open the operator windows handed over by SetOperatorWindows; until that
    // has been called their handlers open nothing.
    fenp1 = newItem(Help1, "fenp1", "分配权限", &TForm3::fenp1Click);
    N33 = newItem(Help1, "N33", "换操作员", &TForm3::N33Click);
    N30 = newItem(Help1, "N30", "更换密码", &TForm3::N30Click);
    Help1->addSeparator();
    // Shares its handler with the hidden Button1 of the status bar, so a change to Button1Click
    // affects both.
    Language1 = newItem(Help1, "Language1", "Language/语言/語言", &TForm3::Button1Click);
    Help1->addSeparator();
    about1 = newItem(Help1, "about1", "about...", &TForm3::about1Click);
    // No operator is logged in while the constructor runs. UpdatePermissionsItem decides the state
    // after a successful login in FormCreate and again after each change of operator in N33Click.
    fenp1->setEnabled(false);
}

// Needs both EditorActions and ArticleEdit1, so it must come after CreateEditorActions and
// CreateWorkingArea in the constructor.
void TForm3::CreateEditorPopupMenu() {
    EditorPopupMenu = new QMenu(this);
    EditorPopupMenu->setObjectName(QStringLiteral("EditorPopupMenu"));
    AddCommandGroups(*EditorPopupMenu, *EditorActions,
                     {{C::Cut, C::Copy, C::Paste},
                      {C::FontStandard, C::Paragraph},
                      {C::InsertHyperlink},
                      {C::ItemProperties},
                      {C::TableProperties}});
    // With this policy Qt emits customContextMenuRequested instead of showing the text editor's
    // built-in menu; without it the handler below would never run.
    ArticleEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ArticleEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) {
                // The right-click has just moved the caret: the states follow it.
                EditorActions->UpdateStates();
                // For a scrolling widget Qt reports the position relative to the viewport, so the
                // viewport does the mapping, not the editor itself.
                PopUpAt(*EditorPopupMenu, *ArticleEdit1->viewport(), position);
            });
}

void TForm3::CreatePopupMenu1() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N31 = PopupMenu1->addAction(QString::fromUtf8("主题编辑"));
    N31->setObjectName(QStringLiteral("N31"));
    // The same handler as a double-click in the tree. It opens the window given to SetTopicWindows
    // and does nothing before that, as does N32Click.
    connect(N31, &QAction::triggered, this, &TForm3::dxDBTreeList1DblClick);
    N32 = PopupMenu1->addAction(QString::fromUtf8("更换文章主题"));
    N32->setObjectName(QStringLiteral("N32"));
    connect(N32, &QAction::triggered, this, &TForm3::N32Click);

    // One menu serves both views. The list type is spelled out because the two pointers have
    // different classes, from which no common element type could be deduced.
    for (QAbstractItemView* view :
         std::initializer_list<QAbstractItemView*>{dxDBGrid1, dxDBTreeList1}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // view is captured by value: the loop variable is gone by the time of a right-click, and
        // each connection must map through the viewport of its own view.
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& position) {
                    PopUpAt(*PopupMenu1, *view->viewport(), position);
                });
    }
    // OnDblClick is a callback member, not a signal, so assigning it replaces whatever was set
    // before. Only the tree gets it here; the article list offers the same window through the menu
    // alone.
    dxDBTreeList1->OnDblClick = [this] { dxDBTreeList1DblClick(); };
}

}  // namespace kestrio::shell
