// The Format menu's commands on a real article editor: the background dialog with a picture
// file and its placement, what a post stores of it, the fill colour of table cells and of
// paragraphs, and Properties following the item at the caret.
#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include "engine/lock_test_support.h"
#include "engine/session_list.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/dataset/data_source.h"
#include "ui/editor/background_dialog.h"
#include "ui/editor/color_picker.h"
#include "ui/editor/editor_test_support.h"
#include "platform/os/scratch_directory.h"
#include "platform/text/code_page.h"
#include "tests/gui/gui_test_support.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using kestrio::testing::WhenModalOpens;
using testing::PictureBytes;
using C = TEditorCommand;

// The tests trigger the real actions and then drive whatever opens. For the modal background
// dialog, WhenModalOpens is armed before the trigger, since the trigger does not return until the
// dialog closes; the colour picker is clicked after the trigger has returned. Results are checked
// on the live document, and for the background also on what is read back from saved RVF. The last
// test does without the fixture and follows a colour into a table record. This constant is the
// index of the picker cell that yields pure red.
constexpr int kRedCell = 16;

// Adds to the shared editor fixture a place for files, a way to read a stored background and a way
// to pick a colour.
class FormatCommands : public testing::TEditorFixture {
  protected:
    QString WriteFile(const QString& name, const std::string& bytes) {
        const QString path = dir_.filePath(name);
        // The file is closed when this local goes out of scope, so its bytes are on disk before
        // the caller uses the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // The background a post stores, read back from the RVF stream.
    TRVBackground StoredBackground() {
        TCustomRVData stored;
        // The reader is given the editor's own style sheet and the article options, matching the
        // editor that wrote the stream.
        stored.OwnSettings().Style = &editor_->Style();
        stored.OwnSettings().RVFOptions = kArticleRVFOptions;
        TRVBackground background;
        TColor colour = clNone;
        EXPECT_TRUE(stored.ReadRVF(editor_->SaveRVF(), &colour, nullptr, &background));
        return background;
    }
    void PickColour(TEditorCommand command, int cell) {
        Action(command).trigger();
        TColorPicker* picker = TColorPicker::Current();
        // ASSERT_NE leaves only this helper; the calling test goes on to its own checks.
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(picker->CellButton(cell), Qt::LeftButton);
        // Runs deletions put off with deleteLater now, so none left by this pick is pending when
        // the next command is triggered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The directory and its files go away with the fixture, so each test starts with an empty one.
    QTemporaryDir dir_;
};

TEST_F(FormatCommands, BackgroundDialogSetsThePictureAndItsPlacementAndAPostStoresThem) {
    // The width of 7 is checked again below, to tell this picture from the tiled one the editor
    // starts with.
    const std::string png = PictureBytes("PNG", QColor(10, 200, 30), 7, 4);
    const QString path = WriteFile(QStringLiteral("back.png"), png);
    ASSERT_EQ(editor_->Background().Style, bsTiled);  // the editor's own tiled picture

    // The hook sets the flag behind `ran`; without the check after the trigger, a dialog that did
    // not open would leave the assertions inside the lambda unrun and unnoticed.
    auto ran = WhenModalOpens<TBackgroundDialog>([path](TBackgroundDialog& dialog) {
        ASSERT_TRUE(dialog.LoadPictureFile(path));
        dialog.SetPlacement(bsCentered);
        dialog.accept();
    });
    Action(C::Background).trigger();
    ASSERT_TRUE(*ran);
    ASSERT_TRUE(editor_->Background().HasPicture());
    EXPECT_EQ(editor_->Background().Style, bsCentered);
    EXPECT_EQ(editor_->Background().Bitmap->Width(), 7);
    EXPECT_TRUE(editor_->document()->isModified());

    const TRVBackground stored = StoredBackground();
    EXPECT_EQ(stored.Style, bsCentered);
    ASSERT_TRUE(stored.HasPicture());
    // Equal bytes show that the stored picture is the one the editor holds, byte for byte.
    EXPECT_EQ(stored.Bitmap->Bytes(), editor_->Background().Bitmap->Bytes());

    // No picture at all.
    ran = WhenModalOpens<TBackgroundDialog>([](TBackgroundDialog& dialog) {
        dialog.ClearPicture();
        dialog.accept();
    });
    Action(C::Background).trigger();
    ASSERT_TRUE(*ran);
    EXPECT_FALSE(editor_->Background().HasPicture());
    // A cleared picture has to read back as bsNoBitmap, not as bsCentered from the previous step.
    EXPECT_EQ(StoredBackground().Style, bsNoBitmap);
}

TEST_F(FormatCommands, BackgroundDialogRefusesAFileThatIsNoPicture) {
    // The name ends in .png but the content is words, so the refusal has to come from the content.
    const QString text = WriteFile(QStringLiteral("not-a-picture.png"), "plain words");
    // Copied before the dialog runs, because the editor's background is set anew on acceptance and
    // a reference could not show a change.
    const std::vector<uint8_t> before(editor_->Background().Bitmap->Bytes().begin(),
                                      editor_->Background().Bitmap->Bytes().end());
    auto ran = WhenModalOpens<TBackgroundDialog>([text](TBackgroundDialog& dialog) {
        EXPECT_FALSE(dialog.LoadPictureFile(text));
        EXPECT_FALSE(dialog.LoadPictureFile(QStringLiteral("/no/such/file.png")));
        dialog.SetPlacement(bsStretched);
        dialog.accept();
    });
    Action(C::Background).trigger();
    ASSERT_TRUE(*ran);
    // The new placement proves that the accepted dialog was applied, so the unchanged bytes below
    // mean the picture was kept and not that nothing happened.
    EXPECT_EQ(editor_->Background().Style, bsStretched);
    const std::string& after = editor_->Background().Bitmap->Bytes();
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end()), before);
}

