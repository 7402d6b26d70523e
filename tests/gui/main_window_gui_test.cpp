// GUI tests of the main window's working area and article rules, driving the real window on
// real encrypted tables made by init-data: the first topic made for a first article, the
// title prompt with its suggestion, a discarded article, a title code page 936 cannot hold,
// the caption, topic and article selection. With KESTRIO_UPDATE_SCREENSHOTS set, the
// screenshot test also writes docs/main-window-zh_CN.png.
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "platform/editor/article_editor.h"
#include "platform/os/scratch_directory.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/db_tree_list.h"
#include "shell/app_settings.h"
#include "shell/application_schema.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "tests/gui/gui_test_support.h"
#include "tools/init_data.h"

using kestrio::shell::TForm3;
using kestrio::shell::TProgram;
using kestrio::testing::WhenModalOpens;
namespace schema = kestrio::shell;

namespace {

constexpr char kManagerPassword[] = "mgr-pass";

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// What the title prompt showed, and how the test answers it.
struct TPromptSeen {
    bool shown = false;
    QString caption;
    QString label;
    QString prefilled;
};
std::shared_ptr<TPromptSeen> AnswerTitlePrompt(std::optional<QString> answer,
                                               int timeoutMs = 10000) {
    auto seen = std::make_shared<TPromptSeen>();
    WhenModalOpens<QInputDialog>(
        [seen, answer](QInputDialog& prompt) {
            seen->shown = true;
            seen->caption = prompt.windowTitle();
            seen->label = prompt.labelText();
            seen->prefilled = prompt.textValue();
            if (answer) {
                prompt.setTextValue(*answer);
                prompt.accept();
            } else {
                prompt.reject();
            }
        },
        timeoutMs);
    return seen;
}

std::shared_ptr<bool> RejectSaveAs() {
    return WhenModalOpens<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        scratch_ = std::make_unique<kestrio::os::ScratchDirectory>();
        data_ = *scratch_ / "data";
        kestrio::tools::TInitDataRequest request;
        request.directory = data_;
        request.managerPassword = kManagerPassword;
        request.articlePassword = schema::ArticlePasswordSetting();
        request.operatorPassword = schema::OperatorPasswordSetting();
        kestrio::tools::InitData(request);

        WhenModalOpens<schema::Tfrmpower>([](schema::Tfrmpower& login) {
            login.TeThemeComboBox1->setEditText("Manager");
            login.TeThemeEdit1->setText(kManagerPassword);
            login.TeThemeButton1->click();
        });
        schema::TStartupOptions options;
        options.dataDirectory = data_;
        options.noSplashWait = true;
        program_ = std::make_unique<TProgram>(options);
        QVERIFY(program_->Start());
        form_ = program_->MainWindow();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
    }
    void cleanup() {
        // The window closes without a pending row, so no prompt outlives the test.
        if (form_->tabmain->State() != kestrio::dataset::dsBrowse)
            form_->tabmain->Cancel();
        program_.reset();
        scratch_.reset();
    }

    void layoutBindsListTreeAndEditor() {
        QCOMPARE(form_->windowTitle(), QString("Kestrio 1.01"));
        QCOMPARE(form_->dxDBGrid1->DataSource(), form_->DataSource2);
        QCOMPARE(form_->dxDBTreeList1->DataSource(), form_->DataSource1);
        QCOMPARE(form_->ArticleEdit1->DataSource(), form_->DataSource2);
        QCOMPARE(form_->ArticleEdit1->DataField(), std::string(schema::kMainContent));
        QCOMPARE(form_->dxDBGrid1->parentWidget(), form_->cxSplitter2);
        QCOMPARE(form_->cxSplitter2->indexOf(form_->dxDBGrid1), 0);
        QCOMPARE(form_->cxSplitter2->indexOf(form_->dxDBTreeList1), 1);
        QVERIFY(form_->Panel2->isAncestorOf(form_->ArticleEdit1));

        auto& grid = form_->dxDBGrid1->Model();
        QCOMPARE(grid.columnCount(), 4);
        QCOMPARE(form_->dxDBGrid1->columnWidth(0), 27);
        QCOMPARE(form_->dxDBGrid1->columnWidth(1), 604);
        QCOMPARE(grid.headerData(1, Qt::Horizontal).toString(), U("题目"));
        auto& tree = form_->dxDBTreeList1->Model();
        QCOMPARE(tree.headerData(0, Qt::Horizontal).toString(), U("主题 分组"));
        QCOMPARE(tree.headerData(1, Qt::Horizontal).toString(), U("组的描述"));
        QCOMPARE(form_->MainToolBar->actions(), QList<QAction*>({form_->actNew, form_->actSave}));
    }

