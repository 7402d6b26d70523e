// GUI tests of the interface language switching, on the real main window started as the
// program starts it over a data directory made by init-data: the start in simplified Chinese,
// the "Choose Language" dialog driven as an operator drives it, the window re-captioned after
// a choice (and left alone after Cancel), the suffixes of the two font commands, and the
// character set the window, status bar, hint and menu fonts follow. With
// KESTRIO_UPDATE_SCREENSHOTS set, the screenshot test writes docs/main-window-en_US.png.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include "app/application_schema.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "shell/language_chooser.h"
#include "shell/main_window.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_fixture.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/languages.h"
#include "ui/widgets/db_navigator.h"
#include "ui/widgets/db_tree_list.h"

using kestrio::editor::TEditorCommand;
using kestrio::shell::TLanguageChooser;
using kestrio::testing::U;
using kestrio::testing::WhenModalOpens;
namespace shell = kestrio::shell;

// The main window's parts, found by their object names.
using namespace kestrio::testing;

namespace {

// What the chooser showed when it opened.
struct TChooserSeen {
    // Stays false when no chooser opened, so a test checks this first; the fields below hold their
    // defaults in that case and say nothing about the dialog.
    bool shown = false;
    QString title;
    QString label;
    // True when the label's buddy is the list itself, which is what makes the label's Alt key, the
    // letter after the ampersand, move the focus to the list.
    bool labelBuddyIsList = false;
    QStringList names;
    // Read before the helper clicks anything, so it is the language the dialog proposed by itself
    // and not the one the test then picks.
    QString highlighted;
    QString okText;
    QString cancelText;
    int helpContext = 0;
};

// Answers the next chooser: highlights `name` and presses OK, or presses Cancel when `name`
// is empty (after highlighting `highlightBeforeCancel`, if given).
std::shared_ptr<TChooserSeen> AnswerChooser(const QString& name,
                                            const QString& highlightBeforeCancel = {}) {
    // Shared between the caller and the handler because the handler runs later, inside the
    // dialog's own event loop, after this function has returned. The arguments are captured by
    // value for the same reason.
    auto seen = std::make_shared<TChooserSeen>();
    // The handler has to be armed before the action that opens the chooser is triggered: the
    // trigger does not return until the dialog is closed, so nothing after it in the test could
    // answer the dialog.
    WhenModalOpens<TLanguageChooser>([seen, name, highlightBeforeCancel](TLanguageChooser& d) {
        seen->shown = true;
        seen->title = d.windowTitle();
        seen->label = d.LanguageLabel()->text();
        seen->labelBuddyIsList = d.LanguageLabel()->buddy() == d.LanguageBox();
        for (int row = 0; row < d.LanguageBox()->count(); ++row)
            seen->names << d.LanguageBox()->item(row)->text();
        seen->highlighted = d.HighlightedLanguage();
        seen->okText = d.OKButton()->text();
        seen->cancelText = d.CancelButton()->text();
        // A missing property gives an invalid QVariant and so 0, which differs from the number the
        // test expects.
        seen->helpContext = d.property("helpContext").toInt();
        // With a name the name is clicked, without one the optional second argument is. When both
        // are empty nothing is clicked and the proposed language stays highlighted until Cancel.
        const QString target = name.isEmpty() ? highlightBeforeCancel : name;
        if (!target.isEmpty()) {
            const QList<QListWidgetItem*> items =
                d.LanguageBox()->findItems(target, Qt::MatchExactly);
            // A name the list does not hold leaves the highlight where it was, and OK then
            // confirms the proposed language. The tests notice this through the captions they
            // compare afterwards.
            if (!items.isEmpty()) {
                // As the operator does: a click on the name in the list.
                const QRect cell = d.LanguageBox()->visualItemRect(items.first());
                // Item views take their mouse events on the viewport, and visualItemRect gives its
                // rectangle in viewport coordinates, so the click goes there and not to the list
                // widget.
                QTest::mouseClick(d.LanguageBox()->viewport(), Qt::LeftButton, {}, cell.center());
            }
        }
        // The click ends the dialog, so it comes last, after everything the test wants to know has
        // been copied out of the widgets.
        QTest::mouseClick(name.isEmpty() ? d.CancelButton() : d.OKButton(), Qt::LeftButton);
    });
    return seen;
}

// Counting finds what endsWith cannot: a caption "X (Advanced) (Advanced)" still ends with the
// suffix, but the count is 2. The tests ask for exactly 1.
int Occurrences(const QString& text, const QString& part) {
    return static_cast<int>(text.count(part));
}

// The texts of a dialog's labels and buttons that hold a word of Latin letters: English
// left in a dialog of another language. An access key ("保存(&S)") is one letter, not a word;
// the formats' names (RVF, RTF, HTML) are no English.
QStringList LatinWords(const QWidget& dialog) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    static const QRegularExpression formats(QStringLiteral("\\b(RVF|RTF|HTML)\\b"));
    QStringList found;
    QList<QWidget*> parts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        parts << label;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        parts << button;
    for (QWidget* part : parts) {
        if (!part->isVisibleTo(&dialog))
            continue;
        QString text = qobject_cast<QLabel*>(part) ? static_cast<QLabel*>(part)->text()
                                                   : static_cast<QAbstractButton*>(part)->text();
        text.remove(formats);
        if (text.contains(word))
            found << part->metaObject()->className() + QStringLiteral(": ") + text;
    }
    return found;
}

