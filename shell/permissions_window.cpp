// The permissions window: a grid on `power` and the buttons that add, delete, post and
// cancel operator rows.
#include "shell/permissions_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <exception>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "platform/dataset/abort_error.h"
#include "platform/dataset/data_source.h"
#include "shell/login_window.h"
#include "shell/operator_accounts.h"
#include "ui/widgets/db_grid.h"

namespace kestrio::shell {

namespace {

// True for the two states in which Post and Cancel have a row to settle. A closed or browsing
// table gives false, so callers may ask about a cursor that was never opened.
bool Editing(const engine::TVAROZITable& table) {
    return table.State() == dataset::dsEdit || table.State() == dataset::dsInsert;
}

}  // namespace

// Compares the names afresh on each call and keeps no result, so the answer follows a change of
// operator.
bool MayAssignPermissions() {
    return CurrentOperatorName == kManagerOperatorName;
}

// Both table pointers borrow cursors from the data module, which must therefore outlive the
// window. Only the data source and the widgets belong to the window itself.
Tfrmmanager::Tfrmmanager(app::TArticleData& data, QWidget* parent)
    : QDialog(parent),
      tabpower(&data.tabpower(app::TOperatorWindow::Permissions)),
      tabpowerid(&data.tabpowerid()) {
    setWindowTitle(QStringLiteral("分配权限"));
    dspower = std::make_unique<dataset::TDataSource>();
    dspower->SetDataSet(tabpower);

    Label1 = new QLabel(QStringLiteral("分配权限:"), this);
    DBGrid1 = new widgets::TDBGrid(this);
    DBGrid1->SetMultiSelect(true);
    // This concerns deletions made in the grid itself; the button "删除" calls Delete directly and
    // so does not ask.
    DBGrid1->ConfirmDelete = true;
    // The grid can delete without passing through TeThemeButton4Click, so it is given the same
    // rule; otherwise the administrator's row would be guarded only on the button's way.
    DBGrid1->CanDelete = [this] { return CurrentRowDeletable(); };
    DBGrid1->ReportError = [this](const QString& message) { ShowOperatorMessage(this, message); };
    DBGrid1->SetColumns({{app::kPowerId, {}, 40},
                         {app::kPowerName, QStringLiteral("用户名称"), 140},
                         {app::kPowerCode, QStringLiteral("权限代码"), 80}});
    Button1 = new QPushButton(QStringLiteral("增加"), this);
    TeThemeButton4 = new QPushButton(QStringLiteral("删除"), this);
    TeThemeButton1 = new QPushButton(QStringLiteral("确定"), this);
    TeThemeButton2 = new QPushButton(QStringLiteral("放弃"), this);
    TeThemeButton3 = new QPushButton(QStringLiteral("保存后退出"), this);
    for (QPushButton* button :
         {Button1, TeThemeButton4, TeThemeButton1, TeThemeButton2, TeThemeButton3}) {
        // Buttons in a QDialog are auto-default, so Enter pressed while editing in the grid could
        // click one of them, for instance "增加".
        button->setAutoDefault(false);
    }

    NameParts({{this, "frmmanager"},
               {Label1, "Label1"},
               {DBGrid1, "DBGrid1"},
               {Button1, "Button1"},
               {TeThemeButton4, "TeThemeButton4"},
               {TeThemeButton1, "TeThemeButton1"},
               {TeThemeButton2, "TeThemeButton2"},
               {TeThemeButton3, "TeThemeButton3"}});

    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(DBGrid1, 1, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(TeThemeButton4);
    buttons->addStretch();
    buttons->addWidget(TeThemeButton1);
    buttons->addWidget(TeThemeButton2);
    buttons->addWidget(TeThemeButton3);
    layout->addLayout(buttons, 2, 0);
    setFixedSize(420, 320);

    connect(Button1, &QPushButton::clicked, this, &Tfrmmanager::Button1Click);
    connect(TeThemeButton4, &QPushButton::clicked, this, &Tfrmmanager::TeThemeButton4Click);
    connect(TeThemeButton1, &QPushButton::clicked, this, &Tfrmmanager::TeThemeButton1Click);
    connect(TeThemeButton2, &QPushButton::clicked, this, &Tfrmmanager::TeThemeButton2Click);
    connect(TeThemeButton3, &QPushButton::clicked, this, &Tfrmmanager::TeThemeButton3Click);

    // The rule follows the row: the administrator's row keeps its name whichever control
    // changed it, or renamed it could be deleted and nobody could open this window again.
    tabpower->AfterEdit = [this](dataset::TDataSet*) { nameWhenEdited_ = OperatorName(*tabpower); };
    // Both hooks capture this window but sit on a cursor that outlives it, so the destructor has
    // to clear them.
    tabpower->BeforePost = [this](dataset::TDataSet*) { tabpowerBeforePost(); };

    // Opened after the hooks are in place, so that no row can enter edit state without its name
    // being recorded.
    tabpower->Open();
    DBGrid1->SetDataSource(dspower.get());
}

// Only a row in edit state is tested: nameWhenEdited_ dates from the last Edit and says nothing
// about a row being inserted. "Manager" changed to "Clerk" is refused, "Manager" with a new
// permission code passes, and so does "Clerk" with any new name.
void Tfrmmanager::tabpowerBeforePost() {
    if (tabpower->State() == dataset::dsEdit && nameWhenEdited_ == kManagerOperatorName &&
        OperatorName(*tabpower) != kManagerOperatorName) {
        ShowOperatorMessage(this, QStringLiteral("系统管理员不能改名!"));
        // Throws EAbort out of Post before the row is written. PostPending catches it without a
        // second message.
        dataset::Abort();
    }
}

// The order matters: the hooks go first because closing the cursors must not call into a window
// being destroyed, then the grid lets go of the source, the source is destroyed, and the cursors
// are closed last, with nothing of the window attached.
Tfrmmanager::~Tfrmmanager() {
    tabpower->AfterEdit = nullptr;
    tabpower->BeforePost = nullptr;
    DBGrid1->SetDataSource(nullptr);
    dspower.reset();
    CloseOperatorCursor(*tabpowerid);
    CloseOperatorCursor(*tabpower);
}

// Runs at each show, also when the window is restored. FormActivate acts only on a browsing table,
// so a row already pending is not disturbed.
void Tfrmmanager::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

// Puts the current row into edit state at once, which also records its name through AfterEdit. An
// empty table is left alone, because Edit would start a new row there.
void Tfrmmanager::FormActivate() {
    try {
        if (tabpower->State() == dataset::dsBrowse && !tabpower->IsEmpty()) {
            tabpower->Edit();
        }
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
    }
}

void Tfrmmanager::Button1Click() {
    try {
        // Leaves a blank row in insert state; nothing is stored until it is posted.
        tabpower->Append();
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
    }
}

// A row still being inserted passes whatever name was typed into it, since it is not yet a stored
// administrator's row.
bool Tfrmmanager::CurrentRowDeletable() {
    if (tabpower->State() != dataset::dsInsert && !tabpower->IsEmpty() &&
        OperatorName(*tabpower) == kManagerOperatorName) {
        ShowOperatorMessage(this, QStringLiteral("系统管理员不能删除!"));
        return false;
    }
    return true;
}

void Tfrmmanager::TeThemeButton4Click() {
    // An empty table still has something to drop while its first row is being inserted.
    // CurrentRowDeletable comes last because it may show a message, which would be out of place
    // when there is no row at all.
    if (!tabpower->Active() || (tabpower->IsEmpty() && tabpower->State() != dataset::dsInsert) ||
        !CurrentRowDeletable()) {
        return;
    }
    try {
        tabpower->Delete();
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
    }
}

// True means that nothing is left pending, also when there was nothing to post. The operator row
// goes first, so a refusal there leaves tabpowerid untouched.
bool Tfrmmanager::PostPending() {
    try {
        if (Editing(*tabpower)) {
            tabpower->Post();
        }
        if (Editing(*tabpowerid)) {
            tabpowerid->Post();
        }
        return true;
    } catch (const dataset::EAbort&) {
        return false;  // a rule refused the post and said why; the row stays in edit state
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
        return false;
    }
}

void Tfrmmanager::TeThemeButton1Click() {
    // The result is not needed: the window stays open either way, and a failure has already been
    // shown.
    PostPending();
}

void Tfrmmanager::TeThemeButton2Click() {
    try {
        if (Editing(*tabpower)) {
            tabpower->Cancel();
        }
        if (Editing(*tabpowerid)) {
            tabpowerid->Cancel();
        }
    } catch (const std::exception& error) {
        ReportOperatorError(this, error);
    }
}

void Tfrmmanager::TeThemeButton3Click() {
    // Closes only when everything is stored; after a refused or failed post the window stays, with
    // the row still there to correct.
    if (PostPending()) {
        accept();
    }
}

}  // namespace kestrio::shell
