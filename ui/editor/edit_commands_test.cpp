// The Edit menu's commands on a real article editor: undo and redo availability, the
// clipboard commands' states and Paste Special, find and replace through the dialog, the
// character case choices, and page breaks reaching the stored document.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "document/default_style_sheet.h"
#include "ui/editor/character_case_dialog.h"
#include "ui/editor/editor_test_support.h"
#include "ui/editor/find_dialog.h"
#include "ui/editor/message_text.h"
#include "ui/editor/paste_format_dialog.h"
#include "tests/gui/gui_test_support.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using kestrio::testing::WhenModalOpens;
using testing::Paragraphs;
using C = TEditorCommand;

// Text style numbers as given to AddText and read back with GetItemStyle; 0 is the plain style the
// tests compare them with.
constexpr int kHeading = 1;
constexpr int kBoldNormal = 6;

class EditCommands : public testing::TEditorFixture {
  protected:
    // Answers the next message box and returns what it said.
    std::shared_ptr<QString> AnswerMessage() {
        // The text arrives after this method has returned, so the lambda and the caller share it.
        // Call this before the step that opens the box: the box blocks that step until it is
        // answered.
        auto text = std::make_shared<QString>();
        WhenModalOpens<QMessageBox>([text](QMessageBox& box) {
            *text = box.text();
            // Closing the box lets the command that opened it continue; otherwise the test would
            // hang.
            box.accept();
        });
        return text;
    }
};

// Typing, undoing and redoing must refresh the actions without the test calling UpdateStates.
TEST_F(EditCommands, UndoAndRedoFollowTheDocumentsHistory) {
    EXPECT_FALSE(Action(C::Undo).isEnabled());
    EXPECT_FALSE(Action(C::Redo).isEnabled());
    QTest::keyClicks(editor_.get(), QStringLiteral("abc"));
    EXPECT_TRUE(Action(C::Undo).isEnabled());
    EXPECT_FALSE(Action(C::Redo).isEnabled());

    // Qt joins the three typed letters into one undo step, so a single Undo empties the text and
    // leaves nothing more to undo.
    Action(C::Undo).trigger();
    EXPECT_EQ(editor_->toPlainText(), QString());
    EXPECT_FALSE(Action(C::Undo).isEnabled());
    EXPECT_TRUE(Action(C::Redo).isEnabled());

    Action(C::Redo).trigger();
    EXPECT_EQ(Paragraphs(Synced()), QStringLiteral("abc"));
    EXPECT_TRUE(Action(C::Undo).isEnabled());
    EXPECT_FALSE(Action(C::Redo).isEnabled());
}