// What the operator met on the way through the dialogs that Qt and the grid kit word.
struct TDialogTexts {
    QString deleteQuestion;
    QString okButton;
    QString cancelButton;
    QString deleteHint;
    QStringList saveAsFilters;
    QStringList saveAsEnglish;
    QString previewTitle;
    QStringList previewActions;
};

}  // namespace

class LanguageTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    // A failed QVERIFY here makes Qt Test skip the test function, so no test body runs with a
    // window that did not open. Each test gets its own data directory and program and therefore
    // starts in simplified Chinese again.
    void init() { QVERIFY(OpenMainWindowAsManager()); }
    void cleanup() {
        // The program goes before the scratch directory because its tables live in that directory.
        program_.reset();
        scratch_.reset();
    }

    void theProgramStartsInSimplifiedChinese() {
        QCOMPARE(QString::fromUtf8(kestrio::editor::CurrentLanguageInfo().Name.data()),
                 U("中文(简)"));
        QCOMPARE(File1(*form_)->title(), U("&F文件"));
        QCOMPARE(FontSize1(*form_)->title(), U("&S尺寸"));
        QCOMPARE(about1(*form_)->text(), U("关于..."));
        QCOMPARE(Occurrences(Advanced()->text(), " (Advanced)"), 1);
        QVERIFY(Advanced()->text().endsWith(" (Advanced)"));
        QCOMPARE(Occurrences(Standard()->text(), " (Standard)"), 1);
        QCOMPARE(shell::WidgetFontCharset(*form_), 134);
        QCOMPARE(shell::WidgetFontCharset(*form_->statusBar()), 134);
        QCOMPARE(shell::HintFontCharset(), 134);
        QCOMPARE(shell::MenuFontCharset(), 134);
        // The character set made the fonts able to show simplified Chinese.
        for (const QFont& font : {form_->font(), QToolTip::font(), QApplication::font("QMenu"),
                                  form_->menuBar()->font()}) {
            QVERIFY2(QFontDatabase::writingSystems(font.family())
                         .contains(QFontDatabase::SimplifiedChinese),
                     qPrintable(font.family()));
        }
    }

    void theChooserListsEveryLanguageAndCancelChangesNothing() {
        const QStringList before = Captions();
        const QString advancedBefore = Advanced()->text();
        // The operator moves to another language, then thinks better of it.
        auto seen = AnswerChooser(QString(), "English (US)");
        Language1(*form_)->trigger();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QString("Choose Language"));
        QCOMPARE(seen->label, QString("&Language:"));
        QVERIFY(seen->labelBuddyIsList);
        QCOMPARE(seen->names, QStringList({"English (US)", "Spanish", "Ukrainian", U("中文(简)"),
                                           U("中文(繁)")}));
        QCOMPARE(seen->highlighted, U("中文(简)"));
        QCOMPARE(seen->okText, QString("OK"));
        QCOMPARE(seen->cancelText, QString("Cancel"));
        QCOMPARE(seen->helpContext, 91301);

        QCOMPARE(QString::fromUtf8(kestrio::editor::CurrentLanguageInfo().Name.data()),
                 U("中文(简)"));
        QCOMPARE(Captions(), before);
        QCOMPARE(Advanced()->text(), advancedBefore);
        QCOMPARE(shell::MenuFontCharset(), 134);
    }

    void choosingEnglishRecaptionsTheWindow() {
        auto seen = AnswerChooser("English (US)");
        Language1(*form_)->trigger();
        QVERIFY(seen->shown);

        const struct {
            QMenu* menu;
            const char* title;
        } menus[] = {
            {File1(*form_), "&File"},
            {Edit1(*form_), "&Edit"},
            {Format1(*form_), "F&ormat"},
            {Font1(*form_), "Fo&nt"},
            {Paragraph1(*form_), "&Paragraph"},
            {Insert1(*form_), "&Insert"},
            {Table1(*form_), "&Table"},
            {Help1(*form_), "&Help"},
            {FontSize1(*form_), "&Size"},
            {FontStyle1(*form_), "Style"},
            {TableBorders1(*form_), "Table Border"},
            {TableAlign1(*form_), "Alignment"},
            {TableSelect1(*form_), "Select"},
        };
        for (const auto& [menu, title] : menus) {
            QVERIFY(menu != nullptr);
            QCOMPARE(menu->title(), QString(title));
        }
        const struct {
            QAction* item;
            const char* caption;
        } items[] = {
            {mitExit(*form_), "E&xit"},
            {help2(*form_), "&Help"},
            {about1(*form_), "About"},
            {Helpcontent1(*form_), "helpcontent"},
            // The program's own items keep their captions in every language.
            {fenp1(*form_), "分配权限"},
            {N33(*form_), "换操作员"},
            {N30(*form_), "更换密码"},
            {Language1(*form_), "Language/语言/語言"},
            {N31(*form_), "主题编辑"},
            {N32(*form_), "更换文章主题"},
        };
        for (const auto& [item, caption] : items) {
            QVERIFY(item != nullptr);
            QCOMPARE(item->text(), U(caption));
        }
        QCOMPARE(SaveButton(*form_)->text(), QString("&Save"));
        QCOMPARE(SaveButton(*form_)->toolTip(), QString("Save"));
        QCOMPARE(SaveButton(*form_)->statusTip(), QString("Saves the document to disk"));
        QVERIFY(Advanced()->text().endsWith(" (Advanced)"));
        QCOMPARE(Occurrences(Advanced()->text(), " (Advanced)"), 1);
        QCOMPARE(Occurrences(Standard()->text(), " (Standard)"), 1);
        QCOMPARE(shell::WidgetFontCharset(*form_), 0);
        QCOMPARE(shell::MenuFontCharset(), 0);
        // The article's format as the file dialogs name it.
        const auto& panel = program_->EditorActions()->ControlPanel;
        QCOMPARE(panel.FileFilter, QString("RVF Documents (*.rvf)|*.rvf"));
        QCOMPARE(panel.RVFFormatTitle, QString("RVF Document"));
    }

    void theFontCommandsCarryTheirSuffixOnceAfterSeveralSwitches() {
        const QString chineseAdvanced = Advanced()->text();
        const QString chineseStandard = Standard()->text();
        // Through the menu item and through the hidden button, which run the same handler.
        for (const char* name : {"English (US)", "Spanish", "English (US)", "English (US)"}) {
            auto seen = AnswerChooser(U(name));
            Button1(*form_)->click();
            QVERIFY2(seen->shown, name);
        }
        QCOMPARE(File1(*form_)->title(), QString("&File"));
        QCOMPARE(FontSize1(*form_)->title(), QString("&Size"));
        QVERIFY(Advanced()->text().endsWith(" (Advanced)"));
        QCOMPARE(Occurrences(Advanced()->text(), " (Advanced)"), 1);
        QCOMPARE(Occurrences(Standard()->text(), " (Standard)"), 1);

        // Back in simplified Chinese, the captions are those the program started with.
        auto back = AnswerChooser(U("中文(简)"));
        Language1(*form_)->trigger();
        QVERIFY(back->shown);
        QCOMPARE(Advanced()->text(), chineseAdvanced);
        QCOMPARE(Standard()->text(), chineseStandard);
        QCOMPARE(File1(*form_)->title(), U("&F文件"));
    }

    void ukrainianPutsTheFontsInTheCyrillicCharacterSet() {
        // The window's fonts change, the article shown in the editor does not.
        AddTopic(1, "News");
        AddArticle(1, "Kyiv office", "Opened in May.");
        const std::string article = ArticleEdit1(*form_)->SaveRVF();
        auto seen = AnswerChooser("Ukrainian");
        Language1(*form_)->trigger();
        QVERIFY(seen->shown);
        QCOMPARE(File1(*form_)->title(), U("&Файл"));
        QCOMPARE(FontStyle1(*form_)->title(), U("&Написання"));
        QCOMPARE(SaveButton(*form_)->toolTip(), U("Зберегти"));
        QCOMPARE(SaveButton(*form_)->statusTip(), U("Збереження документу"));
        QCOMPARE(shell::MenuFontCharset(), 204);
        QCOMPARE(shell::HintFontCharset(), 204);
        QCOMPARE(shell::WidgetFontCharset(*form_), 204);
        QCOMPARE(shell::WidgetFontCharset(*form_->statusBar()), 204);
        for (const QFont& font : {QApplication::font("QMenu"), QToolTip::font(), form_->font()}) {
            QVERIFY2(QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::Cyrillic),
                     qPrintable(font.family()));
        }
        QCOMPARE(ArticleEdit1(*form_)->SaveRVF(), article);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        // The window's menus show their items in that font.
        for (QWidget* menu :
             {static_cast<QWidget*>(form_->menuBar()), static_cast<QWidget*>(File1(*form_)),
              static_cast<QWidget*>(FontSize1(*form_)),
              static_cast<QWidget*>(PopupMenu1(*form_))}) {
            QCOMPARE(shell::WidgetFontCharset(*menu), 204);
            QCOMPARE(menu->font().family(), QApplication::font("QMenu").family());
        }
    }

    // Case by case, the operator deletes an article with the navigator (and thinks better of
    // it), opens Save As and the print preview, each in the language just chosen: Qt's own
    // buttons, labels and titles and the grid kit's question speak it, and the article's
    // format is named in it too.
    void qtAndTheGridKitSpeakTheInterfaceLanguage() {
        AddTopic(1, "News");
        AddArticle(1, "Opening", "Opened in May.");
        const struct {
            const char* language;
            const char* question;
            const char* ok;
            const char* cancel;
            const char* hint;
            const char* filter;
            const char* previewTitle;
        } cases[] = {
            {"中文(简)", "删除记录吗?", "确定", "取消", "删除记录", "RVF文档 (*.rvf)", "打印预览"},
            {"English (US)", "Delete record?", "OK", "Cancel", "Delete record",
             "RVF Documents (*.rvf)", "Print Preview"},
            {"中文(繁)", "刪除記錄嗎?", "確定", "取消", "刪除記錄", "RVF文檔 (*.rvf)", "列印預覽"},
            // Back again: the first language's texts return after a switch.
            {"中文(简)", "删除记录吗?", "确定", "取消", "删除记录", "RVF文档 (*.rvf)", "打印预览"},
        };
        for (const auto& expected : cases) {
            const QString language = U(expected.language);
            if (U(kestrio::editor::CurrentLanguageInfo().Name.data()) != language) {
                auto chosen = AnswerChooser(language);
                Language1(*form_)->trigger();
                QVERIFY(chosen->shown);
            }
            const TDialogTexts seen = MeetTheDialogs();
            const QByteArray where = language.toUtf8();
            QCOMPARE(seen.deleteQuestion, U(expected.question));
            QCOMPARE(seen.okButton, U(expected.ok));
            QCOMPARE(seen.cancelButton, U(expected.cancel));
            QCOMPARE(seen.deleteHint, U(expected.hint));
            QVERIFY2(seen.saveAsFilters.value(0) == U(expected.filter),
                     qPrintable(seen.saveAsFilters.join(" / ") + " in " + language));
            QCOMPARE(seen.previewTitle, U(expected.previewTitle));
            if (language != "English (US)") {
                QVERIFY2(seen.saveAsEnglish.isEmpty(),
                         qPrintable(seen.saveAsEnglish.join(" / ") + " in " + language));
                for (const QString& action : seen.previewActions)
                    QVERIFY2(!action.contains(QRegularExpression("[A-Za-z]{2,}")),
                             qPrintable(action + " in " + language));
            }
            // The article is still there.
            QCOMPARE(Data().tabmain().RecordCount(), 1);
        }
    }

    void screenshotInEnglish() {
        AddTopic(1, "Press releases");
        AddTopic(2, "Meeting notes");
        AddArticle(2, "Quarterly review", "Held on 15 March.\nAttended by all editors.");
        AddArticle(2, "Topics for next week", "To be decided on Monday.");
        SelectTopic("Meeting notes");
        auto seen = AnswerChooser("English (US)");
        Language1(*form_)->trigger();
        QVERIFY(seen->shown);
        CheckScreenshot("docs/main-window-en_US.png");
    }

  private:
    TDialogTexts MeetTheDialogs() {
        TDialogTexts seen;
        // The navigator's "-": the kit asks first; the operator cancels.
        auto* remove = DBNavigator1(*form_)->Button(kestrio::widgets::TNavigateBtn::nbDelete);
        QTest::qWait(20);  // the language change reaches the widgets through the event loop
        seen.deleteHint = remove->toolTip();
        auto box = WhenModalOpens<QMessageBox>([&seen](QMessageBox& question) {
            seen.deleteQuestion = question.text();
            if (QAbstractButton* ok = question.button(QMessageBox::Ok))
                seen.okButton = ok->text();
            if (QAbstractButton* cancel = question.button(QMessageBox::Cancel)) {
                seen.cancelButton = cancel->text();
                cancel->click();
            }
        });
        QTest::mouseClick(remove, Qt::LeftButton);
        if (!*box)
            qWarning("the delete question did not open");

        auto saveAs = WhenModalOpens<QFileDialog>([&seen](QFileDialog& dialog) {
            seen.saveAsFilters = dialog.nameFilters();
            seen.saveAsEnglish = LatinWords(dialog);
            dialog.reject();
        });
        actSaveAs(*form_)->trigger();
        if (!*saveAs)
            qWarning("Save As did not open");

        auto preview = WhenModalOpens<QPrintPreviewDialog>([&seen](QPrintPreviewDialog& dialog) {
            seen.previewTitle = dialog.windowTitle();
            for (QAction* action : dialog.findChildren<QAction*>()) {
                if (!action->isSeparator() && !action->text().isEmpty())
                    seen.previewActions << action->text();
            }
            dialog.reject();
        });
        EditorCommand(*form_, "actPrintPreview")->trigger();
        if (!*preview)
            qWarning("the print preview did not open");
        return seen;
    }

    QAction* Advanced() const {
        return program_->EditorActions()->Action(TEditorCommand::FontAdvanced);
    }
    QAction* Standard() const {
        return program_->EditorActions()->Action(TEditorCommand::FontStandard);
    }

    // Every caption, hint and title the window shows in its menus, tool bars and buttons.
    QStringList Captions() const {
        QStringList captions;
        for (QMenu* menu : form_->findChildren<QMenu*>())
            captions << menu->objectName() + "=" + menu->title();
        QList<QAction*> actions = form_->findChildren<QAction*>();
        for (QAction* action : program_->EditorActions()->Actions())
            actions << action;
        for (QAction* action : actions)
            captions << action->objectName() + "=" + action->text() + "|" + action->toolTip() +
                            "|" + action->statusTip();
        for (QToolButton* button : form_->findChildren<QToolButton*>())
            captions << button->objectName() + "=" + button->text() + "|" + button->toolTip();
        return captions;
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc include after
// it is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(LanguageTest)
#include "language_gui_test.moc"
