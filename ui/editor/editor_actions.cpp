// The action module's core: creating the actions with their names, icons, shortcuts and
// check marks, captioning them from the current language, and running a command on the
// default editor (the program's handler when it set one, else the kit's own).
#include "ui/editor/editor_actions.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTextEdit>
#include <QWidget>

#include "ui/editor/article_editor.h"
#include "ui/editor/editor_command_groups.h"
#include "ui/editor/languages.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

using C = TEditorCommand;

// One row of the table in LookOf: what an action looks like, apart from its caption and hint,
// which depend on the language.
struct TCommandLook {
    const char* Name;      // after "act"
    const char* IconName;  // freedesktop icon name, "" for none
    QKeySequence Shortcut;
    bool Checkable;
};

// In TEditorCommand order.
const TCommandLook& LookOf(TEditorCommand command) {
    // Built once, at the first call, when the standard keys are resolved to the platform's own
    // shortcuts. The rows are found by position, so a new command needs its row at the same place
    // as its enum value.
    static const TCommandLook kLooks[] = {
        // File
        {"New", "document-new", QKeySequence::New, false},
        {"Open", "document-open", QKeySequence::Open, false},
        {"Save", "document-save", QKeySequence::Save, false},
        {"SaveAs", "document-save-as", QKeySequence::SaveAs, false},
        {"Export", "document-export", {}, false},
        {"PageSetup", "document-page-setup", {}, false},
        {"PrintPreview", "document-print-preview", {}, false},
        {"Print", "document-print", QKeySequence::Print, false},
        {"QuickPrint", "document-print-direct", {}, false},
        {"Exit", "application-exit", {}, false},
        // Edit
        {"Undo", "edit-undo", QKeySequence::Undo, false},
        {"Redo", "edit-redo", QKeySequence::Redo, false},
        {"Cut", "edit-cut", QKeySequence::Cut, false},
        {"Copy", "edit-copy", QKeySequence::Copy, false},
        {"Paste", "edit-paste", QKeySequence::Paste, false},
        {"PasteSpecial", "edit-paste", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V), false},
        {"Find", "edit-find", QKeySequence::Find, false},
        {"FindNext", "go-down-search", QKeySequence::FindNext, false},
        {"Replace", "edit-find-replace", QKeySequence::Replace, false},
        {"CharacterCase", "format-text-capitalize", {}, false},
        {"InsertPageBreak", "insert-page-break", QKeySequence(Qt::CTRL | Qt::Key_Return), false},
        {"RemovePageBreak", "", {}, false},
        {"SelectAll", "edit-select-all", QKeySequence::SelectAll, false},
        // Font
        {"FontStandard", "preferences-desktop-font", {}, false},
        {"FontAdvanced", "format-text-color", {}, false},
        {"TextColour", "format-text-color", {}, false},
        {"TextBackgroundColour", "format-fill-color", {}, false},
        {"Bold", "format-text-bold", QKeySequence::Bold, true},
        {"Italic", "format-text-italic", QKeySequence::Italic, true},
        {"Underline", "format-text-underline", QKeySequence::Underline, true},
        {"Strikeout", "format-text-strikethrough", {}, true},
        {"AllCapitals", "format-text-uppercase", {}, true},
        {"Overline", "format-text-overline", {}, true},
        {"ShrinkFont", "format-font-size-less", {}, false},
        {"GrowFont", "format-font-size-more", {}, false},
        {"ShrinkFontOnePoint", "zoom-out", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), false},
        {"GrowFontOnePoint", "zoom-in", QKeySequence(Qt::CTRL | Qt::Key_BracketRight), false},
        // Paragraph
        {"Paragraph", "format-indent-more", {}, false},
        {"ParagraphBorders", "format-border-set-all", {}, false},
        {"AlignLeft", "format-justify-left", QKeySequence(Qt::CTRL | Qt::Key_L), true},
        {"AlignCentre", "format-justify-center", QKeySequence(Qt::CTRL | Qt::Key_E), true},
        {"AlignRight", "format-justify-right", QKeySequence(Qt::CTRL | Qt::Key_R), true},
        {"AlignJustify", "format-justify-fill", QKeySequence(Qt::CTRL | Qt::Key_J), true},
        {"BulletsAndNumbering", "format-list-unordered", {}, false},
        {"Bullets", "format-list-unordered", {}, true},
        {"Numbering", "format-list-ordered", {}, true},
        {"WordWrap", "format-text-direction-ltr", {}, true},
        {"DecreaseIndent", "format-indent-less", {}, false},
        {"IncreaseIndent", "format-indent-more", {}, false},
        {"SingleLineSpacing", "", QKeySequence(Qt::CTRL | Qt::Key_1), true},
        {"OneAndHalfLineSpacing", "", QKeySequence(Qt::CTRL | Qt::Key_5), true},
        {"DoubleLineSpacing", "", QKeySequence(Qt::CTRL | Qt::Key_2), true},
        {"ParagraphBackgroundColour", "format-fill-color", {}, false},
        // Format
        {"Background", "games-config-background", {}, false},
        {"BackgroundColour", "color-fill", {}, false},
        {"FillColour", "fill-color", {}, false},
        {"ItemProperties", "document-properties", {}, false},
        // Insert
        {"InsertFile", "insert-text", {}, false},
        {"InsertPicture", "insert-image", {}, false},
        {"InsertHorizontalLine", "insert-horizontal-rule", {}, false},
        {"InsertHyperlink", "insert-link", QKeySequence(Qt::CTRL | Qt::Key_K), false},
        {"InsertSymbol", "draw-text", {}, false},
        // Table
        {"InsertTable", "insert-table", {}, false},
        {"InsertColumnLeft", "edit-table-insert-column-left", {}, false},
        {"InsertColumnRight", "edit-table-insert-column-right", {}, false},
        {"InsertRowAbove", "edit-table-insert-row-above", {}, false},
        {"InsertRowBelow", "edit-table-insert-row-below", {}, false},
        {"DeleteRows", "edit-table-delete-row", {}, false},
        {"DeleteColumns", "edit-table-delete-column", {}, false},
        {"DeleteTable", "delete_table", {}, false},
        {"SplitCells", "edit-table-cell-split", {}, false},
        {"MergeCells", "edit-table-cell-merge", {}, false},
        {"ShowGridLines", "show-grid", {}, true},
        {"TableProperties", "document-properties", {}, false},
        {"SelectTable", "", {}, false},
        {"SelectColumns", "", {}, false},
        {"SelectRows", "", {}, false},
        {"SelectCell", "", {}, false},
        {"CellAlignTop", "align-vertical-top", {}, true},
        {"CellAlignMiddle", "align-vertical-center", {}, true},
        {"CellAlignBottom", "align-vertical-bottom", {}, true},
        {"CellAlignDefault", "", {}, true},
        {"CellBorderLeft", "format-border-set-left", {}, false},
        {"CellBorderTop", "format-border-set-top", {}, false},
        {"CellBorderRight", "format-border-set-right", {}, false},
        {"CellBorderBottom", "format-border-set-bottom", {}, false},
        {"CellBorderAll", "format-border-set-all", {}, false},
        {"CellBorderNone", "format-border-set-none", {}, false},
    };
    // Catches a missing or surplus row at compile time. It cannot catch two rows in the wrong
    // order, which would give both commands each other's name, icon and shortcut.
    static_assert(std::size(kLooks) == kEditorCommandCount);
    return kLooks[static_cast<int>(command)];
}

