// The Font menu's commands on a real article editor: the style toggles and their check marks,
// the font command without its dialog (ApplyFont), the size steps, the advanced dialog, and
// what reaches the article's text styles when the document is synchronised.
#include <QCheckBox>
#include <QFontDatabase>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include "document/rv_style.h"
#include "ui/editor/editor_test_support.h"
#include "ui/editor/font_dialog.h"
#include "tests/gui/gui_test_support.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using kestrio::testing::WhenModalOpens;
using C = TEditorCommand;

// Drives the font commands through their actions and ApplyFont, then reads the result back in two
// ways: from the Qt formats in the QTextDocument, and from the items and text styles that Synced()
// returns. Positions are found by searching for text, and FormatAt looks at the character before a
// position, so the tests search for "lain" or "ted" to land inside a word. Dialog tests register a
// callback before triggering the command, because the trigger blocks while the dialog is open.
constexpr int kNormal = 0;
constexpr int kKeywordsItalic = 3;

// The two words differ in style, so a test can change one and use the other to show that nothing
// else moved. Helpers take QTextDocument positions, which stay valid only until text is inserted
// or shown again; look them up anew with At.
class FontCommands : public testing::TEditorFixture {
  protected:
    // Two paragraphs: "plain " in Normal text, "slanted" in the italic Keywords style.
    void ShowWords() {
        Show([this](TCustomRVData& data) {
            AddText(data, kNormal, 0, QStringLiteral("plain "));
            AddText(data, kKeywordsItalic, 0, QStringLiteral("slanted"));
        });
    }
    // Where `text` starts in the QTextDocument.
    int At(const QString& text) {
        // The search starts at the beginning of the document and takes the first match, so the
        // text must not occur earlier. A missing text is reported here, but the test goes on with
        // position 0 or thereabouts of a null cursor.
        const QTextCursor found = editor_->document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        return found.selectionStart();
    }
    void SelectText(const QString& text) { Select(At(text), At(text) + int(text.size())); }
    void SelectAllWords() {
        // 7 is the length of "slanted", so the selection ends after its last letter and also takes
        // in the paragraph break between the words.
        Select(At(QStringLiteral("plain")), At(QStringLiteral("slanted")) + 7);
    }
    void PutCaret(int position) { Select(position, position); }
    // The format of the character before `position`.
    QTextCharFormat FormatAt(int position) {
        QTextCursor cursor(editor_->document());
        cursor.setPosition(position);
        // A position at the start of a word would read the wrong character or, at a block start,
        // the one after it. At("lain") is just behind the "p" of "plain", so the format returned
        // is that of "p"; At("ted") gives that of the "n" in "slanted".
        return cursor.charFormat();
    }
    // An installed family other than the one the text has.
    static QString OtherFamily() {
        // Gives an empty string when no family besides Arial is installed, so callers must check
        // the result before using it.
        for (const QString& family : QFontDatabase::families()) {
            if (family.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) != 0) {
                return family;
            }
        }
        return {};
    }
};

TEST_F(FontCommands, BoldTogglesTheSelectionAndItsCheckFollowsTheCaret) {
    ShowWords();
    SelectText(QStringLiteral("plain"));
    Action(C::Bold).trigger();
    EXPECT_GE(FormatAt(At(QStringLiteral("lain"))).fontWeight(), QFont::Bold);
    EXPECT_LT(FormatAt(At(QStringLiteral("lanted"))).fontWeight(), QFont::Bold);

    // Moving the caret without triggering anything shows that the check mark is recomputed from
    // the format there and does not merely keep the state the click left.
    PutCaret(At(QStringLiteral("lain")));
    EXPECT_TRUE(Action(C::Bold).isChecked());
    PutCaret(At(QStringLiteral("ted")));
    EXPECT_FALSE(Action(C::Bold).isChecked());

    // The article's text style follows: "plain" is in a bold style, "slanted" keeps style 3.
    TCustomRVData& data = Synced();
    // Only "plain" was made bold, so the space after it becomes a separate run. That is why the
    // count is a lower bound and "slanted" is looked up as the last item.
    ASSERT_GE(data.ItemCount(), 2);
    EXPECT_EQ(testing::TextOf(data, 0), QStringLiteral("plain"));
    EXPECT_NE(editor_->Style().TextStyles[data.GetItem(0).StyleNo].Style & fsBold, 0u);
    EXPECT_EQ(data.GetItem(data.ItemCount() - 1).StyleNo, kKeywordsItalic);

    // The caret was moved above, so the word is selected again. Its format is now bold, and the
    // toggle therefore sets normal weight.
    SelectText(QStringLiteral("plain"));
    Action(C::Bold).trigger();
    EXPECT_LT(FormatAt(At(QStringLiteral("lain"))).fontWeight(), QFont::Bold);
}