    void newOnAnEmptyTopicTableFilesTheArticleUnderTheFirstTopic() {
        QVERIFY(form_->tabtree->IsEmpty());
        form_->actNew->trigger();
        QCOMPARE(form_->tabmain->State(), kestrio::dataset::dsInsert);
        QCOMPARE(form_->tabtree->RecordCount(), 1);
        QCOMPARE(form_->tabtree->FieldByName(schema::kTreeId)->AsInteger(), 1);
        QCOMPARE(form_->tabtree->FieldByName(schema::kTreeName)->AsString(),
                 std::string("新的资料库"));
        QVERIFY(form_->tabtree->FieldByName(schema::kTreeParent)->IsNull());
        QCOMPARE(form_->tabmain->FieldByName(schema::kMainTopic)->AsInteger(), 1);

        // A phrase with blanks around it is suggested alone; OK stores it.
        QTest::keyClicks(form_->ArticleEdit1, "   weekly notes  ");
        auto prompt = AnswerTitlePrompt(std::nullopt);  // Cancel keeps the suggestion
        auto saveAs = RejectSaveAs();
        form_->actSave->trigger();
        QVERIFY(prompt->shown);
        QCOMPARE(prompt->caption, QString("Input Box"));
        QCOMPARE(prompt->label, U("输入题目"));
        QCOMPARE(prompt->prefilled, QString("weekly notes"));
        QVERIFY(*saveAs);
        QCOMPARE(form_->tabmain->State(), kestrio::dataset::dsBrowse);
        QCOMPARE(form_->tabmain->RecordCount(), 1);
        QCOMPARE(form_->tabmain->FieldByName(schema::kMainTitle)->AsString(),
                 std::string("weekly notes"));
        QCOMPARE(form_->tabmain->FieldByName(schema::kMainTopic)->AsInteger(), 1);
    }

    void newThenSaveWithNothingTypedAndAnEmptyPromptDiscardsTheArticle() {
        form_->actNew->trigger();
        auto prompt = AnswerTitlePrompt(QString());
        auto saveAs = RejectSaveAs();
        form_->actSave->trigger();
        QVERIFY(prompt->shown);
        QCOMPARE(prompt->prefilled, QString());
        QCOMPARE(form_->tabmain->State(), kestrio::dataset::dsBrowse);
        QCOMPARE(form_->tabmain->RecordCount(), 0);
        // The topic made for it stays.
        QCOMPARE(form_->tabtree->RecordCount(), 1);
    }

    void aLongFirstItemIsCutAndTheOperatorsTitleWins() {
        form_->actNew->trigger();
        form_->ArticleEdit1->insertPlainText(U("一二三四五六七八九十甲乙丙丁"));
        auto prompt = AnswerTitlePrompt(U("我的题目"));
        QVERIFY(form_->close());
        QVERIFY(prompt->shown);
        QCOMPARE(prompt->prefilled, U("一二三四五六七八九十甲乙丙"));
        QCOMPARE(form_->tabmain->RecordCount(), 1);
        QCOMPARE(form_->tabmain->FieldByName(schema::kMainTitle)->AsString(),
                 std::string("我的题目"));
    }

    void closingWithAFreshUnchangedRowPostsNothingAndAsksNothing() {
        form_->actNew->trigger();
        auto prompt = AnswerTitlePrompt(U("unexpected"), 200);
        QVERIFY(form_->close());
        QTest::qWait(300);
        QVERIFY(!prompt->shown);
        QCOMPARE(form_->tabmain->State(), kestrio::dataset::dsBrowse);
        QCOMPARE(form_->tabmain->RecordCount(), 0);
    }

    void aTitleTheCodePageCannotHoldIsNamedAndTheRowStaysOpen() {
        form_->actNew->trigger();
        QTest::keyClicks(form_->ArticleEdit1, "text");
        auto prompt = AnswerTitlePrompt(U("한국 report"));
        QString message;
        auto told = WhenModalOpens<QMessageBox>([&message](QMessageBox& box) {
            message = box.text();
            box.accept();
        });
        QVERIFY(!form_->close());
        QVERIFY(prompt->shown);
        QVERIFY(*told);
        QVERIFY2(message.contains(U("한국")), qPrintable(message));
        QCOMPARE(form_->tabmain->State(), kestrio::dataset::dsInsert);
        QCOMPARE(form_->tabmain->RecordCount(), 0);
        QVERIFY(form_->isVisible());

        // Given a storable title, the same row posts with what was typed.
        auto second = AnswerTitlePrompt(U("报告"));
        QVERIFY(form_->close());
        QCOMPARE(form_->tabmain->RecordCount(), 1);
        QCOMPARE(form_->tabmain->FieldByName(schema::kMainTitle)->AsString(), std::string("报告"));
    }

