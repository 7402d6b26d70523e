// The change-operator dialog: a password check without an attempt limit.
#include "shell/change_operator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "shell/login_window.h"
#include "shell/operator_accounts.h"

namespace kestrio::shell {

// Fills a combo box with operator names from a table cursor and makes the chosen operator current
// once the password matches. Each change of the combo text moves the cursor to that operator, and
// the confirm button then works on the cursor's row. Errors are reported and leave the dialog
// open; both closing paths go through done, which empties the boxes.
Tfrmworker::Tfrmworker(app::TArticleData& data, QWidget* parent)
    : TOperatorEntryDialog(QStringLiteral("换操作员"), "frmworker", parent),
      tabpower(&data.tabpower(app::TOperatorWindow::ChangeOperator)) {
    TeThemeButton1->setDefault(true);

    connect(TeThemeButton1, &QPushButton::clicked, this, &Tfrmworker::TeThemeButton1Click);
    connect(TeThemeButton2, &QPushButton::clicked, this, &Tfrmworker::TeThemeButton2Click);

    FormCreate();
    // Connected only after FormCreate, so that filling and resetting the list does not move the
    // cursor.
    connect(TeThemeComboBox1, &QComboBox::currentTextChanged, this,
            &Tfrmworker::TeThemeComboBox1Change);
}

Tfrmworker::~Tfrmworker() {
    CloseOperatorCursor(*tabpower);
}

void Tfrmworker::FormCreate() {
    tabpower->Open();
    // The list is made once: operators added later show after a restart.
    for (tabpower->First(); !tabpower->Eof(); tabpower->Next()) {
        TeThemeComboBox1->addItem(OperatorName(*tabpower));
    }
    // Adding the first item to an empty combo box selects it, so the selection has to be removed
    // explicitly.
    TeThemeComboBox1->setCurrentIndex(-1);
    TeThemeComboBox1->setEditText(QString());
}

void Tfrmworker::TeThemeComboBox1Change(const QString& text) {
    try {
        LocateOperator(*tabpower, text);
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
    }
}

void Tfrmworker::TeThemeButton1Click() {
    try {
        if (!OperatorEntryMatches(*tabpower, TeThemeComboBox1->currentText(),
                                  TeThemeEdit1->text())) {
            ShowOperatorMessage(this, QStringLiteral("密码错误,请从新输入!"));
            return;
        }
        // The name comes from the cursor's row, not from the typed text.
        CurrentOperatorName = OperatorName(*tabpower);
        UpgradeClearPassword(*tabpower, TeThemeEdit1->text());
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
        return;
    }
    accept();
}

void Tfrmworker::TeThemeButton2Click() {
    reject();
}

void Tfrmworker::done(int result) {
    // Emptying a filled box emits currentTextChanged, so TeThemeComboBox1Change runs once more
    // with empty text.
    TeThemeComboBox1->setEditText(QString());
    TeThemeEdit1->clear();
    QDialog::done(result);
}

}  // namespace kestrio::shell
