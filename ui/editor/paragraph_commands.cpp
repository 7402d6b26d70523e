// The Paragraph menu's commands: the Paragraph and Paragraph Borders dialogs, the alignments
// and line spacings (each an exclusive group checked from the paragraph at the caret), the
// lists (Bullets and Numbering with its dialog, Bullets, Numbering), word wrap, the indent
// steps and the paragraph background colour through the colour picker.
//
// Each command changes the block formats of the paragraphs the selection touches (the caret's
// paragraph without a selection) as one undo step; the bridge turns them back into paragraph
// styles, and lists into list markers, when the document is synchronised.
#include <QAction>
#include <QActionGroup>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <functional>
#include <optional>

#include "ui/editor/article_editor.h"
#include "ui/editor/bridge_properties.h"
#include "ui/editor/bullets_numbering_dialog.h"
#include "ui/editor/color_commands.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/editor_command_groups.h"
#include "ui/editor/format_selection.h"
#include "ui/editor/message_text.h"
#include "ui/editor/paragraph_borders_dialog.h"
#include "ui/editor/paragraph_dialog.h"

namespace kestrio::editor {

namespace {

using C = TEditorCommand;

// Connects the Paragraph menu's actions to edits of block formats and keeps their check marks in
// step with the caret. InstallParagraphCommands registers the handlers and one state updater; the
// handlers ask for the default editor when they run, not when they are installed. Format edits go
// through ChangeEachBlock, while list edits go through ApplyListStyle, which also regroups the
// paragraphs. Dialogs open with the values at the caret and change the selection only once
// accepted. The updater derives the check marks from the editor's state, not from which command
// ran last.
constexpr int kDefaultCaption = 193;
// One indent step, in pixels.
constexpr int kIndentStep = 24;

// Qt's own merge would also reach the cells between the ends of a selection of table cells.
void MergeBlockFormat(TArticleEditor& editor, const QTextBlockFormat& change) {
    // A merge overwrites only the properties present in `change`, so whatever a caller leaves
    // unset keeps its value in each paragraph.
    ChangeEachBlock(editor, [&](QTextBlockFormat& format) { format.merge(change); });
}

// Line spacing in per cent of the block at the caret; 0 when it is not proportional.
int LineSpacingOf(const QTextBlockFormat& format) {
    switch (format.lineHeightType()) {
        case QTextBlockFormat::SingleHeight:
            return 100;
        case QTextBlockFormat::ProportionalHeight:
            // Rounds to the nearest whole number: 149.6 gives 150 and still matches the
            // one-and-a-half command, where plain truncation would give 149 and match none.
            return static_cast<int>(format.lineHeight() + 0.5);
        default:
            return 0;
    }
}

// Every other style, be it decimal, letters or Roman numerals, counts as numbering for the
// callers.
bool IsBullet(QTextListFormat::Style style) {
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
           style == QTextListFormat::ListSquare;
}

std::optional<QTextListFormat::Style> ListStyleAtCaret(TArticleEditor& editor) {
    if (QTextList* list = editor.textCursor().currentList()) {
        return list->format().style();
    }
    return std::nullopt;
}

// Makes the selected paragraphs items of a list of `style`, or, for none, plain paragraphs.
void ApplyListStyle(TArticleEditor& editor, std::optional<QTextListFormat::Style> style) {
    QTextCursor cursor = editor.textCursor();
    // Lives until the function returns, so taking paragraphs out of their old lists and creating
    // the new list fall within the same step.
    TFormatEditStep step(cursor);
    // Collected before the loop, which changes list membership and formats as it goes.
    const std::vector<QTextBlock> blocks = SelectedBlocks(cursor);
    // A paragraph whose list changes gets a new marker: the one it was loaded with belongs to
    // its old list.
    for (const QTextBlock& block : blocks) {
        if (QTextList* list = block.textList()) {
            list->remove(block);
        }
        // Read after the removal because QTextList::remove changes the block's format itself: it
        // adds the list's indent to the block's. Setting the indent to 0 below drops that again,
        // so a former list item does not stay shifted.
        QTextBlockFormat format = block.blockFormat();
        format.clearProperty(bpMarkerItem);
        format.setIndent(0);
        // An object index of -1 ties the block to no list or other text object.
        format.setObjectIndex(-1);
        // The format is replaced as a whole. A merge could not take the marker property away,
        // since it only adds or overwrites.
        QTextCursor(block).setBlockFormat(format);
    }
    // With no style wanted the loop has done all the work: the paragraphs are plain now.
    if (!style) {
        return;
    }
    QTextListFormat listFormat;
    listFormat.setStyle(*style);
    listFormat.setIndent(1);
    // The loop worked through cursors of its own, so this one still holds the selection and all
    // its paragraphs join one new list.
    cursor.createList(listFormat);
}

void ToggleList(TArticleEditor& editor, bool bullets) {
    const std::optional<QTextListFormat::Style> current = ListStyleAtCaret(editor);
    // The kind of list counts, not the exact style. With the caret in an upper Roman list,
    // Numbering finds IsBullet false, equal to `bullets`, and takes the list away; Bullets finds a
    // difference and puts a disc list in its place. Without a list the result is false, so a list
    // is made. The caret's paragraph decides for the whole selection.
    const bool on = current && IsBullet(*current) == bullets;
    ApplyListStyle(editor, on ? std::nullopt
                              : std::optional(bullets ? QTextListFormat::ListDisc
                                                      : QTextListFormat::ListDecimal));
}

// Fractions are cut off, so a margin of 12.7 is shown as 12. RunParagraphDialog compares against
// these same cut values, and a field left alone therefore keeps its 12.7 in the document.
TParagraphValues ValuesOf(const QTextBlockFormat& format) {
    TParagraphValues values;
    values.Alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    values.LeftIndent = static_cast<int>(format.leftMargin());
    values.RightIndent = static_cast<int>(format.rightMargin());
    values.FirstIndent = static_cast<int>(format.textIndent());
    values.SpaceBefore = static_cast<int>(format.topMargin());
    values.SpaceAfter = static_cast<int>(format.bottomMargin());
    const int spacing = LineSpacingOf(format);
    // A height that is not proportional is shown as 100 per cent, and it stays in force unless
    // another percentage is chosen.
    values.LineSpacing = spacing > 0 ? spacing : 100;
    return values;
}

void RunParagraphDialog(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    const TParagraphValues before = ValuesOf(editor->textCursor().blockFormat());
    TParagraphDialog dialog(before, editor);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const TParagraphValues after = dialog.Values();
    // Only what the operator changed: the other paragraphs of the selection keep their own.
    QTextBlockFormat change;
    // Each field is compared with the value the dialog opened with. If only the left indent goes
    // from 0 to 24, `change` holds just the left margin, and the alignments and spacings of the
    // selected paragraphs stay mixed as they were.
    if (after.Alignment != before.Alignment) {
        change.setAlignment(after.Alignment);
    }
    if (after.LeftIndent != before.LeftIndent) {
        change.setLeftMargin(after.LeftIndent);
    }
    if (after.RightIndent != before.RightIndent) {
        change.setRightMargin(after.RightIndent);
    }
    if (after.FirstIndent != before.FirstIndent) {
        change.setTextIndent(after.FirstIndent);
    }
    if (after.SpaceBefore != before.SpaceBefore) {
        change.setTopMargin(after.SpaceBefore);
    }
    if (after.SpaceAfter != before.SpaceAfter) {
        change.setBottomMargin(after.SpaceAfter);
    }
    if (after.LineSpacing != before.LineSpacing) {
        // The height type has to go with the number, which would otherwise not be read as a
        // percentage.
        change.setLineHeight(after.LineSpacing, QTextBlockFormat::ProportionalHeight);
    }
    // Accepting without an edit leaves `change` empty, and the document is then not touched at
    // all.
    if (!change.properties().isEmpty()) {
        MergeBlockFormat(*editor, change);
    }
}

void RunParagraphBorders(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    TParagraphBordersDialog dialog(ParagraphDecorationOf(editor->textCursor().blockFormat()),
                                   editor);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const TParagraphDecoration decoration = dialog.Value();
    // Unlike the Paragraph dialog, this writes the complete decoration: width, colour, padding and
    // background become the same in all selected paragraphs, including values the user left as
    // they were.
    ChangeEachBlock(
        *editor, [&](QTextBlockFormat& format) { ApplyParagraphDecoration(decoration, format); });
}

void RunBulletsAndNumbering(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    TBulletsNumberingDialog dialog(ListStyleAtCaret(*editor), editor);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // An empty choice turns the selected paragraphs back into plain ones.
    ApplyListStyle(*editor, dialog.Choice());
}

void RunParagraphBackgroundColour(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    const QTextBlockFormat format = editor->textCursor().blockFormat();
    // An unset background is passed on as an invalid colour, because the default brush would
    // report black.
    const QColor current =
        format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color() : QColor();
    // The callback holds the editor weakly. If the editor is destroyed before a colour arrives,
    // the pointer turns null and the choice is dropped.
    QPointer<TArticleEditor> target(editor);
    RunColorCommand(actions, C::ParagraphBackgroundColour, MessageText(kDefaultCaption), current,
                    [target](const QColor& chosen) {
                        if (!target) {
                            return;
                        }
                        ChangeEachBlock(*target, [&](QTextBlockFormat& block) {
                            // An invalid colour asks for no background, so the property is removed
                            // instead of being set.
                            if (chosen.isValid()) {
                                block.setBackground(chosen);
                            } else {
                                block.clearBackground();
                            }
                        });
                    });
}

// The wrap mode the editor's layout asks for, as the editor sets it when it shows a document.
void RestoreWrapping(TArticleEditor& editor) {
    const doc::TRVLayoutInfo& layout = editor.Layout();
    // The wrap width covers the text and both side margins: a text width of 600 with margins of 10
    // each wraps at 620. Without a maximum width the text follows the width of the widget.
    if (layout.MaxTextWidth > 0) {
        editor.setLineWrapMode(QTextEdit::FixedPixelWidth);
        editor.setLineWrapColumnOrWidth(layout.MaxTextWidth + layout.LeftMargin +
                                        layout.RightMargin);
    } else {
        editor.setLineWrapMode(QTextEdit::WidgetWidth);
    }
}

struct TAlignmentCommand {
    TEditorCommand Command;
    Qt::Alignment Alignment;
};
// Installing the handlers and setting the check marks both walk this table, so a new row gets
// both. The list of commands disabled for a read-only editor is separate and needs its own entry.
constexpr TAlignmentCommand kAlignmentCommands[] = {
    {C::AlignLeft, Qt::AlignLeft},
    {C::AlignCentre, Qt::AlignHCenter},
    {C::AlignRight, Qt::AlignRight},
    {C::AlignJustify, Qt::AlignJustify},
};

struct TLineSpacingCommand {
    TEditorCommand Command;
    int Percent;
};
// The updater compares these percentages for equality with the result of LineSpacingOf, so they
// have to be whole numbers.
constexpr TLineSpacingCommand kLineSpacingCommands[] = {
    {C::SingleLineSpacing, 100},
    {C::OneAndHalfLineSpacing, 150},
    {C::DoubleLineSpacing, 200},
};

// What a paragraph's alignment shows as: Qt's "left" may be absolute or leading.
Qt::Alignment ShownAlignment(const QTextBlockFormat& format) {
    // Reduces the flags to one value that can be compared with the table. Right combined with the
    // absolute flag, for instance, would not equal plain right, but is returned as such. An
    // alignment that was not set ends up as left.
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignJustify) {
        return Qt::AlignJustify;
    }
    if (alignment & Qt::AlignHCenter) {
        return Qt::AlignHCenter;
    }
    if (alignment & (Qt::AlignRight | Qt::AlignTrailing)) {
        return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

}  // namespace

void InstallParagraphCommands(TEditorActions& actions) {
    WatchColorCommandButtons();
    // The handlers keep this raw pointer and are stored with the object it points to, so that
    // object must stay at the same address while they can run.
    TEditorActions* module = &actions;
    actions.SetDefaultExecute(C::Paragraph, [module] { RunParagraphDialog(*module); });
    actions.SetDefaultExecute(C::ParagraphBorders, [module] { RunParagraphBorders(*module); });
    actions.SetDefaultExecute(C::BulletsAndNumbering,
                              [module] { RunBulletsAndNumbering(*module); });
    actions.SetDefaultExecute(C::Bullets, [module] { ToggleList(*module->DefaultEditor(), true); });
    actions.SetDefaultExecute(C::Numbering,
                              [module] { ToggleList(*module->DefaultEditor(), false); });
    actions.SetDefaultExecute(C::ParagraphBackgroundColour,
                              [module] { RunParagraphBackgroundColour(*module); });

    auto* alignments = new QActionGroup(&actions);
    // One alignment stays checked even when its own entry is clicked again, as each paragraph has
    // exactly one.
    alignments->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const TAlignmentCommand& entry : kAlignmentCommands) {
        alignments->addAction(actions.Action(entry.Command));
        const Qt::Alignment alignment = entry.Alignment;
        actions.SetDefaultExecute(entry.Command, [module, alignment] {
            QTextBlockFormat change;
            change.setAlignment(alignment);
            MergeBlockFormat(*module->DefaultEditor(), change);
        });
    }
    // A paragraph may have a spacing none of the three commands gives.
    auto* spacings = new QActionGroup(&actions);
    spacings->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TLineSpacingCommand& entry : kLineSpacingCommands) {
        spacings->addAction(actions.Action(entry.Command));
        const int percent = entry.Percent;
        actions.SetDefaultExecute(entry.Command, [module, percent] {
            QTextBlockFormat change;
            change.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
            MergeBlockFormat(*module->DefaultEditor(), change);
        });
    }

