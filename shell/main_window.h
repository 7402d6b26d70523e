// TForm3: the main window over the data module TArticleData, which owns the session, the two
// databases, the cursors tabtree, tabmain and tabtree2 with their data sources, and the
// article rules. Loading the window loads the data module, then its creation runs the login.
// It holds the menu bar with the Help menu and the status bar with its four panels.
//
// The working area: the article list dxDBGrid1 (over tabmain) above the topic tree
// dxDBTreeList1 (over tabtree) in the left pane, the article editor ArticleEdit1 (bound to
// tabmain's 内容) in the right one, under the ruler. The window answers the title rule's
// questions (the prompt, the refusal) and sets the ruler of a new article after an insert.
//
// Above the working area the cool bar holds the tool bars "Main", "Table", "Cell Borders",
// "Formatting" and "Font" (main_tool_bars.cpp); the menus are in main_menus.cpp, the font boxes
// in font_boxes.cpp. Every editor command is an action of the editor kit's action module
// EditorActions, which runs it on ArticleEdit1; the window replaces New and Save with its own.
#pragma once

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/desktop_settings.h"
#include "ui/editor/message_tables.h"

class QAction;
class QActionGroup;
class QComboBox;
class QKeyEvent;
class QPushButton;
class QToolBar;
class QToolButton;
class QDialog;
class QLabel;
class QMenu;
class QSplitter;
class QWidget;

namespace kestrio::editor {
class TArticleEditor;
class TEditorActions;
class TRuler;
}  // namespace kestrio::editor

namespace kestrio::widgets {
class TDBGrid;
class TDBNavigator;
class TDBTreeList;
}  // namespace kestrio::widgets

namespace kestrio::app {
class TArticleData;
}  // namespace kestrio::app

namespace kestrio::shell {

class TSearchPanel;

struct TForm3Options {
    // Called where the login ends the program (cancel, a fourth wrong password).
    std::function<void()> endProgram;
    // The editor's action module, when the start-up made it before the window (it must then
    // outlive the window); the window makes its own otherwise.
    editor::TEditorActions* editorActions = nullptr;
    // The desktop settings file: the window starts as it was left and is remembered when it
    // closes. Empty: the window remembers nothing.
    QString desktopSettingsFile;
};

class TForm3 : public QMainWindow {
    Q_OBJECT

  public:
    // The window shows `data`, which outlives it.
    TForm3(app::TArticleData& data, TForm3Options options, QWidget* parent = nullptr);
    ~TForm3() override;

    // Loads the data module (session active, dbkestrio connected, tabtree and tabmain open),
    // then runs FormCreate. Engine errors pass to the caller.
    void Load();
    // True when FormCreate's login let an operator in.
    bool LoggedIn() const { return loggedIn_; }

    // The operator windows shown from the Help menu; created by the start-up after this one.
    void SetOperatorWindows(QDialog* frmpwd, QDialog* frmworker, QDialog* frmmanager);
    // The topic editor (TfrmMaintree) and the re-filing dialog (Tfrmsetpara), created by the
    // start-up after this window; shown modally from the popup menu and the tree.
    void SetTopicWindows(QDialog* frmMaintree, QDialog* frmsetpara);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Each widget and action below carries its component name as its object name, by
    // which tests find it.

    // ---- The editor's commands ----
    editor::TEditorActions* EditorActions = nullptr;

    // ---- Menus ----
    QMenu* File1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* Font1 = nullptr;
    QMenu* Paragraph1 = nullptr;
    QMenu* Format1 = nullptr;
    QMenu* Insert1 = nullptr;
    QMenu* Table1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* actNew = nullptr;
    QAction* actSave = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* mitExit = nullptr;
    QAction* help2 = nullptr;
    QAction* Helpcontent1 = nullptr;
    QAction* fenp1 = nullptr;
    QAction* N33 = nullptr;
    QAction* N30 = nullptr;
    QAction* about1 = nullptr;
    QAction* Language1 = nullptr;
    // Submenus the interface language re-captions.
    QMenu* FontStyle1 = nullptr;        // Font > Style
    QMenu* FontSize1 = nullptr;         // Font > Size
    QMenu* TableSelect1 = nullptr;      // Table > Select
    QMenu* TableAlign1 = nullptr;       // Table > Align Cell Contents
    QMenu* TableBorders1 = nullptr;     // Table > Cell Borders
    QToolButton* SaveButton = nullptr;  // the Save button of the "Main" tool bar
    // Popup of the article list and the topic tree.
    QMenu* PopupMenu1 = nullptr;
    QAction* N31 = nullptr;  // "主题编辑"
    QAction* N32 = nullptr;  // "更换文章主题"
    // The hidden "Language" button at the bottom right.
    QPushButton* Button1 = nullptr;
    // The editor's context menu: the editor commands at the caret.
    QMenu* EditorPopupMenu = nullptr;

    // ---- The cool bar ----
    QToolBar* MainToolBar = nullptr;         // "Main"
    QToolBar* TableToolBar = nullptr;        // "Table"
    QToolBar* CellBordersToolBar = nullptr;  // "Cell Borders", two rows of three
    QToolBar* FormattingToolBar = nullptr;   // "Formatting"
    QToolBar* FontToolBar = nullptr;         // "Font"
    QActionGroup* AlignmentGroup = nullptr;  // the four alignments, one at a time
    QToolButton* ToolButton36 = nullptr;     // Text Colour
    QToolButton* ToolButton38 = nullptr;     // Text Background Colour
    QToolButton* ToolButton39 = nullptr;     // Paragraph Background Colour
    QToolButton* ToolButton69 = nullptr;     // "规范格式"
    // "中文标点": while down, typed ASCII becomes Chinese punctuation and full-width forms.
    QToolButton* tbChinesePunctuation = nullptr;
    QComboBox* cmbFont = nullptr;
    QComboBox* cmbFontSize = nullptr;
    widgets::TDBNavigator* DBNavigator1 = nullptr;  // over DataSource2

