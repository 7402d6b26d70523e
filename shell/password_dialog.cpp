// The session password dialog: its controls, the enabling rules of its buttons and their
// actions on the session's password list.
#include "shell/password_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/varozi_session.h"
#include "shell/window_placement.h"

namespace kestrio::shell {

// Lets the user edit a session's password list while an encrypted table waits to be opened. The
// buttons act on the session at once, so Cancel does not undo what was added or removed; the
// result only says whether to try again. Each change of the typed text runs UpdateButtons, which
// decides what can be clicked. The session is held by reference and must outlive the dialog.
ZEDAZIVEduvorezEdazad::ZEDAZIVEduvorezEdazad(engine::TVAROZISession& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      session_(session) {
    setWindowTitle(QStringLiteral("Enter password"));

    GroupBox1 = new QGroupBox(QStringLiteral("Password"), this);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    // The mask character is "*" whatever the desktop style prefers.
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // The limit counts UTF-16 units, while the session receives UTF-8, so the text passed on can
    // be longer than 255 bytes.
    Edit1->setMaxLength(255);
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(Edit1);

    AddButton = new QPushButton(QStringLiteral("&Add"), this);
    RemoveButton = new QPushButton(QStringLiteral("&Remove"), this);
    RemoveAllButton = new QPushButton(QStringLiteral("Re&move all"), this);
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would
    // then take the Enter key from OK.
    for (QPushButton* button : {AddButton, RemoveButton, RemoveAllButton, CancelButton}) {
        button->setAutoDefault(false);
    }
    OKButton->setDefault(true);

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(AddButton);
    listButtons->addWidget(RemoveButton);
    listButtons->addWidget(RemoveAllButton);
    auto* closeButtons = new QHBoxLayout;
    closeButtons->addStretch();
    closeButtons->addWidget(OKButton);
    closeButtons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(listButtons);
    layout->addLayout(closeButtons);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Edit1, &QLineEdit::textChanged, this, &ZEDAZIVEduvorezEdazad::UpdateButtons);
    connect(AddButton, &QPushButton::clicked, this, &ZEDAZIVEduvorezEdazad::AddButtonClick);
    connect(RemoveButton, &QPushButton::clicked, this, &ZEDAZIVEduvorezEdazad::RemoveButtonClick);
    connect(RemoveAllButton, &QPushButton::clicked, this,
            &ZEDAZIVEduvorezEdazad::RemoveAllButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &ZEDAZIVEduvorezEdazad::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // No signal has fired yet, so this call sets the first state: with an empty box, Add, Remove
    // and OK are disabled.
    UpdateButtons();
    Edit1->setFocus();
}

ZEDAZIVEduvorezEdazad::~ZEDAZIVEduvorezEdazad() {
    // The edit box is a child widget, deleted later by the base class, so it still exists here.
    // This covers a dialog destroyed without passing through done.
    Edit1->clear();
}

// Blocks in a nested event loop until the dialog is answered. Cancel, Escape and the close box all
// give false.
bool ZEDAZIVEduvorezEdazad::RequestPassword(engine::TVAROZISession& session) {
    ZEDAZIVEduvorezEdazad dialog(session);
    return dialog.exec() == QDialog::Accepted;
}

std::string ZEDAZIVEduvorezEdazad::TypedPassword() const {
    return Edit1->text().toStdString();
}

void ZEDAZIVEduvorezEdazad::UpdateButtons() {
    const bool typed = !Edit1->text().isEmpty();
    AddButton->setEnabled(typed);
    RemoveButton->setEnabled(typed);
    // Once a password has been added, OK works with an empty box too, so the user can add several
    // passwords and then continue.
    OKButton->setEnabled(typed || passwordAdded_);
}

void ZEDAZIVEduvorezEdazad::AddButtonClick() {
    session_.AddTablePassword(TypedPassword());
    // Set before the box is cleared, because clearing it runs UpdateButtons, which reads this flag
    // to keep OK enabled.
    passwordAdded_ = true;
    Edit1->clear();
    Edit1->setFocus();
    UpdateButtons();
}

void ZEDAZIVEduvorezEdazad::RemoveButtonClick() {
    session_.RemoveTablePassword(TypedPassword());
}

void ZEDAZIVEduvorezEdazad::RemoveAllButtonClick() {
    session_.ClearTablePasswords();
}

void ZEDAZIVEduvorezEdazad::OKButtonClick() {
    // The text must be read before accept, which leads to done, where the box is cleared.
    session_.AddTablePassword(TypedPassword());
    accept();
}

void ZEDAZIVEduvorezEdazad::done(int result) {
    // Nothing typed outlives the dialog's answer.
    Edit1->clear();
    QDialog::done(result);
}

void ZEDAZIVEduvorezEdazad::showEvent(QShowEvent* event) {
    // Places the window on its first show only; a later show leaves it where the user moved it.
    // The size is settled first so that centring uses the final size.
    if (!placed_) {
        placed_ = true;
        adjustSize();
        CentreOnScreen(*this);
    }
    QDialog::showEvent(event);
}

engine::TVAROZIPasswordRequest InstallPasswordDialogAsDefaultRequest() {
    // The lambda captures nothing, so it can stay installed for as long as needed. Each request
    // builds its own dialog and starts with no password counted as added.
    return engine::SetDefaultPasswordRequest([](engine::TVAROZISession& session) {
        return ZEDAZIVEduvorezEdazad::RequestPassword(session);
    });
}

}  // namespace kestrio::shell
