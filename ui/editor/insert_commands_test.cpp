// The Insert menu's commands on a real article editor: pictures from files stored with
// their bytes, horizontal lines, hyperlinks in the jump style with the target as tag (and
// back from the bridge as Qt anchors that Ctrl+click follows), inserted files and symbols.
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include "document/default_style_sheet.h"
#include "document/rtf_writer.h"
#include "document/rv_table.h"
#include "tests/gui/gui_test_support.h"
#include "ui/editor/bridge_properties.h"
#include "ui/editor/editor_test_support.h"
#include "ui/editor/hyperlink_dialog.h"
#include "ui/editor/message_text.h"
#include "ui/editor/symbol_dialog.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using kestrio::testing::WhenModalOpens;
using testing::Paragraphs;
using testing::PictureBytes;
using testing::TextOf;
using C = TEditorCommand;

// Drives the editor's insert and item-property commands through their real modal dialogs and
// checks the resulting document. A test fills the editor with Show, places the caret with Select,
// registers a handler for the dialog that will open, then triggers the action, which does not
// return until the dialog closes. The result is read either from Synced, the editor's own
// document, or from Reloaded, which passes it through the stored RVF stream first. Item indexes in
// the checks follow from the split at the caret: text before, inserted item, text after.
constexpr int kHeading = 1;
constexpr int kJump1 = 4;

// The tag is a variant. One that holds no string yields the marker "(number)", so a check for an
// empty tag fails on it instead of passing by accident.
std::string TagText(const TCustomRVData& data, int itemNo) {
    const auto* tag = std::get_if<std::string>(&data.GetItemTag(itemNo));
    return tag != nullptr ? *tag : std::string("(number)");
}

// Adds a temporary directory for the files to insert and the means to answer a file dialog and to
// reread the stored result.
class InsertCommands : public testing::TEditorFixture {
  protected:
    // The base fixture is set up first. A fatal failure here makes the test framework skip the
    // test body, so no test runs without a usable directory.
    void SetUp() override {
        TEditorFixture::SetUp();
        ASSERT_TRUE(directory_.isValid());
    }

    // Returns the full path of the new file. The QFile closes and flushes when it goes out of
    // scope, so the bytes are on disk before a command opens the path. The length is passed
    // explicitly, so zero bytes inside a picture do not cut it short.
    QString WriteFile(const QString& name, const std::string& bytes) {
        const QString path = directory_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Runs `command`, choosing `path` in its file dialog.
    void RunWithFile(TEditorCommand command, const QString& path) {
        // Registered before the trigger below, because the trigger blocks in the dialog's own
        // event loop and nothing after it runs until the dialog is closed.
        auto ran = WhenModalOpens<QFileDialog>([path](QFileDialog& dialog) {
            // As the operator does: the file's name typed into the name box, then Open.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            // QFileDialog::accept is protected, so it is called by name through the meta-object
            // system.
            QMetaObject::invokeMethod(&dialog, "accept");
            // A dialog that refuses the name stays open. Rejecting it lets the trigger return, so
            // the test fails with a message and does not hang.
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the file dialog did not take " << path.toStdString();
                dialog.reject();
            }
        });
        Action(command).trigger();
        EXPECT_TRUE(*ran);
    }

    // The stored document read back as a post would store and a load read it.
    std::unique_ptr<TCustomRVData> Reloaded() {
        const std::string stream = editor_->SaveRVF();
        // The new sheet replaces the one from the last call, and the document returned holds only
        // a raw pointer to it. Use just the latest document: one from an earlier call points at a
        // sheet that is gone.
        sheet_ = CreateArticleStyleSheet();
        auto reread = std::make_unique<TCustomRVData>();
        reread->OwnSettings().Style = sheet_.get();
        // Set before reading, to the same tag option ArticleWithLink writes under, since TagText
        // expects string tags.
        reread->OwnSettings().Options = rvoTagsArePChars;
        EXPECT_TRUE(reread->ReadRVF(stream, nullptr, nullptr, nullptr));
        return reread;
    }

