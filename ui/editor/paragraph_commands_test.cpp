// The Paragraph menu's commands on a real article editor: the exclusive alignment and line
// spacing groups, lists surviving the way to RVF and back, the indent steps, word wrap, and
// the Paragraph, Bullets and Numbering and Paragraph Borders dialogs.
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include "document/default_style_sheet.h"
#include "document/rv_style.h"
#include "ui/editor/bullets_numbering_dialog.h"
#include "ui/editor/document_bridge.h"
#include "ui/editor/editor_test_support.h"
#include "ui/editor/paragraph_borders_dialog.h"
#include "ui/editor/paragraph_dialog.h"
#include "tests/gui/gui_test_support.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using kestrio::testing::WhenModalOpens;
using C = TEditorCommand;

// Triggers the menu's actions on a live editor and checks the outcome in the check marks, in Qt's
// block formats and lists, and in the styles and markers of the synchronised document. Most tests
// load three one-word paragraphs and place the caret or selection by searching for a word, so the
// words must be unique. The dialog tests register their handler before the trigger, since the
// dialog blocks until the handler accepts it, and then assert that the handler ran.
class ParagraphCommands : public testing::TEditorFixture {
  protected:
    // Three paragraphs in paragraph style 0.
    void ShowParagraphs() {
        Show([this](TCustomRVData& data) {
            AddText(data, 0, 0, QStringLiteral("first"));
            AddText(data, 0, 0, QStringLiteral("second"));
            AddText(data, 0, 0, QStringLiteral("third"));
        });
    }
    QTextBlock BlockOf(const QString& text) {
        const QTextCursor found = editor_->document()->find(text);
        // A failed search is reported but does not stop the helper, which then returns an invalid
        // block.
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        return found.block();
    }
    void CaretIn(const QString& text) {
        // One past the start puts the caret inside the word, not on the border with the paragraph
        // before it.
        const int position = BlockOf(text).position() + 1;
        Select(position, position);
    }
    void SelectParagraphs(const QString& from, const QString& to) {
        const QTextBlock last = BlockOf(to);
        // A block's length includes its separator, hence the -1. If "first" starts at 0, "second"
        // starts at 6 with length 7 and the selection ends at 12; at 13 it would already touch
        // "third".
        Select(BlockOf(from).position(), last.position() + last.length() - 1);
    }
    // The paragraph style of the synchronised item holding `text`.
    const TParaInfo& ParaStyleOf(const QString& text) {
        TCustomRVData& data = Synced();
        for (int i = 0; i < data.ItemCount(); ++i) {
            if (data.GetItem(i).IsText() && testing::TextOf(data, i) == text) {
                // The reference points into the editor's style table. Callers finish reading it
                // before they call again, because every call synchronises the document anew.
                return editor_->Style().ParaStyles[data.GetItem(i).ParaNo];
            }
        }
        // A reference must be returned even when nothing matches, so style 0 stands in and the
        // test is marked as failed.
        ADD_FAILURE() << "no item " << text.toStdString();
        return editor_->Style().ParaStyles[0];
    }
    // Keeps the order of the argument. Comparing the result with a one-element vector shows both
    // that the expected command is checked and that its neighbours are not.
    std::vector<TEditorCommand> Checked(std::initializer_list<TEditorCommand> commands) {
        std::vector<TEditorCommand> checked;
        for (TEditorCommand command : commands) {
            if (Action(command).isChecked()) {
                checked.push_back(command);
            }
        }
        return checked;
    }
};