    // ---- Working area and status bar ----
    QSplitter* cxSplitter1 = nullptr;  // resizes the left pane
    QWidget* Panel1 = nullptr;         // article list above the topic tree
    QSplitter* cxSplitter2 = nullptr;  // between the article list and the topic tree
    QWidget* Panel2 = nullptr;         // ruler above the editor
    editor::TRuler* Ruler1 = nullptr;
    widgets::TDBGrid* dxDBGrid1 = nullptr;          // the current topic's articles
    widgets::TDBTreeList* dxDBTreeList1 = nullptr;  // the topics
    editor::TArticleEditor* ArticleEdit1 = nullptr;
    // The job title the print commands give their jobs.
    QString PrintJobTitle;
    static constexpr int kStatusPanelCount = 4;

    // ---- Handlers ----
    void FormCreate();
    void FormActivate();
    // Posts pending article changes; false when the post failed (the window stays open).
    bool FormCloseQuery();
    void help2Click();
    void Helpcontent1Click();
    void fenp1Click();
    void N33Click();
    void N30Click();
    void about1Click();
    void mitExitClick();
    void dxDBTreeList1DblClick();
    // Before Ctrl+Delete deletes these topics with their branches: the topic editor's
    // question when any of them has sub-topics or articles; true: delete.
    bool dxDBTreeList1ConfirmDeletion(const std::vector<int64_t>& keys);
    void N32Click();

    // ---- Interface language ----
    // The language chooser; when a language was chosen, LocalizeMainWindow.
    void Button1Click();
    void LocalizeMainWindow();

    // ---- The remembered desktop (main_window_desktop.cpp) ----
    // The remembered interface language when it is one, else "中文(简)".
    void SelectStartLanguage();
    // After the login: the window's place and state, the splitters, the expanded topics and
    // the last topic and article, each where it still fits.
    void RestoreDesktop();
    // At close: all of that and the interface language, into the settings file.
    void RememberDesktop();
    TDesktopSettings rememberedDesktop_;

    // ---- Article editing ----
    // Appends an article, then sets the ruler for it.
    void actNewExecute();
    // Posts the article (the title rule runs first), then runs the kit's Save As.
    void actSaveExecute();
    void tabmainAfterInsert();
    // The file commands' notification: the caption and the print job title follow the file.
    void DocumentFileChanged(const QString& fileName, bool isNewDocument);
    // Ctrl+click on a hyperlink: the desktop opens the target, or the operator is told.
    void ArticleEdit1Jump(const QString& target);
    // A colour command's picker opened or closed: the tool button it was invoked from is
    // held down meanwhile.
    void ColorPickerShown(editor::TEditorCommand command);
    void ColorPickerHidden(editor::TEditorCommand command);

    // ---- Font boxes (font_boxes.cpp) ----
    // True only while the font boxes are being set from the caret's text style.
    bool UpdatingFontBoxes = false;
    void ArticleEdit1CurTextStyleChanged();
    void cmbFontClick();
    void cmbFontSizeClick();
    // A key in either font box; true when it was swallowed (Enter, which applies at once).
    bool cmbKeyPress(QComboBox* box, int key);

    // ---- Chinese punctuation and normalisation ----
    // A character reaching the editor; true when it was inserted here (converted).
    bool ArticleEdit1KeyPress(char32_t character);
    void ToolButton69Click();

    void CreateEditorActions();
    void CreateCoolBar();
    void CreateFontBoxes();
    void CreateMenus();
    void CreateEditorPopupMenu();
    void CreatePopupMenu1();
    void CreateWorkingArea();
    void CreateStatusBar();
    void WireArticleEvents();
    // The title rule's questions: the prompt offering the suggestion, the refusal's warning.
    std::string AskTitle(const std::string& suggestion);
    void RefuseTitle(const std::string& message);
    void WireEditorHooks();
    // The ruler of a new article: left margin, first-line indent and left indent.
    void SetNewArticleRuler();
    // The tool button a command's picker belongs to while it is open.
    QToolButton* ColorPickerButton(editor::TEditorCommand command) const;
    // The font boxes were changed by typing since a click handler last ran.
    bool FontBoxEdited(QComboBox* box) const;
    // Enter and leaving in the font boxes; true when the event was swallowed.
    bool FontBoxEventFilter(QObject* watched, QEvent* event);
    // Runs a post of tabmain, reporting an engine error; false when the row was not posted.
    bool PostArticle();
    void UpdatePermissionsItem();
    // Status panel 2: the current operator's name, the panel as wide as it needs.
    void ShowCurrentOperator();

    app::TArticleData& data_;
    TForm3Options options_;
    TSearchPanel* searchPanel_ = nullptr;  // search across every article, Ctrl+Shift+F
    bool loggedIn_ = false;
    QLabel* statusPanels_[kStatusPanelCount] = {};
    QDialog* frmpwd_ = nullptr;
    QDialog* frmworker_ = nullptr;
    QDialog* frmmanager_ = nullptr;
    QDialog* frmMaintree_ = nullptr;
    QDialog* frmsetpara_ = nullptr;
    // The tool button pressed last, until the click it started has run: the button a colour
    // command was invoked from.
    QToolButton* pressedToolButton_ = nullptr;
    QToolButton* heldColorButtons_[editor::kEditorCommandCount] = {};
    bool fontNameEdited_ = false;
    bool fontSizeEdited_ = false;
};

}  // namespace kestrio::shell
