// The operator and password controls of the login and change-operator windows.
#include "shell/operator_entry_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "shell/operator_accounts.h"
#include "shell/window_placement.h"

namespace kestrio::shell {

namespace {

// The box masks every typed character with "*".
constexpr char kMaskedBoxStyle[] = "lineedit-password-character: 42";

}  // namespace

// Builds and names the controls, all owned by the dialog through Qt's parent links. The name list
// is left empty and neither button is connected here.
TOperatorEntryDialog::TOperatorEntryDialog(const QString& caption, const char* name,
                                           QWidget* parent)
    // A fixed-size dialog: no maximise button.
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(caption);
    Label1 = new QLabel(QStringLiteral("用户:"), this);
    TeThemeComboBox1 = new QComboBox(this);
    TeThemeComboBox1->setEditable(true);
    // An editable combo box completes typed text from its list by default; without the completer
    // the name stays as typed. This has to follow setEditable, which creates the line edit the
    // completer belongs to.
    TeThemeComboBox1->setCompleter(nullptr);
    // Enter in the box does not add the typed name to the list.
    TeThemeComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Label2 = new QLabel(QStringLiteral("密码:"), this);
    TeThemeEdit1 = new QLineEdit(this);
    TeThemeEdit1->setEchoMode(QLineEdit::Password);
    TeThemeEdit1->setStyleSheet(QString::fromLatin1(kMaskedBoxStyle));
    TeThemeButton1 = new QPushButton(QStringLiteral("确定"), this);
    TeThemeButton2 = new QPushButton(QStringLiteral("放弃"), this);
    NameParts({{this, name},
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
    // The dialog is held at its layout's size hint, so the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Places the dialog anew at each show, before the base class handles the event.
void TOperatorEntryDialog::showEvent(QShowEvent* event) {
    // The size has to be settled first, as both ways of centring depend on it.
    adjustSize();
    QWidget* mainWindow = parentWidget();
    if (mainWindow == nullptr || !mainWindow->isVisible()) {
        CentreOnScreen(*this);
    } else {
        QRect frame = frameGeometry();
        // With a main window frame of 1000x700 at (100, 50) the centre is (599, 399), and a
        // 300x160 dialog frame lands at (450, 320).
        frame.moveCenter(mainWindow->frameGeometry().center());
        move(frame.topLeft());
    }
    // With a name already filled in, only the password is left to type.
    if (!TeThemeComboBox1->currentText().isEmpty()) {
        TeThemeEdit1->setFocus();
    }
    QDialog::showEvent(event);
}

}  // namespace kestrio::shell