TEST_F(EditCommands, CutAndCopyNeedASelectionAndCutAWritableEditor) {
    QTest::keyClicks(editor_.get(), QStringLiteral("some text"));
    EXPECT_FALSE(Action(C::Cut).isEnabled());
    EXPECT_FALSE(Action(C::Copy).isEnabled());
    EXPECT_FALSE(Action(C::CharacterCase).isEnabled());

    Action(C::SelectAll).trigger();
    EXPECT_EQ(editor_->textCursor().selectedText(), QStringLiteral("some text"));
    EXPECT_TRUE(Action(C::Cut).isEnabled());
    EXPECT_TRUE(Action(C::Copy).isEnabled());

    // No signal that ConnectEditor listens to reports a change of the read-only flag, so the
    // states have to be refreshed by hand here and after it is cleared.
    editor_->setReadOnly(true);
    actions_->UpdateStates();
    EXPECT_FALSE(Action(C::Cut).isEnabled());
    EXPECT_TRUE(Action(C::Copy).isEnabled());
    EXPECT_FALSE(Action(C::Paste).isEnabled());
    // The typed text is still in the undo history; it is the read-only flag that disables Undo.
    EXPECT_FALSE(Action(C::Undo).isEnabled());

    editor_->setReadOnly(false);
    actions_->UpdateStates();
    Action(C::Cut).trigger();
    EXPECT_EQ(editor_->toPlainText(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("some text"));
    // Cut has just filled the clipboard, so there is now something to paste.
    EXPECT_TRUE(Action(C::Paste).isEnabled());
}

// Copies a heading, then pastes it into another document as unformatted text, to show that the
// words come across and their style does not.
TEST_F(EditCommands, PasteSpecialListsTheClipboardsFormatsAndPastesTheChosenOne) {
    Show([&](TCustomRVData& data) { AddText(data, kHeading, 0, QStringLiteral("Heading")); });
    editor_->selectAll();
    editor_->copy();
    // Show replaces the document, while the heading stays on the clipboard.
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("x")); });
    editor_->moveCursor(QTextCursor::End);
    QStringList listed;
    // The handler is set up before the command runs because exec() blocks inside trigger(). The
    // returned flag tells whether the dialog really opened.
    auto ran = WhenModalOpens<TPasteFormatDialog>([&listed](TPasteFormatDialog& dialog) {
        for (int i = 0; i < dialog.Formats->count(); ++i) {
            listed << dialog.Formats->item(i)->text();
        }
        // Row 2 is the third entry, the unformatted text, whose caption is the last one in the
        // expected list.
        dialog.Formats->setCurrentRow(2);
        dialog.accept();
    });
    Action(C::PasteSpecial).trigger();
    ASSERT_TRUE(*ran);
    EXPECT_EQ(listed, QStringList({MessageText(322), MessageText(323), MessageText(324)}));
    TCustomRVData& document = Synced();
    // Unformatted text takes the caret's style, not the copied heading's.
    EXPECT_EQ(Paragraphs(document), QStringLiteral("xHeading"));
    // The pasted text has the same style as the "x" before it, so both are stored as one item. A
    // second item would mean that the heading's style came along.
    ASSERT_EQ(document.ItemCount(), 1);
    EXPECT_EQ(document.GetItemStyle(0), 0);
}

// "cat" five times: twice whole and lower case, once capitalised, once inside a word.
const QString kCats = QStringLiteral("cat Cat cat concat. cat");

// The occurrences in kCats start at 0, 4, 8, 15 and 20. Matching case drops the "Cat" at 4, whole
// word drops the one inside "concat" at 15, and both together leave 0, 8 and 20, hence the counts
// 5, 4, 4 and 3.
TEST_F(EditCommands, ReplaceAllCountsByCaseAndWholeWord) {
    struct TCase {
        bool MatchCase;
        bool WholeWord;
        int Replaced;
        const char* Result;
    };
    const TCase cases[] = {
        {false, false, 5, "dog dog dog condog. dog"},
        {true, false, 4, "dog Cat dog condog. dog"},
        {false, true, 4, "dog dog dog concat. dog"},
        {true, true, 3, "dog Cat dog concat. dog"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Result);
        // The previous row has already replaced the words, so each row starts from a fresh
        // document.
        Show([&](TCustomRVData& data) { AddText(data, 0, 0, kCats); });
        TSearchOptions options;
        options.Text = QStringLiteral("cat");
        options.MatchCase = c.MatchCase;
        options.WholeWord = c.WholeWord;
        // Calls the replacing function directly, without the dialog, so that a failure here points
        // at the matching itself.
        EXPECT_EQ(ReplaceAllOccurrences(*editor_, options, QStringLiteral("dog")), c.Replaced);
        EXPECT_EQ(Paragraphs(Synced()), QString::fromLatin1(c.Result));
    }
}