    // Deletes itself and the files in it when the fixture is destroyed.
    QTemporaryDir directory_;
    // Owned by the fixture so that it outlives the documents Reloaded hands to a test body.
    std::unique_ptr<TRVStyle> sheet_;
};

// Inserts between "a" and "b", which must give three items with the picture at index 1, both in
// the editor and after a round trip through RVF.
TEST_F(InsertCommands, PicturesFromFilesSurviveTheStoredDocument) {
    struct TCase {
        const char* File;
        std::string Bytes;
        bool SameBytes;  // a PNG is stored as a bitmap
    };
    const TCase cases[] = {
        {"red.bmp", PictureBytes("BMP", Qt::red, 7, 4), true},
        {"red.png", PictureBytes("PNG", Qt::red, 7, 4), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("ab")); });
        Select(1, 1);
        RunWithFile(C::InsertPicture, WriteFile(QString::fromLatin1(c.File), c.Bytes));

        ASSERT_EQ(Synced().ItemCount(), 3);
        std::unique_ptr<TCustomRVData> reread = Reloaded();
        ASSERT_EQ(reread->ItemCount(), 3);
        // The picture adds nothing to the text, so both halves still read as one paragraph, "ab".
        EXPECT_EQ(Paragraphs(*reread), QStringLiteral("ab"));
        ASSERT_EQ(reread->GetItemStyle(1), kindPicture);
        const TGraphic& picture = *ItemAs<TRVGraphicItemInfo>(reread->GetItem(1)).Picture;
        EXPECT_EQ(picture.ClassName(), "TBitmap");
        // Works in both directions: the BMP has to come back byte for byte, while the PNG has to
        // differ, because it was turned into a bitmap. The size checks below show that the
        // converted picture kept its 7 by 4 pixels.
        EXPECT_EQ(picture.Bytes() == c.Bytes, c.SameBytes);
        EXPECT_EQ(picture.Width(), 7);
        EXPECT_EQ(picture.Height(), 4);
    }
}

// Fitting is a matter of display only. The shown format carries the reduced size, and the stored
// item must keep the original bytes without it.
TEST_F(InsertCommands, APictureWiderThanTheTextIsShownFittedAndStoredAsItIs) {
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("ab")); });
    Select(1, 1);
    const std::string bytes = PictureBytes("BMP", Qt::blue, 1600, 1200);
    RunWithFile(C::InsertPicture, WriteFile(QStringLiteral("wide.bmp"), bytes));
    // The editor is shown and pending events run first, so that the width and the scroll range
    // below come from a real layout.
    editor_->show();
    QApplication::processEvents();
    auto expectFitted = [&] {
        QTextCursor cursor(editor_->document());
        // A cursor reports the format of the character before it. With "a" at 0 and the picture at
        // 1, position 2 reads the picture's format.
        cursor.setPosition(2);
        const QTextImageFormat shown = cursor.charFormat().toImageFormat();
        EXPECT_EQ(shown.width(), 770);
        EXPECT_EQ(shown.height(), 578);  // 1200 * 770 / 1600, rounded
        // The page does not scroll sideways.
        EXPECT_EQ(editor_->horizontalScrollBar()->maximum(), 0);
    };
    expectFitted();

    // Stored with its own bytes and no size of its own, and shown fitted once more.
    std::unique_ptr<TCustomRVData> reread = Reloaded();
    ASSERT_EQ(reread->GetItemStyle(1), kindPicture);
    const auto& stored = ItemAs<TRVGraphicItemInfo>(reread->GetItem(1));
    // The fitted 770 by 578 must not leak into the item. Zero stands for no explicit size, which
    // lets the picture be fitted afresh on the next load.
    EXPECT_EQ(stored.ImageWidth, 0);
    EXPECT_EQ(stored.ImageHeight, 0);
    EXPECT_EQ(stored.Picture->Bytes(), bytes);
    editor_->selectAll();
    // expectFitted looks at position 2 again, so the reloaded picture has to land right after the
    // "a" as it did the first time.
    editor_->InsertDocument(*reread);
    QApplication::processEvents();
    expectFitted();
}

