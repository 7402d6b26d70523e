// The program's start-up sequence: the application's set-up (title, help file, icon theme),
// the splash for 1500 ms, the data module, the windows in their fixed order (the editor's
// action module, the main window, whose creation runs the login, the topic windows, then the
// operator windows),
// the splash destroyed, and the message loop until the main window closes. An
// engine error on the way is shown with the engine's message and the program ends; a
// cancelled or failed login ends it without the message loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "engine/varozi_session.h"

class QDialog;

namespace kestrio::app {
class TArticleData;
}  // namespace kestrio::app

namespace kestrio::editor {
class TEditorActions;
}  // namespace kestrio::editor

namespace kestrio::shell {

// The icon theme the tool bars and menus take their pictures from, whatever the desktop.
inline constexpr char kProgramIconTheme[] = "breeze";

// Start-up step 1, the application's own set-up: its title (the display name the main window
// caption and the about box heading show) and the program's icon theme, which must be chosen
// before any action or window looks up an icon. Needs the QApplication; may run again.
void InitialiseApplication();
// Whether `directory` holds the program's tables (one of them is enough).
bool HoldsProgramData(const std::string& directory);

class TForm3;
class TFrmSplash;

class TProgram {
  public:
    explicit TProgram(app::TStartupOptions options);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // Start-up steps 1 to 4. False when the program is to end instead of running: an error was
    // reported (ExitCode() 1) or the login ended it (ExitCode() 0).
    bool Start();
    // Step 5: shows the main window and runs the message loop; returns the exit code. Returns
    // ExitCode() at once when Start() ended the program.
    int Run();

    TForm3* MainWindow() const { return mainWindow_.get(); }
    // The data module the windows show, made before them and outliving them.
    app::TArticleData* Data() const { return data_.get(); }
    // The editor's action module, made before the main window and outliving it.
    editor::TEditorActions* EditorActions() const { return editorActions_.get(); }
    bool Ended() const { return ended_; }
    int ExitCode() const { return exitCode_; }

  private:
    void ShowSplash();
    void CreateWindows();
    void CreateOperatorWindows();

    app::TStartupOptions options_;
    std::unique_ptr<TFrmSplash> splash_;
    // Declared before the windows they serve: they go after them.
    std::unique_ptr<app::TArticleData> data_;
    std::unique_ptr<editor::TEditorActions> editorActions_;
    std::unique_ptr<TForm3> mainWindow_;
    engine::TVAROZIPasswordRequest previousPasswordRequest_;
    bool ended_ = false;
    int exitCode_ = 0;
};

// The whole program: the command line read, start-up, message loop. Needs a QApplication.
int RunKestrio(const std::vector<std::string>& arguments);

}  // namespace kestrio::shell