    actions.SetDefaultExecute(C::WordWrap, [module] {
        TArticleEditor& editor = *module->DefaultEditor();
        // Decides by the editor's actual mode, not by the check mark. Wrapping belongs to the
        // view, so no paragraph format changes.
        if (editor.lineWrapMode() == QTextEdit::NoWrap) {
            RestoreWrapping(editor);
        } else {
            editor.setLineWrapMode(QTextEdit::NoWrap);
        }
    });
    actions.SetDefaultExecute(C::IncreaseIndent, [module] {
        ChangeEachBlock(*module->DefaultEditor(), [](QTextBlockFormat& format) {
            // The step is added to each paragraph's own margin, so differences within the
            // selection remain: 0 and 10 become 24 and 34.
            format.setLeftMargin(format.leftMargin() + kIndentStep);
        });
    });
    actions.SetDefaultExecute(C::DecreaseIndent, [module] {
        ChangeEachBlock(*module->DefaultEditor(), [](QTextBlockFormat& format) {
            // Stops at the edge: a margin of 10 would become -14 and is set to 0.
            format.setLeftMargin(std::max(0.0, format.leftMargin() - kIndentStep));
        });
    });

    actions.AddStateUpdater([module] {
        TArticleEditor* editor = module->DefaultEditor();
        // Without an editor the default format stands in, and it would read as left-aligned with
        // single spacing. The checks for null below keep those two from being marked then.
        const QTextBlockFormat format =
            editor != nullptr ? editor->textCursor().blockFormat() : QTextBlockFormat();
        const Qt::Alignment alignment = ShownAlignment(format);
        for (const TAlignmentCommand& entry : kAlignmentCommands) {
            module->Action(entry.Command)
                ->setChecked(editor != nullptr && entry.Alignment == alignment);
        }
        // A paragraph at 130 per cent, or one with a fixed height, which gives 0, matches no row
        // and leaves all three spacing commands unchecked.
        const int spacing = LineSpacingOf(format);
        for (const TLineSpacingCommand& entry : kLineSpacingCommands) {
            module->Action(entry.Command)
                ->setChecked(editor != nullptr && entry.Percent == spacing);
        }
        // GCC 12 takes the value of an empty std::optional, never read, for an uninitialised
        // one once IsBullet is inlined (GCC bug 80635).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
        const std::optional<QTextListFormat::Style> list =
            editor != nullptr ? ListStyleAtCaret(*editor) : std::nullopt;
        // Inside a list exactly one of the two is checked; outside any list neither is.
        module->Action(C::Bullets)->setChecked(list && IsBullet(*list));
        module->Action(C::Numbering)->setChecked(list && !IsBullet(*list));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        module->Action(C::WordWrap)
            ->setChecked(editor != nullptr && editor->lineWrapMode() != QTextEdit::NoWrap);
        // This step only disables commands and does not enable any. Word wrap is absent from the
        // list because it leaves the document unchanged.
        if (editor != nullptr && editor->isReadOnly()) {
            for (C command :
                 {C::Paragraph, C::ParagraphBorders, C::AlignLeft, C::AlignCentre, C::AlignRight,
                  C::AlignJustify, C::BulletsAndNumbering, C::Bullets, C::Numbering,
                  C::DecreaseIndent, C::IncreaseIndent, C::SingleLineSpacing,
                  C::OneAndHalfLineSpacing, C::DoubleLineSpacing, C::ParagraphBackgroundColour}) {
                module->Action(command)->setEnabled(false);
            }
        }
    });
}

}  // namespace kestrio::editor