// Qt's warnings while `run` runs, one a line.
std::string WarningsDuring(const std::function<void()>& run) {
    // Qt takes a plain function pointer as handler, so the lambda may capture nothing. A static
    // variable needs no capture, and each call points it at its own list.
    static QStringList* seen = nullptr;
    QStringList warnings;
    seen = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) {
                seen->push_back(text);
            }
        });
    run();
    // The former handler is put back before the result is built. An empty result means that no
    // warning was given; other message types are dropped while `run` runs.
    qInstallMessageHandler(previous);
    return warnings.join(u'\n').toStdString();
}

// The caret at the document's end has nothing after it: the command's state looks only
// before it, without asking Qt for a position past the end.
TEST_F(InsertCommands, ItemPropertiesAtTheEndOfTheDocument) {
    QAction& properties = Action(C::ItemProperties);
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("ab")); });
    editor_->moveCursor(QTextCursor::End);
    EXPECT_EQ(WarningsDuring([&] { actions_->UpdateStates(); }), "");
    EXPECT_FALSE(properties.isEnabled());

    // The caret is still at the end, so the picture becomes the last character and the next move
    // to the end puts the caret straight after it.
    RunWithFile(C::InsertPicture,
                WriteFile(QStringLiteral("red.bmp"), PictureBytes("BMP", Qt::red, 7, 4)));
    editor_->moveCursor(QTextCursor::End);
    EXPECT_EQ(WarningsDuring([&] { actions_->UpdateStates(); }), "");
    EXPECT_TRUE(properties.isEnabled());  // the picture just before the caret
}

