// The main window's cool bar: five tool bars in three rows. "Main", "Table" and "Cell Borders"
// share the first row, "Formatting" has the second and "Font" the third. Every button but the
// window's own ("规范格式", "中文标点", the font boxes and the record navigator) is an action of
// the editor kit, so a button is enabled, checked and captioned exactly as its command is.
#include <QActionGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <initializer_list>

#include "app/article_data.h"
#include "shell/main_window.h"
#include "ui/editor/editor_actions.h"
#include "ui/widgets/db_navigator.h"

namespace kestrio::shell {

namespace {

using C = editor::TEditorCommand;
// Groups of buttons; a separator stands between two groups.
using TCommandGroups = std::initializer_list<std::initializer_list<C>>;

// In pixels; used for the "中文标点" button only.
constexpr int kFontBarButtonWidth = 55;
// Set on each bar and again on each button of the cell border grid, because those buttons sit
// inside a plain widget and don't take the bar's icon size.
constexpr QSize kIconSize(16, 16);

// The name serves as both title and object name. The bar is a child of the window from the start
// but has no place in its layout until CreateCoolBar passes it to addToolBar.
QToolBar* NewToolBar(QMainWindow& window, const char* name) {
    auto* bar = new QToolBar(QString::fromUtf8(name), &window);
    bar->setObjectName(QString::fromUtf8(name));
    bar->setMovable(false);
    bar->setIconSize(kIconSize);
    return bar;
}

// The tool bar makes a QToolButton for each action added, which ButtonOf can look up afterwards.
// Separators fall only between groups: Table's three groups get two.
void AddCommandGroups(QToolBar& bar, editor::TEditorActions& actions, TCommandGroups groups) {
    bool first = true;
    for (const auto& group : groups) {
        if (!first)
            bar.addSeparator();
        first = false;
        for (C command : group)
            bar.addAction(actions.Action(command));
    }
}

// The command must already be on this very bar: widgetForAction returns null for an action that
// isn't there, and the result is used at once. So call this only after AddCommandGroups has filled
// the bar.
QToolButton* ButtonOf(QToolBar& bar, editor::TEditorActions& actions, C command, const char* name) {
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(actions.Action(command)));
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

// Cell Borders is two rows of three buttons, which a tool bar cannot lay out by itself.
QWidget* CommandButtonGrid(QWidget* parent, editor::TEditorActions& actions,
                           std::initializer_list<std::initializer_list<C>> rows) {
    // The grid belongs to the parent and the buttons to the grid, so nothing here is deleted by
    // hand.
    auto* grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("CellBorderButtons"));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    int row = 0;
    for (const auto& commands : rows) {
        // Columns restart at 0 in each row: with the rows passed by CreateCoolBar, CellBorderTop
        // lands in row 0, column 2, and CellBorderBottom in row 1, column 0.
        int column = 0;
        for (C command : commands) {
            auto* button = new QToolButton(grid);
            button->setObjectName(editor::CommandObjectName(command) + QStringLiteral("Button"));
            button->setAutoRaise(true);
            button->setIconSize(kIconSize);
            // The default action gives the button its icon, text, enabled and checked state, and a
            // click triggers it. ColorPickerShown also compares a pressed button's default action
            // with the command's, so a button without one is never held down.
            button->setDefaultAction(actions.Action(command));
            layout->addWidget(button, row, column++);
        }
        ++row;
    }
    return grid;
}

}  // namespace