// A hint's short part is the tool tip, its long part the status-bar text.
void SetHint(QAction& action, const QString& hint) {
    // A hint such as "Cut|Cut the selection" has its bar at 3: the first 3 characters become the
    // tool tip and the text from 4 on the status text. Without a bar the whole hint serves as
    // both. A second bar would stay in the long part.
    const qsizetype bar = hint.indexOf(u'|');
    const QString shortPart = bar < 0 ? hint : hint.left(bar);
    const QString longPart = bar < 0 ? hint : hint.mid(bar + 1);
    action.setToolTip(shortPart);
    action.setStatusTip(longPart);
}

// Icon themes have no overline picture: an "O" under a bar, drawn in the palette's text colour.
QIcon OverlineIcon() {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is read once, when the icon is drawn; the finished picture does not follow a
    // later change of palette.
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    // The bar covers rows 1 and 2. The letter's box starts at row 4, which leaves a gap between
    // them at this small size.
    painter.fillRect(QRect(3, 1, 10, 2), ink);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(0, 4, 16, 12), Qt::AlignCenter, QStringLiteral("O"));
    return QIcon(pixmap);
}

}  // namespace

// Undo gives "actUndo". CreateActions uses the result as the action's object name, so changing a
// name in the table changes what a lookup by object name finds.
QString CommandObjectName(TEditorCommand command) {
    return QStringLiteral("act") + QString::fromLatin1(LookOf(command).Name);
}