// One action serves three kinds of item, and the item at the caret decides which dialog opens.
// Each part edits through that dialog and then checks the stored document.
TEST_F(InsertCommands, ItemPropertiesEditPicturesLinesAndLinks) {
    QAction& properties = Action(C::ItemProperties);
    // Builds the handler for one properties dialog: it checks the object name, lets `fill` change
    // the fields and accepts. `fill` is copied into the handler, because the handler runs only
    // after editIn has returned.
    auto editIn = [](const char* dialogName, std::function<void(QDialog&)> fill) {
        return WhenModalOpens<QDialog>([dialogName, fill](QDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), QString::fromLatin1(dialogName));
            fill(dialog);
            dialog.accept();
        });
    };
    auto spin = [](QDialog& dialog, const char* name) {
        return dialog.findChild<QSpinBox*>(QString::fromLatin1(name));
    };

    // Plain text has no item properties.
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("ab")); });
    Select(1, 1);
    actions_->UpdateStates();
    EXPECT_FALSE(properties.isEnabled());

    // A picture: its shown size, stored with it.
    RunWithFile(C::InsertPicture,
                WriteFile(QStringLiteral("red.bmp"), PictureBytes("BMP", Qt::red, 7, 4)));
    // The insertion leaves the caret right after the picture, which is enough for the command to
    // find it.
    actions_->UpdateStates();
    ASSERT_TRUE(properties.isEnabled());
    auto picture = editIn("PicturePropertiesDialog", [&](QDialog& dialog) {
        EXPECT_EQ(spin(dialog, "WidthEdit")->value(), 7);
        EXPECT_EQ(spin(dialog, "HeightEdit")->value(), 4);
        spin(dialog, "WidthEdit")->setValue(14);
        spin(dialog, "HeightEdit")->setValue(8);
    });
    properties.trigger();
    ASSERT_TRUE(*picture);
    std::unique_ptr<TCustomRVData> reread = Reloaded();
    ASSERT_EQ(reread->GetItemStyle(1), kindPicture);
    EXPECT_EQ(ItemAs<TRVGraphicItemInfo>(reread->GetItem(1)).ImageWidth, 14);
    EXPECT_EQ(ItemAs<TRVGraphicItemInfo>(reread->GetItem(1)).ImageHeight, 8);

    // A horizontal line: its colour, from the colour dialog, and its width.
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("ab")); });
    Select(1, 1);
    Action(C::InsertHorizontalLine).trigger();
    // The line splits "ab" and leaves the caret in the paragraph of "b", so one block back is the
    // line's own row.
    editor_->moveCursor(QTextCursor::PreviousBlock);
    auto line = editIn("LinePropertiesDialog", [&](QDialog& dialog) {
        // The colour dialog opens from within the line dialog. Its handler must be in place before
        // the click, which blocks until the chooser is closed.
        auto colour = WhenModalOpens<QColorDialog>([](QColorDialog& chooser) {
            chooser.setCurrentColor(Qt::red);
            chooser.accept();
        });
        dialog.findChild<QPushButton*>(QStringLiteral("ColourButton"))->click();
        EXPECT_TRUE(*colour);
        spin(dialog, "WidthEdit")->setValue(3);
    });
    properties.trigger();
    ASSERT_TRUE(*line);
    reread = Reloaded();
    ASSERT_EQ(reread->GetItemStyle(1), kindBreak);
    EXPECT_EQ(ItemAs<TRVBreakItemInfo>(reread->GetItem(1)).LineWidth, 3);
    // The red chosen above is stored with its red part in the lowest byte, so it reads 0x0000FF
    // and not 0xFF0000.
    EXPECT_EQ(ItemAs<TRVBreakItemInfo>(reread->GetItem(1)).LineColor, 0x0000FF);

    // A hyperlink: its target, with the caret anywhere in the link.
    Show([&](TCustomRVData& data) {
        AddText(data, 0, 0, QStringLiteral("see "));
        AddText(data, kJump1, -1, QStringLiteral("the link"), "http://old.example/");
    });
    // "see " takes positions 0 to 3 and the link starts at 4, so 7 is inside it, after "the".
    // Nothing is selected, yet the dialog must offer the whole link text.
    Select(7, 7);
    auto link = WhenModalOpens<THyperlinkDialog>([](THyperlinkDialog& dialog) {
        EXPECT_EQ(dialog.Text->text(), QStringLiteral("the link"));
        EXPECT_EQ(dialog.Target->text(), QStringLiteral("http://old.example/"));
        dialog.Target->setText(QStringLiteral("http://new.example/a b"));
        dialog.accept();
    });
    properties.trigger();
    ASSERT_TRUE(*link);
    reread = Reloaded();
    // Still two items: the link was changed in place, neither split at the caret nor inserted a
    // second time. Its new target is stored with the space as %20.
    ASSERT_EQ(reread->ItemCount(), 2);
    EXPECT_EQ(TextOf(*reread, 1), QStringLiteral("the link"));
    EXPECT_EQ(TagText(*reread, 1), "http://new.example/a%20b");
}

// The file begins with "BM" as a bitmap would, but the rest is no picture, so the failure comes
// from the content and not from the name.
TEST_F(InsertCommands, AFileThatIsNoPictureIsReportedAndChangesNothing) {
    const QString path = WriteFile(QStringLiteral("fake.bmp"), "BM not really");
    QString message;
    // Registered before the command runs, because the box opens while the trigger inside
    // RunWithFile is still blocked. `message` stays empty if no box appears.
    WhenModalOpens<QMessageBox>([&message](QMessageBox& box) {
        message = box.text();
        box.accept();
    });
    RunWithFile(C::InsertPicture, path);
    EXPECT_EQ(message, MessageText(221, path));
    EXPECT_EQ(Synced().ItemCount(), 1);
}