TEST_F(ParagraphCommands, AlignmentGroupIsExclusiveAndFollowsTheCaret) {
    const auto alignments = {C::AlignLeft, C::AlignCentre, C::AlignRight, C::AlignJustify};
    ShowParagraphs();
    CaretIn(QStringLiteral("first"));
    EXPECT_EQ(Checked(alignments), std::vector{C::AlignLeft});
    Action(C::AlignCentre).trigger();
    EXPECT_EQ(Checked(alignments), std::vector{C::AlignCentre});
    // Nothing is triggered between the move and the check, so the mark must follow the caret
    // alone.
    CaretIn(QStringLiteral("second"));
    EXPECT_EQ(Checked(alignments), std::vector{C::AlignLeft});
    // Two alignments in a row on one paragraph: the later one has to replace the earlier, not
    // combine with it.
    Action(C::AlignJustify).trigger();
    Action(C::AlignRight).trigger();
    EXPECT_EQ(Checked(alignments), std::vector{C::AlignRight});
    CaretIn(QStringLiteral("first"));
    EXPECT_EQ(Checked(alignments), std::vector{C::AlignCentre});

    EXPECT_EQ(ParaStyleOf(QStringLiteral("first")).Alignment, rvaCenter);
    EXPECT_EQ(ParaStyleOf(QStringLiteral("second")).Alignment, rvaRight);
    // The third paragraph was not touched and shows that the changes stayed with the caret's
    // paragraph.
    EXPECT_EQ(ParaStyleOf(QStringLiteral("third")).Alignment, rvaLeft);
}

TEST_F(ParagraphCommands, LineSpacingReachesTheParagraphStyle) {
    const auto spacings = {C::SingleLineSpacing, C::OneAndHalfLineSpacing, C::DoubleLineSpacing};
    // Single spacing comes last so that it is reached from 200 per cent; tested first, it would
    // pass without any change, as the paragraphs start out single.
    const std::pair<TEditorCommand, int> cases[] = {
        {C::OneAndHalfLineSpacing, 150},
        {C::DoubleLineSpacing, 200},
        {C::SingleLineSpacing, 100},
    };
    ShowParagraphs();
    CaretIn(QStringLiteral("second"));
    EXPECT_EQ(Checked(spacings), std::vector{C::SingleLineSpacing});
    for (const auto& [command, percent] : cases) {
        SCOPED_TRACE(percent);
        CaretIn(QStringLiteral("second"));
        Action(command).trigger();
        EXPECT_EQ(Checked(spacings), std::vector{command});
        const TParaInfo& style = ParaStyleOf(QStringLiteral("second"));
        EXPECT_EQ(style.LineSpacing, percent);
        EXPECT_EQ(style.LineSpacingType, rvlsPercent);
        // Checked in each round, because a spacing written to a style shared by the paragraphs
        // would show up here.
        EXPECT_EQ(ParaStyleOf(QStringLiteral("first")).LineSpacing, 100);
    }
}

// The markers of the stored document, item by item: the list and level of each, or -1 for a
// paragraph that is no list item.
std::vector<int> MarkerLevels(const TCustomRVData& data) {
    std::vector<int> levels;
    for (int i = 0; i < data.ItemCount(); ++i) {
        // In a list item the marker is the item that starts the paragraph, so later items of the
        // same paragraph are skipped and each paragraph yields one number.
        if (!data.IsParaStart(i)) {
            continue;
        }
        const TCustomRVItemInfo& item = data.GetItem(i);
        // The style number is what makes the downcast valid, so it has to be tested first.
        levels.push_back(item.StyleNo == kindListMarker
                             ? static_cast<const TRVMarkerItemInfo&>(item).Level
                             : -1);
    }
    return levels;
}