TEST_F(FontCommands, StyleTogglesFollowTheCaretFormat) {
    struct TCase {
        TEditorCommand Command;
        std::function<bool(const QTextCharFormat&)> IsOn;
    };
    // Bold is left to its own test; here each command is paired with the format property it must
    // flip.
    const TCase cases[] = {
        {C::Italic, [](const QTextCharFormat& f) { return f.fontItalic(); }},
        {C::Underline, [](const QTextCharFormat& f) { return f.fontUnderline(); }},
        {C::Strikeout, [](const QTextCharFormat& f) { return f.fontStrikeOut(); }},
        {C::Overline, [](const QTextCharFormat& f) { return f.fontOverline(); }},
        {C::AllCapitals,
         [](const QTextCharFormat& f) { return f.fontCapitalization() == QFont::AllUppercase; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(CommandObjectName(c.Command).toStdString());
        ShowWords();
        SelectText(QStringLiteral("plain"));
        // The state is read first and not assumed to be off, so the later expectations are simply
        // its opposite.
        const bool before = c.IsOn(FormatAt(At(QStringLiteral("lain"))));
        Action(c.Command).trigger();
        EXPECT_NE(c.IsOn(FormatAt(At(QStringLiteral("lain")))), before);
        PutCaret(At(QStringLiteral("lain")));
        EXPECT_EQ(Action(c.Command).isChecked(), !before);
        PutCaret(At(QStringLiteral("ted")));
        // The expected value comes from the format itself because it differs by case: "slanted" is
        // italic already, so Italic stays checked there although only "plain" was toggled.
        EXPECT_EQ(Action(c.Command).isChecked(), c.IsOn(FormatAt(At(QStringLiteral("ted")))));
    }
}

TEST_F(FontCommands, ApplyFontChangesOnlyTheGivenMembers) {
    const QString family = OtherFamily();
    ASSERT_FALSE(family.isEmpty()) << "no font installed";
    ShowWords();
    SelectText(QStringLiteral("slanted"));  // italic, 10 points
    // A member given as nullopt is not put in the merged format, so the size and the italic of the
    // selected text survive.
    ASSERT_TRUE(actions_->ApplyFont({family, std::nullopt}));
    const QTextCharFormat changed = FormatAt(At(QStringLiteral("ted")));
    EXPECT_EQ(changed.fontFamilies().toStringList().value(0), family);
    EXPECT_TRUE(changed.fontItalic());
    EXPECT_EQ(changed.fontPointSize(), 10);
    // The text before the selection keeps its font.
    EXPECT_NE(FormatAt(At(QStringLiteral("lain"))).fontFamilies().toStringList().value(0), family);

    // The selection is still in place, so this second call works on the same word, and the family
    // set by the first call has to survive it.
    ASSERT_TRUE(actions_->ApplyFont({std::nullopt, 20}));
    EXPECT_EQ(FormatAt(At(QStringLiteral("ted"))).fontPointSize(), 20);
    EXPECT_EQ(FormatAt(At(QStringLiteral("ted"))).fontFamilies().toStringList().value(0), family);
    EXPECT_TRUE(FormatAt(At(QStringLiteral("ted"))).fontItalic());
}

TEST_F(FontCommands, ApplyFontRefusesUnknownNamesAndSizesOutOfRange) {
    ShowWords();
    SelectAllWords();
    const QString before = editor_->document()->toHtml();
    EXPECT_FALSE(actions_->ApplyFont({QStringLiteral("No Such Font Family 42"), std::nullopt}));
    // The size alone would be valid, but the name fails first and ApplyFont returns before
    // merging. A refused call must leave no half of the change behind.
    EXPECT_FALSE(actions_->ApplyFont({QStringLiteral("No Such Font Family 42"), 12}));
    EXPECT_FALSE(actions_->ApplyFont({std::nullopt, 0}));
    // One above the largest size accepted; 1638 itself passes below. That call comes after the
    // comparison because it does change the document.
    EXPECT_FALSE(actions_->ApplyFont({std::nullopt, 1639}));
    EXPECT_EQ(editor_->document()->toHtml(), before);
    EXPECT_TRUE(actions_->ApplyFont({std::nullopt, 1638}));

    // With no default editor ApplyFont has nothing to change and reports false, even for a valid
    // size.
    actions_->SetDefaultEditor(nullptr);
    EXPECT_FALSE(actions_->ApplyFont({std::nullopt, 12}));
}

TEST_F(FontCommands, ApplyFontWithoutSelectionSetsTheTextTypedNext) {
    ShowWords();
    // The caret goes after the last letter, where typed text would normally take the format of
    // "slanted".
    PutCaret(At(QStringLiteral("slanted")) + 7);
    ASSERT_TRUE(actions_->ApplyFont({std::nullopt, 24}));
    EXPECT_EQ(FormatAt(At(QStringLiteral("ted"))).fontPointSize(),
              10);  // nothing already there changed
    QTest::keyClicks(editor_.get(), QStringLiteral("xy"));
    // The 2 moves past "xy", so the format read is that of the typed "y". It has the new size and
    // is still italic, because the size was merged into the caret's format and did not replace it.
    EXPECT_EQ(FormatAt(At(QStringLiteral("xy")) + 2).fontPointSize(), 24);
    EXPECT_TRUE(FormatAt(At(QStringLiteral("xy")) + 2).fontItalic());

    TCustomRVData& data = Synced();
    // The typed letters differ in size from "slanted", so they come back as an item of their own
    // with its own text style.
    const int last = data.ItemCount() - 1;
    EXPECT_EQ(testing::TextOf(data, last), QStringLiteral("xy"));
    EXPECT_EQ(editor_->Style().TextStyles[data.GetItem(last).StyleNo].Size, 24);
}

TEST_F(FontCommands, SizeCommandsStepThroughTheStandardSizes) {
    struct TCase {
        int Start;
        TEditorCommand Command;
        int Expected;
    };
    // The cases cover the edges of the step table. 13 is not in it and goes to its neighbours, 14
    // or 12. Above 72 growing adds 10, so 72 gives 82, while 1635 would give 1645 and is held at
    // 1638. Below 8 shrinking takes off 1 and stops at 1; 100 drops straight to 72.
    const TCase cases[] = {
        {10, C::GrowFont, 11},          {12, C::GrowFont, 14},
        {13, C::GrowFont, 14},          {28, C::GrowFont, 36},
        {72, C::GrowFont, 82},          {1635, C::GrowFont, 1638},
        {10, C::ShrinkFont, 9},         {14, C::ShrinkFont, 12},
        {13, C::ShrinkFont, 12},        {8, C::ShrinkFont, 7},
        {100, C::ShrinkFont, 72},       {1, C::ShrinkFont, 1},
        {10, C::GrowFontOnePoint, 11},  {1638, C::GrowFontOnePoint, 1638},
        {10, C::ShrinkFontOnePoint, 9}, {1, C::ShrinkFontOnePoint, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(CommandObjectName(c.Command).toStdString() + " from " +
                     std::to_string(c.Start));
        ShowWords();
        SelectAllWords();
        // Gives both words the starting size, so one expected value holds for each of them.
        ASSERT_TRUE(actions_->ApplyFont({std::nullopt, c.Start}));
        Action(c.Command).trigger();
        EXPECT_EQ(FormatAt(At(QStringLiteral("lain"))).fontPointSize(), c.Expected);
        EXPECT_EQ(FormatAt(At(QStringLiteral("ted"))).fontPointSize(), c.Expected);
    }
}

TEST_F(FontCommands, SizeStepsKeepTheDifferencesOfAMixedSelection) {
    ShowWords();
    SelectText(QStringLiteral("plain"));
    ASSERT_TRUE(actions_->ApplyFont({std::nullopt, 14}));
    SelectAllWords();  // 14 and 10 points
    // Each run steps from its own size: 14 goes to 16 and 10 to 11. Merging one size computed at
    // the caret would make both words equal.
    Action(C::GrowFont).trigger();
    EXPECT_EQ(FormatAt(At(QStringLiteral("lain"))).fontPointSize(), 16);
    EXPECT_EQ(FormatAt(At(QStringLiteral("ted"))).fontPointSize(), 11);
}

TEST_F(FontCommands, SizeStepsOnSelectedCellsLeaveTheOtherCellsAlone) {
    QTextCursor cursor = editor_->textCursor();
    QTextTable* table = cursor.insertTable(2, 2);
    const char* const texts[2][2] = {{"a1", "b1"}, {"a2", "b2"}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            table->cellAt(r, c).firstCursorPosition().insertText(QString::fromLatin1(texts[r][c]));
        }
    }
    // Sets a known size in every cell, so that 10 later means untouched.
    editor_->selectAll();
    ASSERT_TRUE(actions_->ApplyFont({std::nullopt, 10}));
    // The second column, whose ends have "a2" between them.
    QTextCursor cells = table->cellAt(0, 1).firstCursorPosition();
    // Keeping the anchor in another cell turns the selection into a block of cells: rows 0 and 1
    // of column 1.
    cells.setPosition(table->cellAt(1, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cells);
    // Without a complex selection the command would take the plain range between the two ends, and
    // the check on "a2" would no longer test the cell path.
    ASSERT_TRUE(editor_->textCursor().hasComplexSelection());
    Action(C::GrowFontOnePoint).trigger();
    EXPECT_EQ(FormatAt(At(QStringLiteral("b1")) + 1).fontPointSize(), 11);
    EXPECT_EQ(FormatAt(At(QStringLiteral("b2")) + 1).fontPointSize(), 11);
    // In document order the cells run a1, b1, a2, b2, so a plain range from "b1" to "b2" would
    // have raised "a2" to 11 as well.
    EXPECT_EQ(FormatAt(At(QStringLiteral("a2")) + 1).fontPointSize(), 10);
}

TEST_F(FontCommands, AdvancedDialogAppliesWhatTheOperatorChanged) {
    ShowWords();
    SelectText(QStringLiteral("slanted"));
    // Must be set up before the trigger, since exec() returns only after the dialog closes. The
    // callback finds the controls by object name, so those names have to match the ones the dialog
    // sets.
    auto ran = WhenModalOpens<TFontDialog>([](TFontDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("FontAdvancedDialog"));
        dialog.findChild<QCheckBox*>(QStringLiteral("fontUnderline"))->setChecked(true);
        dialog.findChild<QSpinBox*>(QStringLiteral("fontSize"))->setValue(18);
        dialog.SetColor(QColor(0, 0, 255));
        dialog.accept();
    });
    Action(C::FontAdvanced).trigger();
    // Shows that the callback ran; without it the checks inside would be skipped unnoticed.
    ASSERT_TRUE(*ran);
    const QTextCharFormat format = FormatAt(At(QStringLiteral("ted")));
    EXPECT_TRUE(format.fontUnderline());
    EXPECT_TRUE(format.fontItalic());  // left as it was
    EXPECT_EQ(format.fontPointSize(), 18);
    EXPECT_EQ(format.foreground().color(), QColor(0, 0, 255));

    TCustomRVData& data = Synced();
    const TFontInfo& style =
        editor_->Style().TextStyles[data.GetItem(data.ItemCount() - 1).StyleNo];
    EXPECT_EQ(style.Size, 18);
    // Compared as a whole, so any further style bit would fail the test too.
    EXPECT_EQ(style.Style, fsItalic | fsUnderline);
    // TColor keeps blue in the high byte and red in the low one, so pure blue is 0xFF0000.
    EXPECT_EQ(style.Color, TColor(0xFF0000));
}

TEST_F(FontCommands, CancelledStandardDialogChangesNothing) {
    ShowWords();
    SelectAllWords();
    const QString before = editor_->document()->toHtml();
    auto ran = WhenModalOpens<TFontDialog>([](TFontDialog& dialog) {
        EXPECT_EQ(dialog.Kind(), TFontDialog::TKind::Standard);
        // Makes a real change first, so that rejecting the dialog has something to throw away.
        dialog.findChild<QSpinBox*>(QStringLiteral("fontSize"))->setValue(30);
        dialog.reject();
    });
    Action(C::FontStandard).trigger();
    ASSERT_TRUE(*ran);
    EXPECT_EQ(editor_->document()->toHtml(), before);
}

}  // namespace
}  // namespace kestrio::editor