// The line is a paragraph of its own, which Paragraphs shows as the empty part between the bars in
// "a||b". The half after it must keep both the heading's text style and its paragraph style 1.
TEST_F(InsertCommands, HorizontalLineSplitsTheParagraphAtTheCaret) {
    Show([&](TCustomRVData& data) { AddText(data, kHeading, 1, QStringLiteral("ab")); });
    Select(1, 1);
    Action(C::InsertHorizontalLine).trigger();
    std::unique_ptr<TCustomRVData> reread = Reloaded();
    ASSERT_EQ(reread->ItemCount(), 3);
    EXPECT_EQ(Paragraphs(*reread), QStringLiteral("a||b"));
    EXPECT_EQ(reread->GetItemStyle(1), kindBreak);
    EXPECT_EQ(reread->GetItemStyle(2), kHeading);
    EXPECT_EQ(reread->GetItemPara(2), 1);

    // Text typed on the line's own row is kept as the paragraph after the line.
    editor_->moveCursor(QTextCursor::PreviousBlock);
    QTest::keyClicks(editor_.get(), QStringLiteral("x"));
    EXPECT_EQ(Paragraphs(Synced()), QStringLiteral("a||x|b"));
}

// The caret has no selection, so the dialog starts with an empty text and the command must insert
// what is typed there.
TEST_F(InsertCommands, HyperlinkAtTheCaretIsTextInTheJumpStyleTaggedWithItsTarget) {
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("see ")); });
    editor_->moveCursor(QTextCursor::End);
    auto ran = WhenModalOpens<THyperlinkDialog>([](THyperlinkDialog& dialog) {
        EXPECT_TRUE(dialog.Text->text().isEmpty());
        dialog.Text->setText(QStringLiteral("site"));
        dialog.Target->setText(QStringLiteral("http://example.com/a b"));
        dialog.accept();
    });
    Action(C::InsertHyperlink).trigger();
    ASSERT_TRUE(*ran);
    // Typed straight after the link to show that the link does not spread: "!" must become an item
    // of its own in style 0 with an empty tag.
    QTest::keyClicks(editor_.get(), QStringLiteral("!"));

    std::unique_ptr<TCustomRVData> reread = Reloaded();
    EXPECT_EQ(Paragraphs(*reread), QStringLiteral("see site!"));
    ASSERT_EQ(reread->ItemCount(), 3);
    EXPECT_EQ(reread->GetItemStyle(1), kJump1);
    // A tag ends at a space in RVF, so the space of the target is stored encoded.
    EXPECT_EQ(TagText(*reread, 1), "http://example.com/a%20b");
    EXPECT_EQ(reread->GetItemStyle(2), 0);
    EXPECT_EQ(TagText(*reread, 2), "");
}

TEST_F(InsertCommands, HyperlinkOnASelectionTurnsItIntoTheLink) {
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("see site")); });
    // Positions 4 to 8 cover exactly "site". The dialog takes its text from the selection, so only
    // the target is filled in.
    Select(4, 8);
    auto ran = WhenModalOpens<THyperlinkDialog>([](THyperlinkDialog& dialog) {
        EXPECT_EQ(dialog.Text->text(), QStringLiteral("site"));
        dialog.Target->setText(QStringLiteral("http://x.org/"));
        dialog.accept();
    });
    Action(C::InsertHyperlink).trigger();
    ASSERT_TRUE(*ran);
    TCustomRVData& document = Synced();
    ASSERT_EQ(document.ItemCount(), 2);
    EXPECT_EQ(TextOf(document, 0), QStringLiteral("see "));
    EXPECT_EQ(TagText(document, 0), "");
    EXPECT_EQ(TextOf(document, 1), QStringLiteral("site"));
    EXPECT_EQ(document.GetItemStyle(1), kJump1);
    EXPECT_EQ(TagText(document, 1), "http://x.org/");

    // With the caret inside the link, the command edits that link.
    Select(6, 6);
    ran = WhenModalOpens<THyperlinkDialog>([](THyperlinkDialog& dialog) {
        EXPECT_EQ(dialog.Text->text(), QStringLiteral("site"));
        EXPECT_EQ(dialog.Target->text(), QStringLiteral("http://x.org/"));
        dialog.Target->setText(QStringLiteral("http://y.org/"));
        dialog.accept();
    });
    Action(C::InsertHyperlink).trigger();
    ASSERT_TRUE(*ran);
    TCustomRVData& edited = Synced();
    EXPECT_EQ(Paragraphs(edited), QStringLiteral("see site"));
    // A second link inserted at the caret would split the first one and raise the count above two.
    ASSERT_EQ(edited.ItemCount(), 2);
    EXPECT_EQ(TagText(edited, 1), "http://y.org/");
}