TEST_F(ParagraphCommands, BulletsSurviveTheWayToRVFAndBack) {
    ShowParagraphs();
    SelectParagraphs(QStringLiteral("first"), QStringLiteral("second"));
    Action(C::Bullets).trigger();
    EXPECT_TRUE(Action(C::Bullets).isChecked());
    EXPECT_FALSE(Action(C::Numbering).isChecked());
    ASSERT_NE(BlockOf(QStringLiteral("first")).textList(), nullptr);
    // Comparing the list objects shows that both paragraphs joined one list; two lists of one item
    // each would look alike in style.
    EXPECT_EQ(BlockOf(QStringLiteral("first")).textList(),
              BlockOf(QStringLiteral("second")).textList());
    EXPECT_EQ(BlockOf(QStringLiteral("third")).textList(), nullptr);

    const std::string stream = editor_->SaveRVF();
    // Declared before `stored`, which keeps a raw pointer to it, so the sheet is destroyed after
    // its user.
    std::unique_ptr<TRVStyle> sheet = CreateArticleStyleSheet();
    TCustomRVData stored;
    stored.OwnSettings().Style = sheet.get();
    // The options are set before reading, since ReadRVF works with the settings it finds.
    stored.OwnSettings().RVFOptions = kArticleRVFOptions;
    stored.OwnSettings().Options = rvoTagsArePChars;
    ASSERT_TRUE(stored.ReadRVF(stream, nullptr, nullptr, nullptr));
    // The first two paragraphs carry a marker at level 0, and the third carries none.
    EXPECT_EQ(MarkerLevels(stored), (std::vector{0, 0, -1}));

    // Shown again, the two paragraphs are one bulleted list.
    TDocumentBridge bridge;
    QTextDocument shown;
    bridge.DocumentToQt(stored, shown);
    const QTextBlock first = shown.find(QStringLiteral("first")).block();
    const QTextBlock second = shown.find(QStringLiteral("second")).block();
    ASSERT_NE(first.textList(), nullptr);
    EXPECT_EQ(first.textList(), second.textList());
    EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(shown.find(QStringLiteral("third")).block().textList(), nullptr);

    // Bullets again takes them out of the list.
    SelectParagraphs(QStringLiteral("first"), QStringLiteral("second"));
    Action(C::Bullets).trigger();
    EXPECT_FALSE(Action(C::Bullets).isChecked());
    // The markers have to be gone from the synchronised document as well, not just from the view.
    EXPECT_EQ(MarkerLevels(Synced()), (std::vector{-1, -1, -1}));
}

TEST_F(ParagraphCommands, NumberingReplacesBulletsAndTogglesOff) {
    ShowParagraphs();
    CaretIn(QStringLiteral("second"));
    Action(C::Bullets).trigger();
    // The caret is in a disc list at this point, which is the wrong kind for Numbering, so
    // ToggleList replaces the list instead of removing it.
    Action(C::Numbering).trigger();
    ASSERT_NE(BlockOf(QStringLiteral("second")).textList(), nullptr);
    EXPECT_EQ(BlockOf(QStringLiteral("second")).textList()->format().style(),
              QTextListFormat::ListDecimal);
    EXPECT_TRUE(Action(C::Numbering).isChecked());
    EXPECT_FALSE(Action(C::Bullets).isChecked());
    // A single entry for the second paragraph, at level 0: the marker of the bulleted list has not
    // stayed behind next to the new one.
    EXPECT_EQ(MarkerLevels(Synced()), (std::vector{-1, 0, -1}));
    // Now the kinds agree, decimal being numbering, and the same command takes the list away.
    Action(C::Numbering).trigger();
    EXPECT_EQ(BlockOf(QStringLiteral("second")).textList(), nullptr);
}

