// Tfrmpower: the login window "登入". Made once while the main window is being created, it
// connects the data module's operator database `comm` (which the other operator windows then
// reach `power` through), opens its own cursor on `power`, runs modally, and then stays
// hidden until the program ends. A cancelled login, closing the window without a successful
// login, or a fourth wrong password ends the program.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "shell/operator_entry_dialog.h"

namespace kestrio::app {
class TArticleData;
}  // namespace kestrio::app

namespace kestrio::engine {
class TVAROZITable;
}  // namespace kestrio::engine

namespace kestrio::shell {

// The name of the logged-in operator: empty at start, set by a successful login or change of
// operator, emptied by each wrong password in the login window.
extern QString CurrentOperatorName;

// The name of the administrator operator, who alone may assign permissions.
inline const QString kManagerOperatorName = QStringLiteral("Manager");

// How the login ends the program.
struct TLoginOptions {
    // Runs where the login ends the program (cancel, close, fourth wrong password). Empty: the
    // application's event loop is asked to quit as soon as it runs. RunLogin returns false in
    // every such case, so the caller may also skip entering its message loop.
    std::function<void()> endProgram;
};

class Tfrmpower : public TOperatorEntryDialog {
    Q_OBJECT

  public:
    // Connects `comm`, opens the cursor on `power` and fills the user list (FormCreate).
    // Engine errors (wrong table password, missing table) pass to the caller.
    Tfrmpower(app::TArticleData& data, TLoginOptions options, QWidget* parent = nullptr);
    ~Tfrmpower() override;

    // Sets LoginAttempts to 0 and shows the window modally; true after a successful login.
    bool RunModalLogin();

    int LoginAttempts = 0;
    bool LoggedIn() const { return loggedIn_; }

    engine::TVAROZITable* tabpower;  // the data module's cursor for this window

    void TeThemeButton1Click();
    void TeThemeButton2Click();
    void TeThemeComboBox1Change(const QString& text);

    // "放弃", Escape and the close box: without a successful login they end the program.
    void reject() override;

  private:
    void FormCreate();
    void EndProgram();

    app::TArticleData& data_;
    TLoginOptions options_;
    bool loggedIn_ = false;
    bool ended_ = false;
};

// Creates the login window as a child of mainWindow (which keeps it until the program ends)
// and runs the login over `data`. True when an operator logged in.
bool RunLogin(QWidget* mainWindow, app::TArticleData& data, const TLoginOptions& options);

}  // namespace kestrio::shell
