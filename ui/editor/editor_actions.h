// TEditorActions: the action module of the editor kit ("EditorActions"). It holds one QAction
// per standard editor command (TEditorCommand), captioned and hinted from the current
// interface language, and runs each command on the default editor of its control panel.
//
// The commands themselves live in one file per menu (file_commands.cpp, edit_commands.cpp,
// font_commands.cpp, paragraph_commands.cpp, format_commands.cpp, insert_commands.cpp,
// table_commands.cpp); each registers its commands' execution and the updates of their
// enabled and checked states here. A program replaces a command's execution with
// SetExecuteHandler (the main window's New does).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "ui/editor/message_tables.h"
#include "ui/editor/print_settings.h"

class QAction;
class QWidget;

namespace kestrio::editor {

class TArticleEditor;

// The control panel's settings, shared by every command.
struct TEditorControlPanel {
    QString DialogFontName = QStringLiteral("Tahoma");
    // Filter in "description|patterns" form.
    QString FileFilter = QStringLiteral("RVF Documents (*.rvf)|*.rvf");
    QString DefaultExtension = QStringLiteral("rvf");
    QString RVFFormatTitle = QStringLiteral("RVF Document");
    QString DefaultFileName = QStringLiteral("Untitled.rvf");
    // Styles the document no longer uses stay in its style sheet.
    bool AutoDeleteUnusedStyles = false;
    bool ShowSoftPageBreaks = true;
};

// What the font command applies when it runs without its dialog: only the members that hold a
// value are changed, at the selection or for the text typed next.
struct TFontChange {
    std::optional<QString> Name;
    std::optional<int> Size;  // points
};

class TEditorActions : public QObject {
    Q_OBJECT

  public:
    explicit TEditorActions(QObject* parent = nullptr);
    ~TEditorActions() override;

    QAction* Action(TEditorCommand command) const;
    // Every action, in command order.
    std::vector<QAction*> Actions() const;

    TEditorControlPanel ControlPanel;
    // The print component: margins, orientation, job title and the printer.
    TPrintSettings Print;
    // The editor every command works on; commands are disabled while there is none.
    TArticleEditor* DefaultEditor() const;
    void SetDefaultEditor(TArticleEditor* editor);

    // Every command re-reads its caption and hint from the current language.
    void LocalizeActions();

    // Runs a command as its action's trigger does.
    void Execute(TEditorCommand command);
    // Replaces a command's execution; an empty function restores the kit's own.
    void SetExecuteHandler(TEditorCommand command, std::function<void()> handler);
    // The kit's own execution, for a handler that passes some of its calls on.
    void ExecuteDefault(TEditorCommand command);

    // The font command without its dialog. False (and the document unchanged) when there is
    // no editor or the change cannot be applied (an unknown font, a size out of range).
    bool ApplyFont(const TFontChange& change);

    // The control a colour command's picker opens under when the command was not invoked
    // from a tool button (or that tool button has no place on screen).
    void SetCallerControl(TEditorCommand command, QWidget* control);
    QWidget* CallerControl(TEditorCommand command) const;

    // ---- For the command files ----
    void SetDefaultExecute(TEditorCommand command, std::function<void()> execute);
    // Called whenever the editor's caret, selection, format, content or undo state changes,
    // and when the default editor changes.
    void AddStateUpdater(std::function<void()> update);
    void UpdateStates();

    // The file the document was last opened from or saved to, and whether it is new (never
    // saved); set by the file commands, which then emit DocumentFileChange.
    const QString& DocumentFileName() const { return documentFileName_; }
    bool DocumentIsNew() const { return documentIsNew_; }
    void NotifyDocumentFile(const QString& fileName, bool isNew);

  Q_SIGNALS:
    // A file command opened, saved or started a document; isNew while it was never saved.
    void DocumentFileChange(const QString& fileName, bool isNew);
    // A colour command's picker opened or closed.
    void ShowColorPicker(TEditorCommand command);
    void HideColorPicker(TEditorCommand command);

  private:
    void CreateActions();
    void ConnectEditor();

    std::array<QAction*, kEditorCommandCount> actions_{};
    std::array<std::function<void()>, kEditorCommandCount> defaultExecute_{};
    std::array<std::function<void()>, kEditorCommandCount> executeHandlers_{};
    std::array<QPointer<QWidget>, kEditorCommandCount> callerControls_{};
    std::vector<std::function<void()>> stateUpdaters_;
    std::vector<QMetaObject::Connection> editorConnections_;
    QPointer<TArticleEditor> editor_;
    QString documentFileName_;
    bool documentIsNew_ = true;
};

// The action's object name, "act" followed by the command's name ("actNew", "actBold").
QString CommandObjectName(TEditorCommand command);

}  // namespace kestrio::editor
