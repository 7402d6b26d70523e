// The Font menu's commands: Font (Standard) and Font (Advanced) with their dialog, the style
// toggles (bold, italic, underline, strikeout, all capitals, overline) checked from the
// format at the caret, the size steps, and the text and text background colours through the
// colour picker; also ApplyFont, the advanced font command without its dialog that the font
// name and size boxes use.
//
// Every change goes to the selection, or, when nothing is selected, to the format the text
// typed next gets; the bridge turns the Qt formats back into text styles when the document is
// synchronised.
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QPointer>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "ui/editor/article_editor.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/color_commands.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/editor_command_groups.h"
#include "ui/editor/font_dialog.h"
#include "ui/editor/format_selection.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

using C = TEditorCommand;

constexpr int kAutoCaption = 202;
constexpr int kDefaultCaption = 193;

// The sizes Grow Font and Shrink Font step through.
constexpr std::array<int, 16> kStandardSizes = {8,  9,  10, 11, 12, 14, 16, 18,
                                                20, 22, 24, 26, 28, 36, 48, 72};
// Beyond the largest standard size Grow Font adds this much.
constexpr int kGrowBeyondStandard = 10;

int NextStandardSize(int size, bool grow) {
    if (grow) {
        const auto* next = std::upper_bound(kStandardSizes.begin(), kStandardSizes.end(), size);
        const int grown = next != kStandardSizes.end() ? *next : size + kGrowBeyondStandard;
        return std::min(grown, kMaxFontSize);
    }
    const auto* first = std::lower_bound(kStandardSizes.begin(), kStandardSizes.end(), size);
    const int shrunk = first != kStandardSizes.begin() ? *(first - 1) : size - 1;
    return std::max(shrunk, kMinFontSize);
}

// The size a format shows, in whole points; a format without a size shows the document's
// default font.
int PointSizeOf(const QTextCharFormat& format, const QTextDocument& document) {
    double size = format.fontPointSize();
    if (size <= 0) {
        size = document.defaultFont().pointSizeF();
    }
    return std::max(kMinFontSize, static_cast<int>(size + 0.5));
}

struct TCharRun {
    int Start;
    int End;
    QTextCharFormat Format;
};

// The pieces of [start, end) that have one character format each.
void CollectRuns(const QTextDocument& document, int start, int end, std::vector<TCharRun>& runs) {
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from < to) {
                runs.push_back({from, to, fragment.charFormat()});
            }
        }
    }
}

// The pieces of the selection that have one character format each. A selection of table
// cells is the cells' contents, not the text between its ends.
std::vector<TCharRun> SelectedRuns(const QTextCursor& selection) {
    std::vector<TCharRun> runs;
    const QTextDocument& document = *selection.document();
    QTextTable* table = selection.currentTable();
    if (table == nullptr || !selection.hasComplexSelection()) {
        CollectRuns(document, selection.selectionStart(), selection.selectionEnd(), runs);
        return runs;
    }
    int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
    selection.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    for (int r = firstRow; r < firstRow + rows; ++r) {
        for (int c = firstColumn; c < firstColumn + columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.isValid() && cell.row() == r && cell.column() == c) {
                CollectRuns(document, cell.firstPosition(), cell.lastPosition(), runs);
            }
        }
    }
    return runs;
}

// Changes the format of each run of the selection (or the format for the text typed next)
// through `change`, which gets the run's format and may remove properties from it.
void ChangeEachFormat(TArticleEditor& editor, const std::function<void(QTextCharFormat&)>& change) {
    QTextCursor cursor = editor.textCursor();
    if (!cursor.hasSelection()) {
        QTextCharFormat format = editor.currentCharFormat();
        change(format);
        editor.setCurrentCharFormat(format);
        return;
    }
    const std::vector<TCharRun> runs = SelectedRuns(cursor);
    QTextCursor piece(editor.document());
    TFormatEditStep step(piece);
    for (const TCharRun& run : runs) {
        QTextCharFormat format = run.Format;
        change(format);
        piece.setPosition(run.Start);
        piece.setPosition(run.End, QTextCursor::KeepAnchor);
        piece.setCharFormat(format);
    }
}

void MergeFormat(TArticleEditor& editor, const QTextCharFormat& format) {
    editor.mergeCurrentCharFormat(format);
}

// The name of an installed family equal to `name` ignoring case, or an empty string.
QString InstalledFamily(const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) {
        return {};
    }
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (family.compare(wanted, Qt::CaseInsensitive) == 0) {
            return family;
        }
    }
    return {};
}

struct TStyleToggle {
    TEditorCommand Command;
    std::function<bool(const QTextCharFormat&)> IsOn;
    std::function<void(QTextCharFormat&, bool)> Set;
};