TEST_F(EditCommands, ReplaceDialogReportsTheCountAndIsOneUndoStep) {
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, kCats); });
    std::shared_ptr<QString> message;
    auto ran = WhenModalOpens<TFindDialog>([&](TFindDialog& dialog) {
        EXPECT_TRUE(dialog.ReplaceAllButton->isVisible());
        dialog.FindText->setText(QStringLiteral("cat"));
        dialog.ReplaceText->setText(QStringLiteral("dog"));
        dialog.MatchCase->setChecked(true);
        dialog.WholeWord->setChecked(true);
        // The box opens on top of the dialog during the click, so its answer must be prepared
        // first, from inside the dialog's own handler.
        message = AnswerMessage();
        dialog.ReplaceAllButton->click();
        // Ends the dialog's exec(), without which trigger() below would not return.
        dialog.CloseButton->click();
    });
    Action(C::Replace).trigger();
    ASSERT_TRUE(*ran);
    EXPECT_EQ(*message, MessageText(225, QStringLiteral("3")));
    EXPECT_EQ(Paragraphs(Synced()), QStringLiteral("dog Cat dog concat. dog"));
    // One Undo has to bring back the three replaced words together.
    Action(C::Undo).trigger();
    EXPECT_EQ(Paragraphs(Synced()), kCats);
}

TEST_F(EditCommands, FindSelectsOccurrencesAndSaysWhenThereAreNoMore) {
    Show([&](TCustomRVData& data) { AddText(data, 0, 0, kCats); });
    // Puts the caret before the first "cat", so the downward search must stop at 0.
    editor_->moveCursor(QTextCursor::Start);
    std::shared_ptr<QString> message;
    auto ran = WhenModalOpens<TFindDialog>([&](TFindDialog& dialog) {
        EXPECT_FALSE(dialog.ReplaceText->isVisible());
        dialog.FindText->setText(QStringLiteral("cat"));
        dialog.MatchCase->setChecked(true);
        dialog.WholeWord->setChecked(true);
        dialog.FindNextButton->click();
        dialog.CloseButton->click();
    });
    Action(C::Find).trigger();
    ASSERT_TRUE(*ran);
    // The selection runs from 0 to 3, the three letters of the first match.
    EXPECT_EQ(editor_->textCursor().selectionStart(), 0);
    EXPECT_EQ(editor_->textCursor().selectionEnd(), 3);

    // Find Next repeats the dialog's search from the selection.
    Action(C::FindNext).trigger();
    // From 3 the search passes "Cat" at 4, which differs in case, and stops at 8. The next step
    // passes the "cat" at 15 inside "concat" and stops at 20.
    EXPECT_EQ(editor_->textCursor().selectionStart(), 8);
    Action(C::FindNext).trigger();
    EXPECT_EQ(editor_->textCursor().selectionStart(), 20);
    message = AnswerMessage();
    Action(C::FindNext).trigger();
    EXPECT_EQ(*message, MessageText(224, QStringLiteral("cat")));
    // A failed search does not wrap round to the start, and it leaves the last match selected.
    EXPECT_EQ(editor_->textCursor().selectionStart(), 20);

    // Searching up goes back from the selection.
    ran = WhenModalOpens<TFindDialog>([&](TFindDialog& dialog) {
        // The selected "cat" at 20 is offered as the text. Case and whole word are not ticked
        // again: they come from the remembered options, and without whole word the upward search
        // would stop at 15 and not at 8.
        EXPECT_EQ(dialog.FindText->text(), QStringLiteral("cat"));
        dialog.Up->setChecked(true);
        dialog.FindNextButton->click();
        dialog.CloseButton->click();
    });
    Action(C::Find).trigger();
    ASSERT_TRUE(*ran);
    EXPECT_EQ(editor_->textCursor().selectionStart(), 8);
}

