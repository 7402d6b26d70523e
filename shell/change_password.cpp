// The change-password dialog: old password checked, new one entered twice, stored hashed.
#include "shell/change_password.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "shell/login_window.h"
#include "shell/operator_accounts.h"

namespace kestrio::shell {

namespace {

// Lets the current operator replace a password: the old one is checked, the new one must be typed
// twice alike, and the result is stored through a table cursor. The cursor is opened at
// construction, placed on the current operator at each show and closed by the destructor. Any
// refusal or error leaves the dialog open with its entries intact, while both closing paths go
// through done, which clears them.
QLineEdit* MaskedBox(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk, drawn in place of the style's usual mask
    // character.
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return box;
}

}  // namespace

Tfrmpwd::Tfrmpwd(app::TArticleData& data, QWidget* parent)
    : QDialog(parent), tabpower(&data.tabpower(app::TOperatorWindow::ChangePassword)) {
    setWindowTitle(QStringLiteral("更换密码"));
    Label1 = new QLabel(QStringLiteral("用户:"), this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(QStringLiteral("旧密码:"), this);
    Edit1 = MaskedBox(this);
    Label4 = new QLabel(QStringLiteral("新密码:"), this);
    Edit2 = MaskedBox(this);
    Label5 = new QLabel(QStringLiteral("重复新密码"), this);
    Edit3 = MaskedBox(this);
    TeThemeButton1 = new QPushButton(QStringLiteral("确定"), this);
    TeThemeButton2 = new QPushButton(QStringLiteral("放弃"), this);
    TeThemeButton1->setDefault(true);

    NameParts({{this, "frmpwd"},
               {Label1, "Label1"},
               {Label2, "Label2"},
               {Label3, "Label3"},
               {Edit1, "Edit1"},
               {Label4, "Label4"},
               {Edit2, "Edit2"},
               {Label5, "Label5"},
               {Edit3, "Edit3"},
               {TeThemeButton1, "TeThemeButton1"},
               {TeThemeButton2, "TeThemeButton2"}});

    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(Label2, 0, 1);
    layout->addWidget(Label3, 1, 0);
    layout->addWidget(Edit1, 1, 1);
    layout->addWidget(Label4, 2, 0);
    layout->addWidget(Edit2, 2, 1);
    layout->addWidget(Label5, 3, 0);
    layout->addWidget(Edit3, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(TeThemeButton1);
    buttons->addWidget(TeThemeButton2);
    layout->addLayout(buttons, 4, 0, 1, 2);
    // Keeps the dialog at its layout's preferred size, so the user cannot resize it and it adapts
    // when Label2 receives a name.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(TeThemeButton1, &QPushButton::clicked, this, &Tfrmpwd::TeThemeButton1Click);
    connect(TeThemeButton2, &QPushButton::clicked, this, &Tfrmpwd::TeThemeButton2Click);

    tabpower->Open();
}

// The cursor is reached through a pointer into the data module and is only closed here, not
// deleted, so the module must outlive the dialog.
Tfrmpwd::~Tfrmpwd() {
    CloseOperatorCursor(*tabpower);
}

// Runs at each show and not once at construction, because the current operator may have changed
// since the last one.
void Tfrmpwd::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void Tfrmpwd::FormActivate() {
    Label2->setText(CurrentOperatorName);
    try {
        LocateOperator(*tabpower, CurrentOperatorName);
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
    }
}

// The checks run in order, old password first, and nothing is stored until both pass.
void Tfrmpwd::TeThemeButton1Click() {
    try {
        if (!OperatorEntryMatches(*tabpower, CurrentOperatorName, Edit1->text())) {
            ShowOperatorMessage(this, QStringLiteral("旧密码不相符!请重新输入."));
            return;
        }
        // The comparison is exact, so "Abc1" and "abc1" count as different.
        if (Edit2->text() != Edit3->text()) {
            ShowOperatorMessage(this, QStringLiteral("两次输入的密码不相符!请重新输入."));
            return;
        }
        StoreOperatorPassword(*tabpower, Edit2->text());
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
        return;
    }
    accept();
}

void Tfrmpwd::TeThemeButton2Click() {
    reject();
}

// Closing normally only hides the dialog, so without clearing, the typed passwords would still be
// in the boxes at the next show.
void Tfrmpwd::done(int result) {
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    QDialog::done(result);
}

}  // namespace kestrio::shell
