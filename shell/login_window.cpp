// The login window: connects `comm`, checks the entered password against its cursor on `power`,
// counts the attempts and ends the program after the fourth wrong one.
#include "shell/login_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <exception>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "shell/operator_accounts.h"

namespace kestrio::shell {

// Runs the login as a modal dialog and leaves the operator's name here. The constructor opens the
// operator table through FormCreate and fills the name box; RunModalLogin then resets the counter
// and flags and blocks until the dialog closes. TeThemeButton1Click checks an entry through the
// tabpower cursor and either accepts it or counts it towards the limit. Giving up and using up the
// attempts both end in EndProgram, and loggedIn_ and ended_ keep a settled outcome from being
// handled again.
QString CurrentOperatorName;

namespace {

// The exit status of a program that ended because the login failed.
constexpr int kFailedLoginStatus = 1;

}  // namespace

Tfrmpower::Tfrmpower(app::TArticleData& data, TLoginOptions options, QWidget* parent)
    : TOperatorEntryDialog(QStringLiteral("登入"), "frmpower", parent),
      tabpower(&data.tabpower(app::TOperatorWindow::Login)),
      data_(data),
      options_(std::move(options)) {
    // Enter in the password box is the one way Enter confirms; the buttons take no default.
    TeThemeButton1->setAutoDefault(false);
    TeThemeButton2->setAutoDefault(false);

    connect(TeThemeButton1, &QPushButton::clicked, this, &Tfrmpower::TeThemeButton1Click);
    connect(TeThemeButton2, &QPushButton::clicked, this, &Tfrmpower::TeThemeButton2Click);
    connect(TeThemeEdit1, &QLineEdit::returnPressed, this, &Tfrmpower::TeThemeButton1Click);

    FormCreate();
    connect(TeThemeComboBox1, &QComboBox::currentTextChanged, this,
            &Tfrmpower::TeThemeComboBox1Change);
}

Tfrmpower::~Tfrmpower() {
    CloseOperatorCursor(*tabpower);
}

void Tfrmpower::FormCreate() {
    data_.ConnectOperators();
    tabpower->Open();

    for (tabpower->First(); !tabpower->Eof(); tabpower->Next()) {
        const QString name = OperatorName(*tabpower);
        if (!name.isEmpty()) {
            TeThemeComboBox1->addItem(name);
        }
    }
    if (TeThemeComboBox1->count() > 0) {
        TeThemeComboBox1->setCurrentIndex(0);
        TeThemeComboBox1Change(TeThemeComboBox1->currentText());
    }
}

// The box is editable, so this also runs while a name is being typed. Exceptions are caught here
// because Qt does not support them passing out of a slot into its event loop.
void Tfrmpower::TeThemeComboBox1Change(const QString& text) {
    try {
        LocateOperator(*tabpower, text);
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
    }
}

bool Tfrmpower::RunModalLogin() {
    LoginAttempts = 0;
    loggedIn_ = false;
    ended_ = false;
    exec();
    return loggedIn_;
}

void Tfrmpower::TeThemeButton1Click() {
    if (loggedIn_ || ended_) {
        return;
    }
    ++LoginAttempts;
    const QString name = TeThemeComboBox1->currentText();
    bool matched = false;
    try {
        matched = OperatorEntryMatches(*tabpower, name, TeThemeEdit1->text());
    } catch (const std::exception& error) {
        // The check could not be made (a lock, a damaged row): no login, the attempt counts.
        ReportOperatorError(this, error);
    }
    if (matched) {
        CurrentOperatorName = OperatorName(*tabpower);
        loggedIn_ = true;
        try {
            if (StoredOperatorPassword(*tabpower).isEmpty()) {
                StoreOperatorPassword(*tabpower, TeThemeEdit1->text());
            } else {
                UpgradeClearPassword(*tabpower, TeThemeEdit1->text());
            }
        } catch (const std::exception& error) {
            // The login stands; the rewrite is retried by the next login.
            ReportOperatorError(this, error);
            // Drops an edit that the failed store may have left open on the row.
            tabpower->Cancel();
        }
        // The window stays alive after the login, so the typed password would otherwise remain in
        // the box.
        TeThemeEdit1->clear();
        accept();
        return;
    }
    CurrentOperatorName.clear();
    // The count was raised before the check: failed entries 1, 2 and 3 get the retry message, and
    // the fourth makes 4 > 3 and ends the program.
    if (LoginAttempts > 3) {
        ShowOperatorMessage(this, QStringLiteral("超过密码错误次数限制!"));
        EndProgram();
        return;
    }
    ShowOperatorMessage(this, QStringLiteral("密码错误,请从新输入!"));
}

void Tfrmpower::TeThemeButton2Click() {
    reject();
}

// Escape and the window's close button arrive here as well as the cancel button, so leaving
// without a login ends the program. Once the outcome is settled, the dialog just closes.
void Tfrmpower::reject() {
    if (!loggedIn_ && !ended_) {
        EndProgram();
        return;
    }
    QDialog::reject();
}

void Tfrmpower::EndProgram() {
    ended_ = true;
    TeThemeEdit1->clear();
    if (options_.endProgram) {
        options_.endProgram();
    } else {
        // Start-up goes on to its end and the message loop then stops at once; a login that
        // failed ends the program with a status that says so, a cancelled one with 0.
        const int status = LoginAttempts > 3 ? kFailedLoginStatus : 0;
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [status] { QCoreApplication::exit(status); });
    }
    QDialog::reject();
}

bool RunLogin(QWidget* mainWindow, app::TArticleData& data, const TLoginOptions& options) {
    auto* window = new Tfrmpower(data, options, mainWindow);
    return window->RunModalLogin();
}

}  // namespace kestrio::shell
