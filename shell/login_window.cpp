// The login window: connects `comm`, checks the entered password against its cursor on `power`,
// counts the attempts and ends the program after the fourth wrong one.
#include "shell/login_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <exception>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "shell/operator_accounts.h"

namespace kestrio::shell {

QString CurrentOperatorName;

namespace {

// The boxes mask every typed character with "*".
constexpr char kMaskedBoxStyle[] = "lineedit-password-character: 42";

}  // namespace

Tfrmpower::Tfrmpower(app::TArticleData& data, TLoginOptions options, QWidget* parent)
    : QDialog(parent),
      tabpower(&data.tabpower(app::TOperatorWindow::Login)),
      data_(data),
      options_(std::move(options)) {
    setWindowTitle(QStringLiteral("登入"));
    Label1 = new QLabel(QStringLiteral("用户:"), this);
    TeThemeComboBox1 = new QComboBox(this);
    TeThemeComboBox1->setEditable(true);
    TeThemeComboBox1->setCompleter(nullptr);
    TeThemeComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Label2 = new QLabel(QStringLiteral("密码:"), this);
    TeThemeEdit1 = new QLineEdit(this);
    TeThemeEdit1->setEchoMode(QLineEdit::Password);
    TeThemeEdit1->setStyleSheet(QString::fromLatin1(kMaskedBoxStyle));
    TeThemeButton1 = new QPushButton(QStringLiteral("确定"), this);
    TeThemeButton2 = new QPushButton(QStringLiteral("放弃"), this);
    // Enter in the password box is the one way Enter confirms; the buttons take no default.
    TeThemeButton1->setAutoDefault(false);
    TeThemeButton2->setAutoDefault(false);

    NameParts({{this, "frmpower"},
               {Label1, "Label1"},
               {TeThemeComboBox1, "TeThemeComboBox1"},
               {Label2, "Label2"},
               {TeThemeEdit1, "TeThemeEdit1"},
               {TeThemeButton1, "TeThemeButton1"},
               {TeThemeButton2, "TeThemeButton2"}});

    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(TeThemeComboBox1, 0, 1);
    layout->addWidget(Label2, 1, 0);
    layout->addWidget(TeThemeEdit1, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(TeThemeButton1);
    buttons->addWidget(TeThemeButton2);
    layout->addLayout(buttons, 2, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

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
            tabpower->Cancel();
        }
        TeThemeEdit1->clear();
        accept();
        return;
    }
    CurrentOperatorName.clear();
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
        // Start-up goes on to its end and the message loop then stops at once.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    QDialog::reject();
}

bool RunLogin(QWidget* mainWindow, app::TArticleData& data, const TLoginOptions& options) {
    auto* window = new Tfrmpower(data, options, mainWindow);
    return window->RunModalLogin();
}

}  // namespace kestrio::shell