// A stored article with a link, a tagged text that is no link, and plain text.
std::string ArticleWithLink() {
    // Declared before `data`, so it is destroyed after it; the document keeps only a raw pointer
    // to the sheet.
    auto sheet = CreateArticleStyleSheet();
    TCustomRVData data;
    data.OwnSettings().Style = sheet.get();
    data.OwnSettings().RVFOptions = kArticleRVFOptions;
    data.OwnSettings().Options = rvoTagsArePChars;
    data.AddTextW(0, 0, std::string(), u"go ");
    // Paragraph number -1 continues the current paragraph, so the three texts form one line. The
    // target is already percent-encoded and must not be encoded again on its way through the
    // bridge.
    data.AddTextW(kJump1, -1, std::string("http://example.com/%E4%B8%AD"), u"here");
    data.AddTextW(0, -1, std::string("note"), u" now");
    std::string stream;
    EXPECT_TRUE(data.WriteRVF(stream, false, nullptr, nullptr, clWindow));
    return stream;
}

// Takes a stored article to Qt and back with one bridge and compares the streams byte for byte, so
// a lost tag, a changed style or a joined run would show up.
TEST_F(InsertCommands, LinksOfTheBridgeAreQtAnchorsAndComeBackUnchanged) {
    const std::string stored = ArticleWithLink();
    auto sheet = CreateArticleStyleSheet();
    TCustomRVData loaded;
    loaded.OwnSettings().Style = sheet.get();
    loaded.OwnSettings().RVFOptions = kArticleRVFOptions;
    loaded.OwnSettings().Options = rvoTagsArePChars;
    ASSERT_TRUE(loaded.ReadRVF(stored, nullptr, nullptr, nullptr));
    TDocumentBridge bridge;
    QTextDocument shown;
    bridge.DocumentToQt(loaded, shown);

    QStringList anchors;
    // Walks the fragments of the first block only, which holds the whole article. An anchor is
    // written as text>target, so " now" without a target shows that a tag alone does not make a
    // link.
    for (QTextBlock::iterator it = shown.begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        anchors << (format.isAnchor() ? it.fragment().text() + u'>' + format.anchorHref()
                                      : it.fragment().text());
    }
    EXPECT_EQ(anchors, QStringList({QStringLiteral("go "),
                                    QStringLiteral("here>http://example.com/%E4%B8%AD"),
                                    QStringLiteral(" now")}));

    TCustomRVData back;
    // Copies the style sheet pointer and the options, so that a difference between the streams can
    // come only from the content and not from other settings.
    back.OwnSettings() = loaded.OwnSettings();
    bridge.QtToDocument(shown, back);
    std::string written;
    ASSERT_TRUE(back.WriteRVF(written, false, nullptr, nullptr, clWindow));
    // The "note" tag is not visible as an anchor in Qt, so this comparison is what proves that it
    // survives.
    EXPECT_EQ(written, stored);
}