// The order matters. The actions must exist before LocalizeActions and UpdateStates use them, and
// the Install functions must have registered their executions and updaters before the first
// UpdateStates. With no editor and no program handler set yet, that first refresh leaves the
// commands disabled.
TEditorActions::TEditorActions(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("EditorActions"));
    CreateActions();
    InstallFileCommands(*this);
    InstallEditCommands(*this);
    InstallFontCommands(*this);
    InstallParagraphCommands(*this);
    InstallFormatCommands(*this);
    InstallInsertCommands(*this);
    InstallTableCommands(*this);
    LocalizeActions();
    UpdateStates();
}

TEditorActions::~TEditorActions() = default;

void TEditorActions::CreateActions() {
    for (int i = 0; i < kEditorCommandCount; ++i) {
        const auto command = static_cast<TEditorCommand>(i);
        const TCommandLook& look = LookOf(command);
        // The module is the parent and deletes the actions with itself; the pointers handed out by
        // Action and Actions are not the caller's to delete.
        auto* action = new QAction(this);
        action->setObjectName(CommandObjectName(command));
        // An empty name means the command has no picture, and the action keeps its null icon.
        if (look.IconName[0] != '\0')
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(look.IconName)));
        // A theme that does have an overline picture wins; the drawn one is the fallback.
        if (command == TEditorCommand::Overline && action->icon().isNull())
            action->setIcon(OverlineIcon());
        if (!look.Shortcut.isEmpty()) {
            action->setShortcut(look.Shortcut);
            // The shortcut belongs to the window the action is added to, not the application.
            action->setShortcutContext(Qt::WindowShortcut);
        }
        action->setCheckable(look.Checkable);
        // The action goes through Execute, which looks up the handler when triggered. A handler
        // set or removed later therefore takes effect without connecting again.
        connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
        actions_[i] = action;
    }
}

// The command is used as an index without a range check, so it must be a real command and not the
// count.
QAction* TEditorActions::Action(TEditorCommand command) const {
    return actions_[static_cast<int>(command)];
}

std::vector<QAction*> TEditorActions::Actions() const {
    return {actions_.begin(), actions_.end()};
}

// Null until an editor is set, and again after SetDefaultEditor(nullptr), so callers outside a
// running command have to check.
TArticleEditor* TEditorActions::DefaultEditor() const {
    return editor_.data();
}

// Null is allowed: it detaches the old editor and disables the commands that the program has not
// taken over. Setting the same editor again does nothing, not even a refresh.
void TEditorActions::SetDefaultEditor(TArticleEditor* editor) {
    if (editor_ == editor)
        return;
    // Must come before the next two calls, as both read the new editor from this field.
    editor_ = editor;
    ConnectEditor();
    UpdateStates();
}

void TEditorActions::ConnectEditor() {
    // Without this the previous editor would go on triggering refreshes, and returning to it later
    // would connect it twice.
    for (const QMetaObject::Connection& connection : editorConnections_)
        disconnect(connection);
    editorConnections_.clear();
    if (editor_ == nullptr)
        return;
    auto update = [this] { UpdateStates(); };
    QTextEdit* edit = editor_.data();
    // One keystroke can raise several of these signals, and each runs a full UpdateStates, so the
    // registered updaters should stay quick. The destroyed signal is included so that the commands
    // are disabled when the editor goes away.
    editorConnections_ = {
        connect(edit, &QTextEdit::cursorPositionChanged, this, update),
        connect(edit, &QTextEdit::selectionChanged, this, update),
        connect(edit, &QTextEdit::currentCharFormatChanged, this, update),
        connect(edit, &QTextEdit::textChanged, this, update),
        connect(edit, &QTextEdit::undoAvailable, this, update),
        connect(edit, &QTextEdit::redoAvailable, this, update),
        connect(edit, &QObject::destroyed, this, update),
    };
}