const std::vector<TStyleToggle>& StyleToggles() {
    static const std::vector<TStyleToggle> kToggles = {
        {C::Bold, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; },
         [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }},
        {C::Italic, [](const QTextCharFormat& f) { return f.fontItalic(); },
         [](QTextCharFormat& f, bool on) { f.setFontItalic(on); }},
        {C::Underline, [](const QTextCharFormat& f) { return f.fontUnderline(); },
         [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); }},
        {C::Strikeout, [](const QTextCharFormat& f) { return f.fontStrikeOut(); },
         [](QTextCharFormat& f, bool on) { f.setFontStrikeOut(on); }},
        {C::AllCapitals,
         [](const QTextCharFormat& f) { return f.fontCapitalization() == QFont::AllUppercase; },
         [](QTextCharFormat& f, bool on) {
             f.setFontCapitalization(on ? QFont::AllUppercase : QFont::MixedCase);
         }},
        {C::Overline, [](const QTextCharFormat& f) { return f.fontOverline(); },
         [](QTextCharFormat& f, bool on) { f.setFontOverline(on); }},
    };
    return kToggles;
}

TFontValues ValuesOf(const QTextCharFormat& format, const QTextDocument& document) {
    TFontValues values;
    const QStringList families = format.fontFamilies().toStringList();
    values.Family = families.isEmpty() ? document.defaultFont().family() : families.first();
    values.Size = PointSizeOf(format, document);
    values.Bold = format.fontWeight() >= QFont::Bold;
    values.Italic = format.fontItalic();
    values.Underline = format.fontUnderline();
    values.StrikeOut = format.fontStrikeOut();
    values.Overline = format.fontOverline();
    values.AllCaps = format.fontCapitalization() == QFont::AllUppercase;
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        values.Color = format.foreground().color();
    }
    if (format.fontLetterSpacingType() == QFont::AbsoluteSpacing) {
        values.CharSpacing = static_cast<int>(format.fontLetterSpacing());
    }
    return values;
}

// What the dialog changed, as a format to merge: members the operator left as the caret
// showed them stay as each piece of the selection has them.
QTextCharFormat ChangedFormat(const TFontValues& before, const TFontValues& after,
                              const QString& family) {
    QTextCharFormat format;
    if (!family.isEmpty() && after.Family.compare(before.Family, Qt::CaseInsensitive) != 0) {
        format.setFontFamilies({family});
    }
    if (after.Size != before.Size) {
        format.setFontPointSize(after.Size);
    }
    if (after.Bold != before.Bold) {
        format.setFontWeight(after.Bold ? QFont::Bold : QFont::Normal);
    }
    if (after.Italic != before.Italic) {
        format.setFontItalic(after.Italic);
    }
    if (after.Underline != before.Underline) {
        format.setFontUnderline(after.Underline);
    }
    if (after.StrikeOut != before.StrikeOut) {
        format.setFontStrikeOut(after.StrikeOut);
    }
    if (after.Overline != before.Overline) {
        format.setFontOverline(after.Overline);
    }
    if (after.AllCaps != before.AllCaps) {
        format.setFontCapitalization(after.AllCaps ? QFont::AllUppercase : QFont::MixedCase);
    }
    if (after.Color.isValid() && after.Color != before.Color) {
        format.setForeground(after.Color);
    }
    if (after.CharSpacing != before.CharSpacing) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(after.CharSpacing);
    }
    return format;
}

void RunFontDialog(TEditorActions& actions, TFontDialog::TKind kind) {
    TArticleEditor* editor = actions.DefaultEditor();
    const TFontValues before = ValuesOf(editor->currentCharFormat(), *editor->document());
    TFontDialog dialog(kind, before, editor);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const TFontValues after = dialog.Values();
    QString family;
    if (after.Family.compare(before.Family, Qt::CaseInsensitive) != 0) {
        family = InstalledFamily(after.Family);
        if (family.isEmpty()) {
            // As the font name box does: an unknown font changes nothing.
            QApplication::beep();
            return;
        }
    }
    const QTextCharFormat change = ChangedFormat(before, after, family);
    if (!change.properties().isEmpty()) {
        MergeFormat(*editor, change);
    }
}

// The colour text style 0 shows: what "Auto" gives text.
QColor AutomaticTextColor(TArticleEditor& editor) {
    const QColor color = ColorToQt(editor.Style().TextStyles[0].Color);
    return color.isValid() ? color : QColor(Qt::black);
}

void RunTextColour(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    const QTextCharFormat format = editor->currentCharFormat();
    // An empty brush is "Auto" (see below).
    const QColor current = format.hasProperty(QTextFormat::ForegroundBrush) &&
                                   format.foreground().style() != Qt::NoBrush
                               ? format.foreground().color()
                               : QColor();
    QPointer<TArticleEditor> target(editor);
    RunColorCommand(
        actions, C::TextColour, MessageText(kAutoCaption), current, [target](const QColor& chosen) {
            if (!target) {
                return;
            }
            QTextCharFormat change;
            // "Auto" is an empty brush: Qt draws it in the text colour, and the bridge
            // stores it as the window text colour rather than as the black it shows.
            change.setForeground(chosen.isValid()
                                     ? QBrush(chosen)
                                     : QBrush(AutomaticTextColor(*target), Qt::NoBrush));
            MergeFormat(*target, change);
        });
}