void TForm3::CreateCoolBar() {
    editor::TEditorActions& actions = *EditorActions;

    MainToolBar = NewToolBar(*this, "Main");
    AddCommandGroups(*MainToolBar, actions,
                     {{C::New, C::Open, C::Save},
                      {C::PrintPreview, C::QuickPrint},
                      {C::Find, C::Replace},
                      {C::Cut, C::Copy, C::Paste},
                      {C::Undo, C::Redo},
                      {C::InsertPicture, C::InsertTable, C::InsertHyperlink}});
    SaveButton = ButtonOf(*MainToolBar, actions, C::Save, "SaveButton");

    TableToolBar = NewToolBar(*this, "Table");
    AddCommandGroups(
        *TableToolBar, actions,
        {{C::InsertColumnLeft, C::InsertColumnRight, C::InsertRowAbove, C::InsertRowBelow},
         {C::DeleteRows, C::DeleteColumns, C::DeleteTable},
         {C::MergeCells, C::SplitCells}});

    CellBordersToolBar = NewToolBar(*this, "Cell Borders");
    CellBordersToolBar->addWidget(
        CommandButtonGrid(CellBordersToolBar, actions,
                          {{C::CellBorderLeft, C::CellBorderRight, C::CellBorderTop},
                           {C::CellBorderBottom, C::CellBorderAll, C::CellBorderNone}}));

    FormattingToolBar = NewToolBar(*this, "Formatting");
    AddCommandGroups(*FormattingToolBar, actions,
                     {{C::Bold, C::Italic, C::Underline, C::Strikeout, C::Overline},
                      {C::GrowFontOnePoint, C::ShrinkFontOnePoint},
                      {C::TextColour, C::TextBackgroundColour},
                      {C::AlignLeft, C::AlignCentre, C::AlignRight, C::AlignJustify},
                      {C::Bullets, C::Numbering},
                      {C::DecreaseIndent, C::IncreaseIndent, C::ParagraphBackgroundColour},
                      {C::Paragraph, C::ParagraphBorders},
                      {C::ItemProperties, C::Background},
                      {C::InsertSymbol}});
    ToolButton36 = ButtonOf(*FormattingToolBar, actions, C::TextColour, "ToolButton36");
    ToolButton38 = ButtonOf(*FormattingToolBar, actions, C::TextBackgroundColour, "ToolButton38");
    ToolButton39 =
        ButtonOf(*FormattingToolBar, actions, C::ParagraphBackgroundColour, "ToolButton39");
    // The alignments exclude one another; none checked is allowed (a mixed selection).
    AlignmentGroup = new QActionGroup(this);
    AlignmentGroup->setObjectName(QStringLiteral("AlignmentGroup"));
    AlignmentGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (C command : {C::AlignLeft, C::AlignCentre, C::AlignRight, C::AlignJustify})
        AlignmentGroup->addAction(actions.Action(command));

    ToolButton69 = new QToolButton(FormattingToolBar);
    ToolButton69->setObjectName(QStringLiteral("ToolButton69"));
    ToolButton69->setText(QString::fromUtf8("规范格式"));
    ToolButton69->setToolTip(QString::fromUtf8("转换为规范格式"));
    ToolButton69->setStatusTip(QString::fromUtf8("转换为规范格式"));
    ToolButton69->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolButton69->setAutoRaise(true);
    connect(ToolButton69, &QToolButton::clicked, this, &TForm3::ToolButton69Click);
    FormattingToolBar->addWidget(ToolButton69);

    FontToolBar = NewToolBar(*this, "Font");
    FontToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbChinesePunctuation = new QToolButton(FontToolBar);
    tbChinesePunctuation->setObjectName(QStringLiteral("tbChinesePunctuation"));
    tbChinesePunctuation->setText(QString::fromUtf8("中文标点"));
    tbChinesePunctuation->setToolTip(QString::fromUtf8("英文标点输入转换文中文标点"));
    tbChinesePunctuation->setStatusTip(QString::fromUtf8("英文标点输入转换文中文标点"));
    tbChinesePunctuation->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbChinesePunctuation->setCheckable(true);
    tbChinesePunctuation->setChecked(true);
    tbChinesePunctuation->setFixedWidth(kFontBarButtonWidth);
    FontToolBar->addWidget(tbChinesePunctuation);
    FontToolBar->addSeparator();
    CreateFontBoxes();
    FontToolBar->addWidget(cmbFont);
    FontToolBar->addWidget(cmbFontSize);
    DBNavigator1 = new widgets::TDBNavigator(FontToolBar);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetDataSource(&data_.DataSource2());
    FontToolBar->addWidget(DBNavigator1);

    addToolBar(Qt::TopToolBarArea, MainToolBar);
    addToolBar(Qt::TopToolBarArea, TableToolBar);
    addToolBar(Qt::TopToolBarArea, CellBordersToolBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, FormattingToolBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, FontToolBar);

    // A colour command holds down the button it was invoked from; pressing a button records it
    // until the click it starts has run (a click runs right after the release).
    for (QToolBar* bar :
         {MainToolBar, TableToolBar, CellBordersToolBar, FormattingToolBar, FontToolBar}) {
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            connect(button, &QToolButton::pressed, this,
                    [this, button] { pressedToolButton_ = button; });
            connect(button, &QToolButton::released, this, [this, button] {
                QTimer::singleShot(0, this, [this, button] {
                    if (pressedToolButton_ == button)
                        pressedToolButton_ = nullptr;
                });
            });
        }
    }
}

}  // namespace kestrio::shell