// Replaces caption, tool tip and status text from the current language, so it can be called again
// after the language changes. Icons, shortcuts and checks are not touched.
void TEditorActions::LocalizeActions() {
    for (int i = 0; i < kEditorCommandCount; ++i) {
        const TCommandMessages& messages = CommandMessages(static_cast<TEditorCommand>(i));
        actions_[i]->setText(MessageText(messages.Caption));
        SetHint(*actions_[i], MessageText(messages.Hint));
    }
}

// The program's handler replaces the kit's execution and does not add to it. A handler that wants
// both calls ExecuteDefault itself. With neither set, nothing runs apart from the refresh.
void TEditorActions::Execute(TEditorCommand command) {
    const int i = static_cast<int>(command);
    if (executeHandlers_[i]) {
        executeHandlers_[i]();
    } else if (defaultExecute_[i]) {
        defaultExecute_[i]();
    }
    // Some commands change what is possible without any signal from the editor, for example a
    // program's handler that alters its own data, so the states are refreshed after each run.
    UpdateStates();
}

// Runs the kit's own version even where the program has set a handler. It checks neither the
// enabled state nor the editor and does not refresh the states; when called from a handler, the
// surrounding Execute does that.
void TEditorActions::ExecuteDefault(TEditorCommand command) {
    if (const auto& execute = defaultExecute_[static_cast<int>(command)]) {
        execute();
    }
}

// An empty function removes the handler and gives the command back to the kit. The refresh is
// needed because a handler alone decides whether a command can run without an editor.
void TEditorActions::SetExecuteHandler(TEditorCommand command, std::function<void()> handler) {
    executeHandlers_[static_cast<int>(command)] = std::move(handler);
    UpdateStates();
}

// Does not refresh the states, as the constructor does so once after the Install functions. An
// execution set later shows in the action's state at the next UpdateStates.
void TEditorActions::SetDefaultExecute(TEditorCommand command, std::function<void()> execute) {
    defaultExecute_[static_cast<int>(command)] = std::move(execute);
}

void TEditorActions::SetCallerControl(TEditorCommand command, QWidget* control) {
    callerControls_[static_cast<int>(command)] = control;
}

QWidget* TEditorActions::CallerControl(TEditorCommand command) const {
    return callerControls_[static_cast<int>(command)].data();
}

void TEditorActions::NotifyDocumentFile(const QString& fileName, bool isNew) {
    // Both fields are stored before the signal goes out, so a slot that asks the module for them
    // sees the new values.
    documentFileName_ = fileName;
    documentIsNew_ = isNew;
    Q_EMIT DocumentFileChange(fileName, isNew);
}

// Updaters run in the order they were added and stay for the module's lifetime. Each should only
// disable actions or set checks, because the enabled state it finds was set just before it runs.
void TEditorActions::AddStateUpdater(std::function<void()> update) {
    stateUpdaters_.push_back(std::move(update));
}

// Works in three passes: enable what can run, let the updaters restrict that, then re-enable what
// the program took over. Paste with an editor and an empty clipboard is enabled by the first pass
// and disabled by the second; with a program handler the third enables it again.
void TEditorActions::UpdateStates() {
    // A command without any execution cannot run; one the program took over runs even without
    // an editor (the program's New works on its data, not on the editor).
    for (int i = 0; i < kEditorCommandCount; ++i) {
        const bool runnable = executeHandlers_[i] || (defaultExecute_[i] && editor_ != nullptr);
        // Sets the state afresh on each call. Without this reset a command that an updater once
        // disabled would stay disabled, since the Edit commands' updater never enables anything.
        actions_[i]->setEnabled(runnable);
    }
    // The command files refine that (nothing to undo, no table at the caret) and set checks.
    for (const std::function<void()>& update : stateUpdaters_)
        update();
    // What the kit's own execution needs says nothing of the program's: a command it took over
    // stays enabled (the program's New works while the editor is read-only).
    for (int i = 0; i < kEditorCommandCount; ++i) {
        // Just the enabled state is overridden here; check marks set by the updaters remain, also
        // for commands the program handles.
        if (executeHandlers_[i])
            actions_[i]->setEnabled(true);
    }
}

}  // namespace kestrio::editor