// A jump needs both the Ctrl key and a link under the mouse. Each condition is first tried without
// the other, and only then both together.
TEST_F(InsertCommands, CtrlClickOnALinkJumpsToItsTarget) {
    Show([&](TCustomRVData& data) {
        AddText(data, 0, 0, QStringLiteral("go "));
        AddText(data, kJump1, -1, QStringLiteral("here and there"), "http://example.com/x");
    });
    QStringList jumps;
    editor_->OnJump = [&jumps](const QString& target) { jumps << target; };
    editor_->show();
    // The click points are computed from the layout, so the window has to be on screen before
    // cursorRect is asked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_.get()));
    QTextCursor inLink(editor_->document());
    // "go " takes positions 0 to 2 and the link starts at 3, so 8 is well inside it, just before
    // "and". Position 1 below lies in the plain text.
    inLink.setPosition(8);
    // cursorRect gives viewport coordinates, which is why the clicks go to the viewport and not to
    // the editor.
    const QPoint point = editor_->cursorRect(inLink).center();
    QTextCursor inPlain(editor_->document());
    inPlain.setPosition(1);
    const QPoint plainPoint = editor_->cursorRect(inPlain).center();

    QTest::mouseClick(editor_->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseClick(editor_->viewport(), Qt::LeftButton, Qt::ControlModifier, plainPoint);
    EXPECT_TRUE(jumps.isEmpty());
    QTest::mouseClick(editor_->viewport(), Qt::LeftButton, Qt::ControlModifier, point);
    // One entry exactly: the click must call OnJump once, with the tag as the target.
    EXPECT_EQ(jumps, QStringList({QStringLiteral("http://example.com/x")}));
}

TEST_F(InsertCommands, InsertFileReadsRVFThenRTFThenText) {
    auto sheet = CreateArticleStyleSheet();
    TCustomRVData piece;
    piece.OwnSettings().Style = sheet.get();
    piece.OwnSettings().RVFOptions = kArticleRVFOptions;
    piece.OwnSettings().Options = rvoTagsArePChars;
    piece.AddTextW(kHeading, 0, std::string(), u"rvf");
    std::string rvf;
    ASSERT_TRUE(piece.WriteRVF(rvf, false, nullptr, nullptr, clNone));
    // Emptied so that the RTF holds only the second text, which tells the two results apart.
    piece.Clear();
    piece.AddTextW(kHeading, 0, std::string(), u"rtf");
    const std::string rtf = WriteRTF(piece);

    struct TCase {
        const char* File;
        std::string Bytes;
        const char* Result;
        int Items;
        int Style;  // of the inserted text, the middle item
    };
    // The last case cannot be read as UTF-8: D6 opens a two-byte sequence that D0 cannot continue,
    // so the reader has to turn to the code page.
    const TCase cases[] = {
        {"a.rvf", rvf, "<rvf>", 3, kHeading},
        {"a.rtf", rtf, "<rtf>", 3, kHeading},
        // Text takes the caret's style and joins its item.
        {"utf8.txt", "中文 text", "<中文 text>", 1, 0},
        {"ansi.txt", "\xD6\xD0\xCE\xC4", "<中文>", 1, 0},  // 中文 in code page 936
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        // The brackets mark the caret, so the result shows that the content landed between them
        // and that nothing around it was lost.
        Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("<>")); });
        Select(1, 1);
        RunWithFile(C::InsertFile, WriteFile(QString::fromLatin1(c.File), c.Bytes));
        TCustomRVData& document = Synced();
        EXPECT_EQ(Paragraphs(document), QString::fromUtf8(c.Result));
        ASSERT_EQ(document.ItemCount(), c.Items);
        // With three items 3 / 2 gives 1, the inserted one; with a single item 1 / 2 gives 0, the
        // text it was joined to.
        EXPECT_EQ(document.GetItemStyle(c.Items / 2), c.Style);
    }
}

