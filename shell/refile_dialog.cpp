// Tfrmsetpara: the re-filing dialog's components and handlers.
#include "shell/refile_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "platform/dataset/abort_error.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "shell/error_report.h"
#include "ui/widgets/db_tree_list.h"
#include "ui/widgets/qt_text.h"

namespace kestrio::shell {

using widgets::Utf8;

namespace {

constexpr int kWidth = 271;
constexpr int kHeight = 326;

}  // namespace

// Prepares the widgets but leaves tabtree2 closed; FormActivate opens it at each show and
// FormClose closes it. The dialog keeps a reference to data, which must outlive it.
Tfrmsetpara::Tfrmsetpara(app::TArticleData& data, QWidget* mainWindow)
    : QDialog(mainWindow), DataSource1(std::make_unique<dataset::TDataSource>()), data_(data) {
    setObjectName(QStringLiteral("frmsetpara"));
    setWindowTitle(Utf8("更换新到主题分类"));
    setFixedSize(kWidth, kHeight);
    DataSource1->SetName("DataSource1");
    DataSource1->SetDataSet(&data_.tabtree2());

    auto* layout = new QVBoxLayout(this);
    dxDBTreeList1 = new widgets::TDBTreeList(this);
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    // These two fields make the hierarchy: a row hangs under the row whose kTreeId equals its
    // kTreeParent. Siblings are sorted by name.
    dxDBTreeList1->SetKeyField(app::kTreeId);
    dxDBTreeList1->SetParentField(app::kTreeParent);
    dxDBTreeList1->SetSortField(app::kTreeName);
    dxDBTreeList1->SetPreviewField(app::kTreeName);
    dxDBTreeList1->SetColumns({
        {app::kTreeName, Utf8("主题 分组"), 178, true},
        {app::kTreeInfo, Utf8("组的描述"), 89, true},
    });
    // A chooser: the topics are edited in the topic editor, not here.
    dxDBTreeList1->SetReadOnly(true);
    // Inserting, deleting and dragging have switches of their own, so each is turned off besides
    // the read-only setting.
    dxDBTreeList1->CanInsert = false;
    dxDBTreeList1->CanDelete = false;
    dxDBTreeList1->SetAutomaticDrag(false);
    dxDBTreeList1->setAcceptDrops(false);
    dxDBTreeList1->ReportError = [this](const QString& message) {
        QMessageBox::critical(this, windowTitle(), message);
    };
    // Linked last, when the key, parent and column settings the tree needs to read rows are in
    // place.
    dxDBTreeList1->SetDataSource(DataSource1.get());
    layout->addWidget(dxDBTreeList1, 1);

    auto* topicRow = new QHBoxLayout;
    Label1 = new QLabel(Utf8("最新选的主题:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QPalette maroon = Label2->palette();
    // Only the text colour of this label's own copy of the palette changes; the other roles stay
    // as the style set them.
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label2->setPalette(maroon);
    topicRow->addWidget(Label1);
    topicRow->addWidget(Label2, 1);
    layout->addLayout(topicRow);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(Utf8("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter in the dialog presses this button, so it files the article just as a click does.
    Button1->setDefault(true);
    Button2 = new QPushButton(Utf8("放弃"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &Tfrmsetpara::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tfrmsetpara::Button2Click);
}

// DataSource1 is a member and is destroyed right after this body, while the tree, a child widget,
// is deleted later by the QWidget base. Without the unlinking the tree would hold a dangling
// source in between.
Tfrmsetpara::~Tfrmsetpara() {
    // The tree's link leaves the source before the source goes.
    dxDBTreeList1->SetDataSource(nullptr);
}

void Tfrmsetpara::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimizing. Going
    // on would pull a dialog the user has moved back to the centre and run FormActivate again.
    if (event->spontaneous()) {
        return;
    }
    // The frame, not the client area, is centred, because move() also places the frame's corner. A
    // frame 271 wide centred on x = 599 starts at 599 - 135 = 464. Without a parent the position
    // stays as it is.
    QRect frame = frameGeometry();
    if (parentWidget() != nullptr)
        frame.moveCenter(parentWidget()->window()->frameGeometry().center());
    move(frame.topLeft());
    try {
        FormActivate();
    } catch (const std::exception& error) {
        ReportError(this, error);
    }
}

// "确定", "放弃", Escape and the close box all end here, which makes it the one place where tabtree2
// is sure to be closed. The dialog is already hidden by then, and an error is reported rather than
// thrown into Qt's event handling.
void Tfrmsetpara::done(int result) {
    QDialog::done(result);
    try {
        FormClose();
    } catch (const std::exception& error) {
        ReportError(this, error);
    }
}

// The label is read from tabtree, the main window's cursor, and not from tabtree2, whose row is
// merely the choice being made. With no current topic the label is blank.
void Tfrmsetpara::FormActivate() {
    engine::TVAROZITable* tabtree = &data_.tabtree();
    QString current;
    if (tabtree->Active() && !tabtree->IsEmpty()) {
        current = QString::fromStdString(tabtree->FieldByName(app::kTreeName)->AsString());
    }
    Label2->setText(current);
    data_.tabtree2().Open();
    // Expanding has to follow Open, since the tree has no nodes while the cursor is closed.
    dxDBTreeList1->expandAll();
}

void Tfrmsetpara::FormClose() {
    data_.tabtree2().Close();
}

void Tfrmsetpara::Button1Click() {
    engine::TVAROZITable* tabtree2 = &data_.tabtree2();
    engine::TVAROZITable* tabmain = &data_.tabmain();
    // Without an open article cursor or any topic to choose there is nothing to file; the click
    // does nothing and the dialog stays.
    if (!tabtree2->Active() || tabtree2->IsEmpty() || !tabmain->Active()) {
        return;
    }
    const dataset::TField* chosen = tabtree2->FieldByName(app::kTreeId);
    // A null key would give no topic number to file under.
    if (chosen->IsNull()) {
        return;
    }
    try {
        // With no article in the list this starts a new one, filed under the chosen topic.
        tabmain->Edit();
        // Only the number passes from one cursor to the other; neither topic cursor moves.
        tabmain->FieldByName(app::kMainTopic)->SetAsInteger(chosen->AsInteger());
        // The title rule may abandon the post; the article then keeps its old topic.
        tabmain->Post();
    } catch (const dataset::EAbort&) {
        // No message is added here, and the dialog stays open for another attempt or for "放弃".
        return;
    } catch (const std::exception& error) {
        ReportError(this, error);
        return;
    }
    // Reached only after a successful post. It leads through done, which closes tabtree2, so the
    // chosen field must not be used after this.
    accept();
}

void Tfrmsetpara::Button2Click() {
    reject();
}

}  // namespace kestrio::shell
