// The main window's interface language: the chooser behind "Language/语言/語言" and the hidden
// "Language" button, and the re-captioning of the window after a language was chosen (and at
// creation, for simplified Chinese). The editor commands' own captions come from the action
// module; the window adds its menus, a few items of its own and the Save tool button, and
// hands the language on to Qt's own texts and the grid kit's.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <string_view>

#include "shell/interface_texts.h"
#include "shell/language_chooser.h"
#include "shell/main_window.h"
#include "shell/search_panel.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/languages.h"
#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"

namespace kestrio::shell {

namespace {

using editor::TEditorCommand;

// A hint's short part is the tool tip, its long part the status-bar text; a hint without a
// bar is both.
void SetHint(QAction& action, const QString& hint) {
    const qsizetype bar = hint.indexOf(u'|');
    action.setToolTip(bar < 0 ? hint : hint.left(bar));
    action.setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}
void SetHint(QWidget& widget, const QString& hint) {
    const qsizetype bar = hint.indexOf(u'|');
    widget.setToolTip(bar < 0 ? hint : hint.left(bar));
    widget.setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

void SetTitle(QMenu* menu, int row) {
    if (menu != nullptr)
        menu->setTitle(editor::MessageText(row));
}
void SetText(QAction* action, int row) {
    if (action != nullptr)
        action->setText(editor::MessageText(row));
}

// Editor commands the window holds itself (beside the action module's): each is known by its
// command's object name and re-reads its caption and hint as the module's actions do.
void LocalizeOwnedActions(QObject& owner) {
    for (QAction* action : owner.findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
        for (int i = 0; i < editor::kEditorCommandCount; ++i) {
            const auto command = static_cast<TEditorCommand>(i);
            if (action->objectName() != editor::CommandObjectName(command))
                continue;
            const editor::TCommandMessages& messages = editor::CommandMessages(command);
            action->setText(editor::MessageText(messages.Caption));
            SetHint(*action, editor::MessageText(messages.Hint));
            break;
        }
    }
}

// The Font (Standard) and Font (Advanced) commands wherever they are held.
void AppendFontCommandSuffixes(QObject* actionModule, QObject& window) {
    const struct {
        TEditorCommand command;
        const char* suffix;
    } suffixes[] = {{TEditorCommand::FontStandard, " (Standard)"},
                    {TEditorCommand::FontAdvanced, " (Advanced)"}};
    for (const auto& [command, suffix] : suffixes) {
        const QString name = editor::CommandObjectName(command);
        QList<QAction*> actions = window.findChildren<QAction*>(name, Qt::FindDirectChildrenOnly);
        if (actionModule != nullptr)
            actions += actionModule->findChildren<QAction*>(name, Qt::FindDirectChildrenOnly);
        for (QAction* action : actions)
            action->setText(action->text() + QString::fromLatin1(suffix));
    }
}

}  // namespace

void TForm3::Button1Click() {
    if (ChooseLanguage(this))
        LocalizeMainWindow();
}

void TForm3::LocalizeMainWindow() {
    // 1. The fonts follow the language's character set.
    const int charset = editor::LanguageCharset();
    SetWidgetFontCharset(*this, charset);
    if (QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        SetWidgetFontCharset(*bar, charset);
    SetScreenFontsCharset(charset);
    ApplyScreenMenuFont(*this);

    // 2. Every editor command re-reads its caption and hint: the module's, then the window's.
    if (EditorActions != nullptr)
        EditorActions->LocalizeActions();
    LocalizeOwnedActions(*this);

    // 3. The window's own menus, items and the Save tool button.
    namespace msg = editor::msg;
    SetTitle(FontStyle1, msg::SubmenuFontStyle);
    SetTitle(FontSize1, msg::SubmenuFontSize);
    SetTitle(TableSelect1, msg::SubmenuTableSelect);
    SetTitle(TableAlign1, msg::SubmenuCellAlignment);
    SetTitle(TableBorders1, msg::SubmenuCellBorders);
    SetTitle(File1, msg::MenuFile);
    SetTitle(Edit1, msg::MenuEdit);
    SetTitle(Font1, msg::MenuFont);
    SetTitle(Paragraph1, msg::MenuParagraph);
    SetTitle(Format1, msg::MenuFormat);
    SetTitle(Insert1, msg::MenuInsert);
    SetTitle(Table1, msg::MenuTable);
    SetText(mitExit, msg::ItemExit);
    SetText(about1, msg::ItemAbout);
    if (SaveButton != nullptr) {
        SaveButton->setText(editor::MessageText(msg::SaveCaption));
        SetHint(*SaveButton, editor::MessageText(msg::SaveHint));
    }
    SetText(help2, msg::ItemHelp);
    SetTitle(Help1, msg::MenuHelp);
    SetText(Helpcontent1, msg::ItemHelpContent);

    // 4. Step 2 has just reset these captions, so each gets its suffix once.
    AppendFontCommandSuffixes(EditorActions, *this);

    // 5. The search field and its command.
    if (searchPanel_ != nullptr)
        searchPanel_->Localize();

    // 6. The article format as the file dialogs name it, then Qt's own texts and the grid
    // kit's.
    if (EditorActions != nullptr) {
        EditorActions->ControlPanel.FileFilter = editor::MessageText(msg::RVFFilter);
        EditorActions->ControlPanel.RVFFormatTitle = editor::MessageText(msg::RVFFormatTitle);
    }
    FollowInterfaceLanguage();
}

}  // namespace kestrio::shell