    void captionFollowsTheFirstDocumentFileNotification() {
        QCOMPARE(form_->windowTitle(), QString("Kestrio 1.01"));
        form_->DocumentFileChanged(U("/tmp/文件夹/Untitled.rvf"), true);
        QCOMPARE(form_->windowTitle(), QString("Untitled.rvf (*) - Kestrio 1.0"));
        QCOMPARE(form_->PrintJobTitle, QString("Untitled.rvf"));

        // Save As writes the article where the operator chose and names it in the caption.
        form_->actNew->trigger();
        QTest::keyClicks(form_->ArticleEdit1, "saved body");
        const QString target = QString::fromStdString(*scratch_ / "report.rvf");
        auto chosen = WhenModalOpens<QFileDialog>([target](QFileDialog& dialog) {
            // The name edit takes the path at once; selectFile waits for the directory to load.
            if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit"))
                name->setText(target);
            else
                dialog.selectFile(target);
            static_cast<QDialog&>(dialog).accept();
        });
        QVERIFY(form_->actSaveAsExecute());
        QVERIFY(*chosen);
        QCOMPARE(form_->windowTitle(), QString("report.rvf - Kestrio 1.0"));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const std::string stream = form_->ArticleEdit1->SaveRVF();
        QCOMPARE(written.readAll(), QByteArray(stream.data(), static_cast<int>(stream.size())));
    }

    void selectingATopicShowsItsArticlesAndAnArticleItsContent() {
        AddTopic(1, "甲组");
        AddTopic(2, "乙组");
        AddArticle(1, "first of one", "body one A");
        AddArticle(1, "second of one", "body one B");
        AddArticle(2, "only of two", "body two");

        auto& tree = form_->dxDBTreeList1->Model();
        QCOMPARE(tree.rowCount(), 2);
        SelectTopic("乙组");
        QCOMPARE(form_->tabtree->FieldByName(schema::kTreeId)->AsInteger(), 2);
        QCOMPARE(form_->dxDBGrid1->Model().rowCount(), 1);
        QCOMPARE(form_->ArticleEdit1->toPlainText(), QString("body two"));

        SelectTopic("甲组");
        QCOMPARE(form_->dxDBGrid1->Model().rowCount(), 2);
        const QModelIndex second = form_->dxDBGrid1->Model().index(1, 1);
        const QString secondTitle = second.data().toString();
        form_->dxDBGrid1->setCurrentIndex(second);
        QCOMPARE(form_->tabmain->FieldByName(schema::kMainTitle)->AsString(),
                 secondTitle.toStdString());
        QCOMPARE(form_->ArticleEdit1->toPlainText(),
                 secondTitle == "first of one" ? QString("body one A") : QString("body one B"));
    }

    void screenshotInSimplifiedChinese() {
        AddTopic(1, "新闻稿件");
        AddTopic(2, "会议纪要");
        AddArticle(2, "季度工作会议", "会议时间：三月十五日。\n参会人员：全体编辑。");
        AddArticle(2, "选题讨论", "下周选题");
        SelectTopic("会议纪要");
        form_->resize(900, 560);
        QTest::qWait(50);
        const QImage shot = form_->grab().toImage();
        QCOMPARE(shot.size(), form_->size() * form_->devicePixelRatio());
        // Something was drawn besides the background: the list, the tree and the editor.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 8);
        if (qEnvironmentVariableIsSet("KESTRIO_UPDATE_SCREENSHOTS")) {
            QVERIFY(shot.save(QString(KESTRIO_SOURCE_DIR) + "/docs/main-window-zh_CN.png"));
        }
    }

  private:
    void AddTopic(int id, const char* name) {
        form_->tabtree->Append();
        form_->tabtree->FieldByName(schema::kTreeId)->SetAsInteger(id);
        form_->tabtree->FieldByName(schema::kTreeName)->SetAsString(name);
        form_->tabtree->Post();
    }
    // Typed into the editor like an operator would, then posted with its title.
    void AddArticle(int topic, const char* title, const char* body) {
        QVERIFY(form_->tabtree->Locate(schema::kTreeId, {kestrio::dataset::TVariant(topic)}));
        form_->actNew->trigger();
        form_->tabmain->FieldByName(schema::kMainTitle)->SetAsString(title);
        form_->ArticleEdit1->insertPlainText(QString::fromUtf8(body));
        form_->tabmain->Post();
    }
    void SelectTopic(const char* name) {
        auto& tree = form_->dxDBTreeList1->Model();
        for (int row = 0; row < tree.rowCount(); ++row) {
            const QModelIndex node = tree.index(row, 0);
            if (node.data().toString() == QString::fromUtf8(name)) {
                form_->dxDBTreeList1->setCurrentIndex(node);
                return;
            }
        }
        QFAIL(name);
    }

    std::unique_ptr<kestrio::os::ScratchDirectory> scratch_;
    std::string data_;
    std::unique_ptr<TProgram> program_;
    TForm3* form_ = nullptr;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_gui_test.moc"