void RunTextBackgroundColour(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    const QTextCharFormat format = editor->currentCharFormat();
    const QColor current =
        format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color() : QColor();
    QPointer<TArticleEditor> target(editor);
    RunColorCommand(actions, C::TextBackgroundColour, MessageText(kDefaultCaption), current,
                    [target](const QColor& chosen) {
                        if (!target) {
                            return;
                        }
                        if (chosen.isValid()) {
                            QTextCharFormat change;
                            change.setBackground(chosen);
                            MergeFormat(*target, change);
                            return;
                        }
                        // No background at all, which the text style stores as no colour;
                        // merging cannot remove a property, so each piece loses it.
                        ChangeEachFormat(*target,
                                         [](QTextCharFormat& format) { format.clearBackground(); });
                    });
}

void StepSize(TEditorActions& actions, const std::function<int(int)>& step) {
    TArticleEditor* editor = actions.DefaultEditor();
    const QTextDocument& document = *editor->document();
    ChangeEachFormat(*editor, [&](QTextCharFormat& format) {
        format.setFontPointSize(step(PointSizeOf(format, document)));
    });
}

}  // namespace

void InstallFontCommands(TEditorActions& actions) {
    WatchColorCommandButtons();
    TEditorActions* module = &actions;
    actions.SetDefaultExecute(C::FontStandard,
                              [module] { RunFontDialog(*module, TFontDialog::TKind::Standard); });
    actions.SetDefaultExecute(C::FontAdvanced,
                              [module] { RunFontDialog(*module, TFontDialog::TKind::Advanced); });
    actions.SetDefaultExecute(C::TextColour, [module] { RunTextColour(*module); });
    actions.SetDefaultExecute(C::TextBackgroundColour,
                              [module] { RunTextBackgroundColour(*module); });

    for (const TStyleToggle& toggle : StyleToggles()) {
        actions.SetDefaultExecute(toggle.Command, [module, &toggle] {
            TArticleEditor* editor = module->DefaultEditor();
            // The caret's format decides, not the action's own check mark, which triggering
            // has already flipped.
            const bool on = toggle.IsOn(editor->currentCharFormat());
            QTextCharFormat change;
            toggle.Set(change, !on);
            MergeFormat(*editor, change);
        });
    }

    actions.SetDefaultExecute(C::GrowFont, [module] {
        StepSize(*module, [](int size) { return NextStandardSize(size, true); });
    });
    actions.SetDefaultExecute(C::ShrinkFont, [module] {
        StepSize(*module, [](int size) { return NextStandardSize(size, false); });
    });
    actions.SetDefaultExecute(C::GrowFontOnePoint, [module] {
        StepSize(*module, [](int size) { return std::min(size + 1, kMaxFontSize); });
    });
    actions.SetDefaultExecute(C::ShrinkFontOnePoint, [module] {
        StepSize(*module, [](int size) { return std::max(size - 1, kMinFontSize); });
    });

    actions.AddStateUpdater([module] {
        TArticleEditor* editor = module->DefaultEditor();
        const QTextCharFormat format =
            editor != nullptr ? editor->currentCharFormat() : QTextCharFormat();
        for (const TStyleToggle& toggle : StyleToggles()) {
            module->Action(toggle.Command)->setChecked(editor != nullptr && toggle.IsOn(format));
        }
        if (editor != nullptr && editor->isReadOnly()) {
            for (C command :
                 {C::FontStandard, C::FontAdvanced, C::TextColour, C::TextBackgroundColour, C::Bold,
                  C::Italic, C::Underline, C::Strikeout, C::AllCapitals, C::Overline, C::ShrinkFont,
                  C::GrowFont, C::ShrinkFontOnePoint, C::GrowFontOnePoint}) {
                module->Action(command)->setEnabled(false);
            }
        }
    });
}

bool TEditorActions::ApplyFont(const TFontChange& change) {
    TArticleEditor* editor = DefaultEditor();
    if (editor == nullptr || editor->isReadOnly()) {
        return false;
    }
    QTextCharFormat format;
    if (change.Name) {
        const QString family = InstalledFamily(*change.Name);
        if (family.isEmpty()) {
            return false;
        }
        format.setFontFamilies({family});
    }
    if (change.Size) {
        if (*change.Size < kMinFontSize || *change.Size > kMaxFontSize) {
            return false;
        }
        format.setFontPointSize(*change.Size);
    }
    if (format.properties().isEmpty()) {
        return true;
    }
    MergeFormat(*editor, format);
    UpdateStates();
    return true;
}

}  // namespace kestrio::editor