TEST_F(FormatCommands, CancelledBackgroundDialogLeavesTheDocumentUnmodified) {
    auto ran = WhenModalOpens<TBackgroundDialog>([](TBackgroundDialog& dialog) {
        dialog.ClearPicture();
        dialog.reject();
    });
    Action(C::Background).trigger();
    ASSERT_TRUE(*ran);
    EXPECT_TRUE(editor_->Background().HasPicture());
    // Returning before SetBackground has to leave the modified flag alone as well as the picture.
    EXPECT_FALSE(editor_->document()->isModified());
}

// The three fills build on one another in a single document. Cell (0,0) is filled by none of them
// and serves as the control throughout.
TEST_F(FormatCommands, FillColourColoursTheCellsAtTheCaretElseTheParagraphs) {
    QTextCursor cursor = editor_->textCursor();
    cursor.insertText(QStringLiteral("before"));
    QTextTable* table = cursor.insertTable(2, 2);
    editor_->setTextCursor(table->cellAt(0, 1).firstCursorPosition());
    EXPECT_TRUE(Action(C::ItemProperties).isEnabled());

    PickColour(C::FillColour, kRedCell);
    EXPECT_EQ(table->cellAt(0, 1).format().background().color(), QColor(Qt::red));
    EXPECT_FALSE(table->cellAt(0, 0).format().hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_FALSE(table->cellAt(1, 1).format().hasProperty(QTextFormat::BackgroundBrush));

    // Two cells selected.
    QTextCursor cells = table->cellAt(1, 0).firstCursorPosition();
    // Keeping the anchor in (1,0) while moving to (1,1) spans two cells, which Qt treats as a
    // complex selection; the assertion below makes sure of it.
    cells.setPosition(table->cellAt(1, 1).firstCursorPosition().position(),
                      QTextCursor::KeepAnchor);
    editor_->setTextCursor(cells);
    ASSERT_TRUE(editor_->textCursor().hasComplexSelection());
    PickColour(C::FillColour, kRedCell);
    EXPECT_EQ(table->cellAt(1, 0).format().background().color(), QColor(Qt::red));
    EXPECT_EQ(table->cellAt(1, 1).format().background().color(), QColor(Qt::red));
    EXPECT_FALSE(table->cellAt(0, 0).format().hasProperty(QTextFormat::BackgroundBrush));

    // Outside the table: the paragraph.
    const QTextBlock paragraph = editor_->document()->find(QStringLiteral("before")).block();
    // A cursor made from a block stands at its start, which here lies before the table.
    editor_->setTextCursor(QTextCursor(paragraph));
    EXPECT_FALSE(Action(C::ItemProperties).isEnabled());
    PickColour(C::FillColour, kRedCell);
    // A QTextBlock is a handle into the document, so it shows the format set after it was
    // obtained.
    EXPECT_EQ(paragraph.blockFormat().background().color(), QColor(Qt::red));
    EXPECT_FALSE(table->cellAt(0, 0).format().hasProperty(QTextFormat::BackgroundBrush));
}

// The document's background is part of the article: changing it on a bound record starts an
// edit, and the post stores it.
TEST(FormatCommandsOnARecord, BackgroundColourEditsTheRecordAndThePostStoresIt) {
    testing::EnsureApplication();
    const std::string content = text::Utf8ToAnsi("内容").value();
    // Declared before the table, so that it is destroyed after it.
    os::ScratchDirectory dir;
    engine::TTableCreateRequest request;
    request.directory = engine::testing::EnginePath(dir.Path());
    request.tableName = "main";
    request.fields = {engine::testing::Field("ID", engine::ftAutoInc),
                      engine::testing::Field(content, engine::ftBlob)};
    request.primaryIndex.fieldNumbers = {1};
    engine::CreateTableFiles(request);
    engine::TVAROZITable table;
    table.SetDatabaseName(dir.Path());
    table.SetTableName("main");
    table.Open();
    // The editor needs a current record to edit; this one has no value in either field.
    table.AppendRecord({dataset::TVariant(), dataset::TVariant()});

    dataset::TDataSource source;
    source.SetDataSet(&table);
    TArticleEditor editor;
    editor.SetDataField("内容");
    editor.SetDataSource(&source);
    TEditorActions actions;
    actions.SetDefaultEditor(&editor);
    // Showing the record must not start an edit by itself, or the dsEdit check below would prove
    // nothing.
    ASSERT_EQ(table.State(), dataset::dsBrowse);

    actions.Execute(C::BackgroundColour);
    TColorPicker* picker = TColorPicker::Current();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->CellButton(kRedCell), Qt::LeftButton);
    EXPECT_EQ(table.State(), dataset::dsEdit);
    table.Post();

    const dataset::TBytes stored = table.FieldByName("内容")->AsBytes();
    TCustomRVData data;
    data.OwnSettings().Style = &editor.Style();
    data.OwnSettings().RVFOptions = kArticleRVFOptions;
    TColor colour = clNone;
    // The string is built from a range because the stream can hold zero bytes, at which a plain C
    // string would end.
    ASSERT_TRUE(data.ReadRVF(std::string(stored.begin(), stored.end()), &colour, nullptr, nullptr));
    // TColor keeps red in its lowest byte, so Qt's (255, 0, 0) is 0x0000FF here.
    EXPECT_EQ(colour, TColor(0x0000FF));
    // The table is closed before the session it uses is made inactive.
    table.Close();
    engine::DefaultVAROZISession().SetActive(false);
}

}  // namespace
}  // namespace kestrio::editor