// The text has two paragraphs, shown with a bar between them, and the first changes style in its
// middle. Sentence case must therefore start afresh at "Day", and no choice may treat the style
// change before "wORLD" as a word boundary of its own.
TEST_F(EditCommands, CharacterCaseChoicesConvertTheSelectionKeepingItsStyles) {
    struct TCase {
        TCharacterCase Choice;
        const char* Result;
    };
    const TCase cases[] = {
        {TCharacterCase::Sentence, "Hello world. New|Day x. Y"},
        {TCharacterCase::Lower, "hello world. new|day x. y"},
        {TCharacterCase::Upper, "HELLO WORLD. NEW|DAY X. Y"},
        {TCharacterCase::Title, "Hello World. New|Day X. Y"},
        {TCharacterCase::Toggle, "HELLO World. New|DAY X. Y"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Result);
        Show([&](TCustomRVData& data) {
            AddText(data, 0, 0, QStringLiteral("hello "));
            // The paragraph number -1 continues the current paragraph, so "hello " and "wORLD.
            // nEW" form one line in two styles.
            AddText(data, kBoldNormal, -1, QStringLiteral("wORLD. nEW"));
            AddText(data, 0, 0, QStringLiteral("day x. y"));
        });
        editor_->selectAll();
        auto ran = WhenModalOpens<TCharacterCaseDialog>([&](TCharacterCaseDialog& dialog) {
            // The button is found by the enum's value, so the dialog must keep its choices in the
            // order of TCharacterCase.
            dialog.Choices[static_cast<int>(c.Choice)]->setChecked(true);
            dialog.accept();
        });
        Action(C::CharacterCase).trigger();
        ASSERT_TRUE(*ran);
        TCustomRVData& document = Synced();
        EXPECT_EQ(Paragraphs(document), QString::fromLatin1(c.Result));
        // Three items went in and three must come out: the conversion may neither merge the bold
        // run with its neighbours nor split it.
        ASSERT_EQ(document.ItemCount(), 3);
        EXPECT_EQ(document.GetItemStyle(0), 0);
        EXPECT_EQ(document.GetItemStyle(1), kBoldNormal);
        // The whole text is still selected. The lengths can be compared because both strings use
        // one character for the paragraph end.
        EXPECT_EQ(editor_->textCursor().selectedText().size(), editor_->toPlainText().size());
    }
}

TEST_F(EditCommands, PageBreaksReachTheStoredParagraph) {
    Show([&](TCustomRVData& data) {
        AddText(data, 0, 0, QStringLiteral("first"));
        AddText(data, 0, 0, QStringLiteral("second"));
    });
    // Saves the editor's document, reads it into a new one and returns one digit per item, 1 where
    // a page break precedes it. This checks what is stored and not merely what the editor shows.
    auto storedBreaks = [this] {
        const std::string stream = editor_->SaveRVF();
        auto sheet = CreateArticleStyleSheet();
        TCustomRVData reread;
        // The document keeps a plain pointer to the sheet. The sheet is declared first, so it is
        // destroyed last.
        reread.OwnSettings().Style = sheet.get();
        reread.OwnSettings().Options = rvoTagsArePChars;
        EXPECT_TRUE(reread.ReadRVF(stream, nullptr, nullptr, nullptr));
        QString flags;
        for (int i = 0; i < reread.ItemCount(); ++i) {
            flags += reread.GetPageBreakBefore(i) ? u'1' : u'0';
        }
        return flags;
    };
    // "first" takes 0 to 4 and its paragraph end 5, so position 8 lies inside "second". A caret
    // without a selection is enough, as the break belongs to the paragraph.
    Select(8, 8);
    EXPECT_TRUE(Action(C::InsertPageBreak).isEnabled());
    EXPECT_FALSE(Action(C::RemovePageBreak).isEnabled());
    Action(C::InsertPageBreak).trigger();
    EXPECT_FALSE(Action(C::InsertPageBreak).isEnabled());
    EXPECT_TRUE(Action(C::RemovePageBreak).isEnabled());
    // Just the second paragraph carries the break, though the caret stood in the middle of it.
    EXPECT_EQ(storedBreaks(), QStringLiteral("01"));

    Action(C::RemovePageBreak).trigger();
    EXPECT_EQ(storedBreaks(), QStringLiteral("00"));
}

}  // namespace
}  // namespace kestrio::editor
