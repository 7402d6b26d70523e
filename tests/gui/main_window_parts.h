// The main window's widgets, menus and actions as a test finds them: by the object names the
// window gives them, which are their component names. Only the window's own parts are searched,
// never those of the dialogs it owns (the topic editor and the re-filing dialog reuse names
// such as dxDBTreeList1). A part that is missing stops the test program with its name.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "ui/editor/article_editor.h"
#include "ui/editor/ruler.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_navigator.h"
#include "ui/widgets/db_tree_list.h"

namespace kestrio::testing {

// The first object of type T named `name` below `parent`, not looking into dialogs.
template <typename T>
T* FindOwnPart(const QObject& parent, const QString& name) {
    for (QObject* child : parent.children()) {
        if (qobject_cast<QDialog*>(child) != nullptr)
            continue;
        if (auto* part = dynamic_cast<T*>(child); part != nullptr && child->objectName() == name)
            return part;
        if (T* part = FindOwnPart<T>(*child, name))
            return part;
    }
    return nullptr;
}

template <typename T>
T* Part(const QWidget& form, const char* name) {
    T* part = FindOwnPart<T>(form, QString::fromUtf8(name));
    if (part == nullptr)
        qFatal("the main window has no part named %s", name);
    return part;
}

// An editor command the window holds (the action module's actions are added to it), by its
// object name ("actNew").
inline QAction* EditorCommand(const QWidget& form, const char* name) {
    for (QAction* action : form.actions()) {
        if (action->objectName() == QLatin1String(name))
            return action;
    }
    qFatal("the main window holds no command named %s", name);
    return nullptr;
}

// clang-format off
#define KESTRIO_MAIN_WINDOW_PART(Type, accessor, name) \
    inline Type* accessor(const QWidget& form) { return Part<Type>(form, name); }
// clang-format on

// The working area and the status bar.
KESTRIO_MAIN_WINDOW_PART(editor::TArticleEditor, ArticleEdit1, "ArticleEdit1")
KESTRIO_MAIN_WINDOW_PART(editor::TRuler, Ruler1, "Ruler1")
KESTRIO_MAIN_WINDOW_PART(widgets::TDBGrid, dxDBGrid1, "dxDBGrid1")
KESTRIO_MAIN_WINDOW_PART(widgets::TDBTreeList, dxDBTreeList1, "dxDBTreeList1")
KESTRIO_MAIN_WINDOW_PART(QSplitter, cxSplitter1, "cxSplitter1")
KESTRIO_MAIN_WINDOW_PART(QSplitter, cxSplitter2, "cxSplitter2")
KESTRIO_MAIN_WINDOW_PART(QWidget, Panel2, "Panel2")
KESTRIO_MAIN_WINDOW_PART(QPushButton, Button1, "Button1")
inline QLabel* StatusPanel(const QWidget& form, int index) {
    return Part<QLabel>(form, qPrintable(QStringLiteral("StatusPanel%1").arg(index)));
}

// The cool bar.
KESTRIO_MAIN_WINDOW_PART(QToolBar, MainToolBar, "Main")
KESTRIO_MAIN_WINDOW_PART(QToolBar, TableToolBar, "Table")
KESTRIO_MAIN_WINDOW_PART(QToolBar, CellBordersToolBar, "Cell Borders")
KESTRIO_MAIN_WINDOW_PART(QToolBar, FormattingToolBar, "Formatting")
KESTRIO_MAIN_WINDOW_PART(QToolBar, FontToolBar, "Font")
KESTRIO_MAIN_WINDOW_PART(QToolButton, SaveButton, "SaveButton")
KESTRIO_MAIN_WINDOW_PART(QToolButton, ToolButton36, "ToolButton36")
KESTRIO_MAIN_WINDOW_PART(QToolButton, ToolButton38, "ToolButton38")
KESTRIO_MAIN_WINDOW_PART(QToolButton, ToolButton39, "ToolButton39")
KESTRIO_MAIN_WINDOW_PART(QToolButton, ToolButton69, "ToolButton69")
KESTRIO_MAIN_WINDOW_PART(QToolButton, tbChinesePunctuation, "tbChinesePunctuation")
KESTRIO_MAIN_WINDOW_PART(QActionGroup, AlignmentGroup, "AlignmentGroup")
KESTRIO_MAIN_WINDOW_PART(QComboBox, cmbFont, "cmbFont")
KESTRIO_MAIN_WINDOW_PART(QComboBox, cmbFontSize, "cmbFontSize")
KESTRIO_MAIN_WINDOW_PART(widgets::TDBNavigator, DBNavigator1, "DBNavigator1")

// The menus and the window's own items.
KESTRIO_MAIN_WINDOW_PART(QMenu, File1, "File1")
KESTRIO_MAIN_WINDOW_PART(QMenu, Edit1, "Edit1")
KESTRIO_MAIN_WINDOW_PART(QMenu, Font1, "Font1")
KESTRIO_MAIN_WINDOW_PART(QMenu, FontStyle1, "FontStyle1")
KESTRIO_MAIN_WINDOW_PART(QMenu, FontSize1, "FontSize1")
KESTRIO_MAIN_WINDOW_PART(QMenu, Paragraph1, "Paragraph1")
KESTRIO_MAIN_WINDOW_PART(QMenu, Format1, "Format1")
KESTRIO_MAIN_WINDOW_PART(QMenu, Insert1, "Insert1")
KESTRIO_MAIN_WINDOW_PART(QMenu, Table1, "Table1")
KESTRIO_MAIN_WINDOW_PART(QMenu, TableSelect1, "TableSelect1")
KESTRIO_MAIN_WINDOW_PART(QMenu, TableAlign1, "TableAlign1")
KESTRIO_MAIN_WINDOW_PART(QMenu, TableBorders1, "TableBorders1")
KESTRIO_MAIN_WINDOW_PART(QMenu, Help1, "Help1")
KESTRIO_MAIN_WINDOW_PART(QMenu, PopupMenu1, "PopupMenu1")
KESTRIO_MAIN_WINDOW_PART(QMenu, EditorPopupMenu, "EditorPopupMenu")
KESTRIO_MAIN_WINDOW_PART(QAction, mitExit, "mitExit")
KESTRIO_MAIN_WINDOW_PART(QAction, help2, "help2")
KESTRIO_MAIN_WINDOW_PART(QAction, Helpcontent1, "Helpcontent1")
KESTRIO_MAIN_WINDOW_PART(QAction, fenp1, "fenp1")
KESTRIO_MAIN_WINDOW_PART(QAction, N33, "N33")
KESTRIO_MAIN_WINDOW_PART(QAction, N30, "N30")
KESTRIO_MAIN_WINDOW_PART(QAction, Language1, "Language1")
KESTRIO_MAIN_WINDOW_PART(QAction, about1, "about1")
KESTRIO_MAIN_WINDOW_PART(QAction, N31, "N31")
KESTRIO_MAIN_WINDOW_PART(QAction, N32, "N32")

#undef KESTRIO_MAIN_WINDOW_PART

// The editor commands the window replaces or the tests use most.
inline QAction* actNew(const QWidget& form) {
    return EditorCommand(form, "actNew");
}
inline QAction* actSave(const QWidget& form) {
    return EditorCommand(form, "actSave");
}
inline QAction* actSaveAs(const QWidget& form) {
    return EditorCommand(form, "actSaveAs");
}

}  // namespace kestrio::testing