TEST_F(ParagraphCommands, BulletsAndNumberingDialogChoosesTheListStyle) {
    ShowParagraphs();
    SelectParagraphs(QStringLiteral("second"), QStringLiteral("third"));
    auto ran = WhenModalOpens<TBulletsNumberingDialog>([](TBulletsNumberingDialog& dialog) {
        EXPECT_EQ(dialog.Choice(), std::nullopt);
        // Neither toggle command produces upper Roman numerals, so finding them afterwards proves
        // that the style came from the dialog.
        dialog.SetChoice(QTextListFormat::ListUpperRoman);
        dialog.accept();
    });
    Action(C::BulletsAndNumbering).trigger();
    ASSERT_TRUE(*ran);
    QTextList* list = BlockOf(QStringLiteral("third")).textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListUpperRoman);
    EXPECT_EQ(BlockOf(QStringLiteral("second")).textList(), list);

    // Only one of the two list items is selected this time. The empty choice must release it and
    // leave "second" in the list.
    CaretIn(QStringLiteral("third"));
    ran = WhenModalOpens<TBulletsNumberingDialog>([](TBulletsNumberingDialog& dialog) {
        // The dialog has to open with the style the first run applied, as read from the list at
        // the caret.
        EXPECT_EQ(dialog.Choice(), QTextListFormat::ListUpperRoman);
        dialog.SetChoice(std::nullopt);
        dialog.accept();
    });
    Action(C::BulletsAndNumbering).trigger();
    ASSERT_TRUE(*ran);
    EXPECT_EQ(BlockOf(QStringLiteral("third")).textList(), nullptr);
    EXPECT_NE(BlockOf(QStringLiteral("second")).textList(), nullptr);
}

TEST_F(ParagraphCommands, IndentStepsAreTwentyFourPixelsAndStopAtZero) {
    ShowParagraphs();
    SelectParagraphs(QStringLiteral("first"), QStringLiteral("second"));
    Action(C::IncreaseIndent).trigger();
    Action(C::IncreaseIndent).trigger();
    // Two steps of 24 pixels each.
    EXPECT_EQ(BlockOf(QStringLiteral("second")).blockFormat().leftMargin(), 48);
    EXPECT_EQ(ParaStyleOf(QStringLiteral("first")).LeftIndent, 48);
    EXPECT_EQ(ParaStyleOf(QStringLiteral("third")).LeftIndent, 0);

    CaretIn(QStringLiteral("first"));
    // One step more than needed: 48, 24, 0, and the third would give -24 but stays at 0.
    for (int i = 0; i < 3; ++i) {
        Action(C::DecreaseIndent).trigger();
    }
    EXPECT_EQ(BlockOf(QStringLiteral("first")).blockFormat().leftMargin(), 0);
    // The caret was in "first" alone, so the other paragraph indented before keeps its 48.
    EXPECT_EQ(BlockOf(QStringLiteral("second")).blockFormat().leftMargin(), 48);
}

TEST_F(ParagraphCommands, SelectedCellsAreAlignedWithoutTheCellsBetweenThem) {
    QTextTable* table = editor_->textCursor().insertTable(2, 2);
    const char* const texts[2][2] = {{"a1", "b1"}, {"a2", "b2"}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            table->cellAt(r, c).firstCursorPosition().insertText(QString::fromLatin1(texts[r][c]));
        }
    }
    QTextCursor cells = table->cellAt(0, 1).firstCursorPosition();
    // Selects the right-hand column from b1 to b2. Cells follow each other row by row in the text,
    // so a2 lies between the two ends without being selected.
    cells.setPosition(table->cellAt(1, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cells);
    // The test means something only for a selection of cells; with a plain text selection a2 would
    // rightly be indented too.
    ASSERT_TRUE(editor_->textCursor().hasComplexSelection());
    Action(C::IncreaseIndent).trigger();
    EXPECT_EQ(BlockOf(QStringLiteral("b1")).blockFormat().leftMargin(), 24);
    EXPECT_EQ(BlockOf(QStringLiteral("b2")).blockFormat().leftMargin(), 24);
    // A plain merge over the cursor's range would have given this cell 24 as well.
    EXPECT_EQ(BlockOf(QStringLiteral("a2")).blockFormat().leftMargin(), 0);
}