// Pictures and tables carry no text style of their own, so the caret after them must take the
// style of the text before. Both the caret's format and the stored item are checked.
TEST_F(InsertCommands, TextTypedAfterAPictureOrATableTakesTheStyleBeforeIt) {
    const TFontInfo& heading = editor_->Style().TextStyles[kHeading];
    // Counted before anything is typed, so that the last check notices a text style added on the
    // way.
    const int styles = editor_->Style().TextStyles.Count();
    // Called from two places, so the caller's line goes into the trace. value(0) gives an empty
    // name when the format has no font family, which fails the comparison without reading past the
    // list.
    auto expectCaretInStyle = [&](const TFontInfo& style, int line) {
        SCOPED_TRACE(line);
        const QTextCharFormat caret = editor_->currentCharFormat();
        EXPECT_EQ(caret.fontPointSize(), style.Size);
        EXPECT_EQ(caret.fontFamilies().toStringList().value(0),
                  QString::fromStdString(style.FontName));
    };

    // A picture inserted at the end of a heading, then more of the heading typed after it.
    Show([&](TCustomRVData& data) { AddText(data, kHeading, 1, QStringLiteral("ab")); });
    Select(2, 2);
    RunWithFile(C::InsertPicture,
                WriteFile(QStringLiteral("red.bmp"), PictureBytes("BMP", Qt::red)));
    expectCaretInStyle(heading, __LINE__);
    QTest::keyClicks(editor_.get(), QStringLiteral("cd"));
    TCustomRVData& afterPicture = Synced();
    ASSERT_EQ(afterPicture.ItemCount(), 3);
    EXPECT_EQ(afterPicture.GetItemStyle(1), kindPicture);
    EXPECT_EQ(TextOf(afterPicture, 2), QStringLiteral("cd"));
    EXPECT_EQ(afterPicture.GetItemStyle(2), kHeading);

    // The paragraph after a table the article ends with.
    Show([&](TCustomRVData& data) {
        AddText(data, kHeading, 1, QStringLiteral("title"));
        auto table = std::make_unique<TRVTableItemInfo>(&data, 1, 1);
        table->Cells(0, 0)->AddTextW(kHeading, 1, std::string(), u"cell");
        // The table is the last item, with no text after it in the document. The text typed below
        // must therefore become a new third item, after the title and the table.
        data.AddItem("", std::move(table));
    });
    editor_->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    expectCaretInStyle(heading, __LINE__);
    QTest::keyClicks(editor_.get(), QStringLiteral("after"));
    TCustomRVData& afterTable = Synced();
    ASSERT_EQ(afterTable.ItemCount(), 3);
    EXPECT_EQ(TextOf(afterTable, 2), QStringLiteral("after"));
    EXPECT_EQ(afterTable.GetItemStyle(2), kHeading);
    // No style of no font and no size was made for the typed text.
    EXPECT_EQ(editor_->Style().TextStyles.Count(), styles);
}

// Picks a character in the dialog and inserts it with the dialog's own button, between "a" and
// "b".
TEST_F(InsertCommands, SymbolIsInsertedAtTheCaret) {
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("ab")); });
    Select(1, 1);
    QString code;
    auto ran = WhenModalOpens<TSymbolDialog>([&code](TSymbolDialog& dialog) {
        dialog.SelectCharacter(U'\u00A9');
        // Copied out while the dialog is open and compared after the command has returned. The
        // code is padded to four hex digits, so A9 reads U+00A9.
        code = dialog.Code->text();
        dialog.findChild<QPushButton*>(QStringLiteral("InsertButton"))->click();
    });
    Action(C::InsertSymbol).trigger();
    ASSERT_TRUE(*ran);
    EXPECT_EQ(code, QStringLiteral("U+00A9"));
    EXPECT_EQ(Paragraphs(Synced()), QStringLiteral("a\u00A9b"));
}

}  // namespace
}  // namespace kestrio::editor
