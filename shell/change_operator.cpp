// The change-operator dialog: a password check without an attempt limit.
#include "shell/change_operator.h"

#include <QComboBox>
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

Tfrmworker::Tfrmworker(app::TArticleData& data, QWidget* parent)
    : QDialog(parent), tabpower(&data.tabpower(app::TOperatorWindow::ChangeOperator)) {
    setWindowTitle(QStringLiteral("换操作员"));
    Label1 = new QLabel(QStringLiteral("用户:"), this);
    TeThemeComboBox1 = new QComboBox(this);
    TeThemeComboBox1->setEditable(true);
    TeThemeComboBox1->setCompleter(nullptr);
    TeThemeComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Label2 = new QLabel(QStringLiteral("密码:"), this);
    TeThemeEdit1 = new QLineEdit(this);
    TeThemeEdit1->setEchoMode(QLineEdit::Password);
    TeThemeEdit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    TeThemeButton1 = new QPushButton(QStringLiteral("确定"), this);
    TeThemeButton2 = new QPushButton(QStringLiteral("放弃"), this);
    TeThemeButton1->setDefault(true);

    NameParts({{this, "frmworker"},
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

    connect(TeThemeButton1, &QPushButton::clicked, this, &Tfrmworker::TeThemeButton1Click);
    connect(TeThemeButton2, &QPushButton::clicked, this, &Tfrmworker::TeThemeButton2Click);

    FormCreate();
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
    TeThemeComboBox1->setEditText(QString());
    TeThemeEdit1->clear();
    QDialog::done(result);
}

}  // namespace kestrio::shell
