// Tfrmpower: the login window "登入". It owns the operator database `comm` (the process's
// default session, the data directory) and its cursor on `power`; it is created once while the
// main window is being created, runs modally, and then stays hidden until the program ends
// because the other operator windows reach `power` through its connection. A cancelled login,
// closing the window without a successful login, or a fourth wrong password ends the program.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrio::engine {
class TVAROZIDatabase;
class TVAROZITable;
}  // namespace kestrio::engine

namespace kestrio::shell {

// The name of the logged-in operator: empty at start, set by a successful login or change of
// operator, emptied by each wrong password in the login window.
extern QString CurrentOperatorName;

// The name of the administrator operator, who alone may assign permissions.
inline const QString kManagerOperatorName = QStringLiteral("Manager");

// What the login window needs from the program's settings.
struct TLoginOptions {
    // The directory of the operator database `comm`.
    std::string dataDirectory = "data";
    // Registered with the default session just before `comm` connects (OperatorPasswordSetting).
    std::string operatorPassword;
    // Registered right after the operator password.
    std::string helpFile = "kestrio.hlp";
    // Runs where the login ends the program (cancel, close, fourth wrong password). Empty: the
    // application's event loop is asked to quit as soon as it runs. RunLogin returns false in
    // every such case, so the caller may also skip entering its message loop.
    std::function<void()> endProgram;
};

class Tfrmpower : public QDialog {
    Q_OBJECT

  public:
    // Connects `comm`, opens the cursor on `power` and fills the user list (FormCreate).
    // Engine errors (wrong table password, missing table) pass to the caller.
    explicit Tfrmpower(TLoginOptions options, QWidget* parent = nullptr);
    ~Tfrmpower() override;

    // Sets LoginAttempts to 0 and shows the window modally; true after a successful login.
    bool RunModalLogin();

    int LoginAttempts = 0;
    bool LoggedIn() const { return loggedIn_; }

    QLabel* Label1;  // "用户:"
    QComboBox* TeThemeComboBox1;
    QLabel* Label2;  // "密码:"
    QLineEdit* TeThemeEdit1;
    QPushButton* TeThemeButton1;  // "确定"
    QPushButton* TeThemeButton2;  // "放弃"

    std::unique_ptr<engine::TVAROZIDatabase> comm;
    std::unique_ptr<engine::TVAROZITable> tabpower;

    void TeThemeButton1Click();
    void TeThemeButton2Click();
    void TeThemeComboBox1Change(const QString& text);

    // "放弃", Escape and the close box: without a successful login they end the program.
    void reject() override;

  private:
    void FormCreate();
    void EndProgram();

    TLoginOptions options_;
    bool loggedIn_ = false;
    bool ended_ = false;
};

// Creates the login window as a child of mainWindow (which keeps it, and with it `comm`, until
// the program ends) and runs the login. True when an operator logged in.
bool RunLogin(QWidget* mainWindow, const TLoginOptions& options);

}  // namespace kestrio::shell