TEST_F(ParagraphCommands, WordWrapTogglesTheEditorsWrapMode) {
    ASSERT_NE(editor_->lineWrapMode(), QTextEdit::NoWrap);
    // The mode and width set up with the editor are kept for comparison, because switching
    // wrapping back on computes both again from the layout.
    const QTextEdit::LineWrapMode wrapped = editor_->lineWrapMode();
    const int width = editor_->lineWrapColumnOrWidth();
    EXPECT_TRUE(Action(C::WordWrap).isChecked());
    Action(C::WordWrap).trigger();
    EXPECT_EQ(editor_->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_FALSE(Action(C::WordWrap).isChecked());
    Action(C::WordWrap).trigger();
    EXPECT_EQ(editor_->lineWrapMode(), wrapped);
    EXPECT_EQ(editor_->lineWrapColumnOrWidth(), width);
    EXPECT_TRUE(Action(C::WordWrap).isChecked());
}

TEST_F(ParagraphCommands, ParagraphDialogAppliesTheChangedValues) {
    ShowParagraphs();
    CaretIn(QStringLiteral("second"));
    auto ran = WhenModalOpens<TParagraphDialog>([](TParagraphDialog& dialog) {
        // An untouched paragraph has to read as the default values, 100 per cent spacing included.
        EXPECT_EQ(dialog.Values(), TParagraphValues{});
        // Index 1 is the centred entry here, and index 1 of the line spacing below is 150 per
        // cent, as the checks after the dialog confirm.
        dialog.findChild<QComboBox*>(QStringLiteral("paragraphAlignment"))->setCurrentIndex(1);
        dialog.findChild<QSpinBox*>(QStringLiteral("paragraphFirstIndent"))->setValue(38);
        dialog.findChild<QSpinBox*>(QStringLiteral("paragraphSpaceAfter"))->setValue(6);
        dialog.findChild<QComboBox*>(QStringLiteral("paragraphLineSpacing"))->setCurrentIndex(1);
        dialog.accept();
    });
    Action(C::Paragraph).trigger();
    ASSERT_TRUE(*ran);
    const TParaInfo& style = ParaStyleOf(QStringLiteral("second"));
    EXPECT_EQ(style.Alignment, rvaCenter);
    EXPECT_EQ(style.FirstIndent, 38);
    EXPECT_EQ(style.SpaceAfter, 6);
    EXPECT_EQ(style.LineSpacing, 150);
    // The left indent was not edited, so it must not have changed along with the other values.
    EXPECT_EQ(style.LeftIndent, 0);
    EXPECT_EQ(ParaStyleOf(QStringLiteral("first")).Alignment, rvaLeft);
}

TEST_F(ParagraphCommands, ParagraphBordersDialogDecoratesEachSelectedParagraph) {
    ShowParagraphs();
    SelectParagraphs(QStringLiteral("first"), QStringLiteral("second"));
    auto ran = WhenModalOpens<TParagraphBordersDialog>([](TParagraphBordersDialog& dialog) {
        // The boxes are found by the object names set in the dialog's constructor, so renaming
        // them there breaks this lookup.
        dialog.findChild<QSpinBox*>(QStringLiteral("borderWidth"))->setValue(2);
        dialog.findChild<QSpinBox*>(QStringLiteral("borderPadding"))->setValue(4);
        // The colours are set through the dialog's own setters, as clicking the buttons would open
        // a second modal dialog, the colour picker.
        dialog.SetBorderColor(QColor(255, 0, 0));
        dialog.SetBackground(QColor(255, 255, 153));
        dialog.accept();
    });
    Action(C::ParagraphBorders).trigger();
    ASSERT_TRUE(*ran);
    // The values follow the order of the struct's fields: border width, border colour, padding,
    // background.
    const TParagraphDecoration expected{2, QColor(255, 0, 0), 4, QColor(255, 255, 153)};
    EXPECT_EQ(ParagraphDecorationOf(BlockOf(QStringLiteral("first")).blockFormat()), expected);
    EXPECT_EQ(ParagraphDecorationOf(BlockOf(QStringLiteral("second")).blockFormat()), expected);
    // Equality with a default value includes both colours being invalid, so this also shows that
    // unset colours are not read as black.
    EXPECT_EQ(ParagraphDecorationOf(BlockOf(QStringLiteral("third")).blockFormat()),
              TParagraphDecoration{});
}

}  // namespace
}  // namespace kestrio::editor
