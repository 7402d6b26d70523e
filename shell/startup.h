// The program's start-up sequence: title and help file, the splash for 1500 ms, the windows
// in their fixed order (the main window, whose creation runs the login, then the operator
// windows), the splash destroyed, and the message loop until the main window closes. An
// engine error on the way is shown with the engine's message and the program ends; a
// cancelled or failed login ends it without the message loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/varozi_session.h"
#include "shell/app_settings.h"

class QDialog;

namespace kestrio::shell {

class TForm3;
class TFrmSplash;

class TProgram {
  public:
    explicit TProgram(TStartupOptions options);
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
    bool Ended() const { return ended_; }
    int ExitCode() const { return exitCode_; }

  private:
    void ShowSplash();
    void CreateWindows();
    void CreateOperatorWindows();

    TStartupOptions options_;
    std::unique_ptr<TFrmSplash> splash_;
    std::unique_ptr<TForm3> mainWindow_;
    engine::TVAROZIPasswordRequest previousPasswordRequest_;
    bool ended_ = false;
    int exitCode_ = 0;
};

// The whole program: the command line read, start-up, message loop. Needs a QApplication.
int RunKestrio(const std::vector<std::string>& arguments);

}  // namespace kestrio::shell
