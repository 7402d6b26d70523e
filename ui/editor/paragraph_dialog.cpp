// The Paragraph dialog; texts come from the kit's message tables.
#include "ui/editor/paragraph_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>

#include "ui/editor/dialog_buttons.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Fills three groups of widgets from the values it is given and reads them back into the same
// structure on request. The combo boxes hold only texts, so a row's position is its meaning, and
// the two tables below must keep the order in which the rows are added. The per cent box alone
// supplies the resulting line spacing: picking a fixed entry writes its figure there.
constexpr int kTitle = 259;
constexpr int kAlignmentGroup = 260;
constexpr int kLeft = 261;
constexpr int kRight = 262;
constexpr int kCentre = 263;
constexpr int kJustify = 264;
constexpr int kIndentsGroup = 265;
constexpr int kLeftIndent = 266;
constexpr int kRightIndent = 267;
constexpr int kFirstLine = 268;
constexpr int kSpacingGroup = 269;
constexpr int kBefore = 270;
constexpr int kAfter = 271;
constexpr int kLineSpacing = 272;
constexpr int kSingle = 273;
constexpr int kOneAndHalf = 274;
constexpr int kDouble = 275;
constexpr int kMultiple = 278;
constexpr int kAt = 279;

// Wider than any page the editor lays out.
constexpr int kMaxIndent = 2000;
constexpr int kMaxLineSpacing = 1000;

// Same order as the rows of the alignment box, which is not the numeric order of their messages
// (261, 263, 262, 264). The constructor and Values() both index this table by row.
constexpr std::array<Qt::Alignment::Int, 4> kAlignments = {Qt::AlignLeft, Qt::AlignHCenter,
                                                           Qt::AlignRight, Qt::AlignJustify};
// The line spacing box's entries and the per cent each stands for (0: the value beside it).
constexpr std::array<int, 4> kLineSpacings = {100, 150, 200, 0};

// Drops every ampersand, because a combo box entry has no mnemonic and would show the character
// itself.
QString Plain(int row) {
    return MessageText(row).remove(u'&');
}

}  // namespace

TParagraphDialog::TParagraphDialog(const TParagraphValues& initial, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ParagraphDialog"));
    setWindowTitle(MessageText(kTitle));
    auto* layout = new QVBoxLayout(this);

    auto* alignmentGroup = new QGroupBox(MessageText(kAlignmentGroup), this);
    auto* alignmentForm = new QFormLayout(alignmentGroup);
    alignment_ = new QComboBox(alignmentGroup);
    alignment_->setObjectName(QStringLiteral("paragraphAlignment"));
    for (int row : {kLeft, kCentre, kRight, kJustify}) {
        alignment_->addItem(Plain(row));
    }
    // The first flag found wins; a value with none of the four stays on row 0, left.
    int alignmentIndex = 0;
    for (size_t i = 0; i < kAlignments.size(); ++i) {
        if (initial.Alignment & kAlignments[i]) {
            alignmentIndex = static_cast<int>(i);
            break;
        }
    }
    alignment_->setCurrentIndex(alignmentIndex);
    alignmentForm->addRow(alignment_);
    layout->addWidget(alignmentGroup);

    auto* indents = new QGroupBox(MessageText(kIndentsGroup), this);
    auto* indentForm = new QFormLayout(indents);
    left_ = NewSpin(indents, "paragraphLeftIndent", 0, kMaxIndent, initial.LeftIndent);
    right_ = NewSpin(indents, "paragraphRightIndent", 0, kMaxIndent, initial.RightIndent);
    // May go below zero, unlike the other two: a negative first-line indent hangs the line out to
    // the left of the paragraph.
    first_ = NewSpin(indents, "paragraphFirstIndent", -kMaxIndent, kMaxIndent, initial.FirstIndent);
    indentForm->addRow(MessageText(kLeftIndent), left_);
    indentForm->addRow(MessageText(kRightIndent), right_);
    indentForm->addRow(MessageText(kFirstLine), first_);
    layout->addWidget(indents);

    auto* spacing = new QGroupBox(MessageText(kSpacingGroup), this);
    auto* spacingForm = new QFormLayout(spacing);
    before_ = NewSpin(spacing, "paragraphSpaceBefore", 0, kMaxIndent, initial.SpaceBefore);
    after_ = NewSpin(spacing, "paragraphSpaceAfter", 0, kMaxIndent, initial.SpaceAfter);
    lineSpacing_ = new QComboBox(spacing);
    lineSpacing_->setObjectName(QStringLiteral("paragraphLineSpacing"));
    for (int row : {kSingle, kOneAndHalf, kDouble, kMultiple}) {
        lineSpacing_->addItem(MessageText(row));
    }
    lineSpacingAt_ =
        NewSpin(spacing, "paragraphLineSpacingAt", 1, kMaxLineSpacing, initial.LineSpacing);
    lineSpacingAt_->setSuffix(QStringLiteral(" %"));
    // Starts on the last entry, the multiple, which the loop leaves out of its search. So 150
    // selects row 1, while 115 matches nothing and stays on row 3.
    int spacingIndex = static_cast<int>(kLineSpacings.size()) - 1;
    for (size_t i = 0; i + 1 < kLineSpacings.size(); ++i) {
        if (kLineSpacings[i] == initial.LineSpacing) {
            spacingIndex = static_cast<int>(i);
        }
    }
    lineSpacing_->setCurrentIndex(spacingIndex);
    auto followChoice = [this](int index) {
        const int percent = kLineSpacings[static_cast<size_t>(index)];
        // Zero marks the multiple: the box opens for typing and keeps its figure, so going from
        // double to multiple starts at 200.
        lineSpacingAt_->setEnabled(percent == 0);
        if (percent != 0) {
            lineSpacingAt_->setValue(percent);
        }
    };
    // Called by hand because the index was set before the signal is connected; otherwise the per
    // cent box would stay enabled beside a fixed entry.
    followChoice(spacingIndex);
    connect(lineSpacing_, &QComboBox::currentIndexChanged, this, followChoice);
    spacingForm->addRow(MessageText(kBefore), before_);
    spacingForm->addRow(MessageText(kAfter), after_);
    spacingForm->addRow(MessageText(kLineSpacing), lineSpacing_);
    spacingForm->addRow(MessageText(kAt), lineSpacingAt_);
    layout->addWidget(spacing);

    auto* buttons = NewOKCancelButtons(*this);
    layout->addWidget(buttons);
}

TParagraphValues TParagraphDialog::Values() const {
    TParagraphValues values;
    values.Alignment = Qt::Alignment(kAlignments[static_cast<size_t>(alignment_->currentIndex())]);
    values.LeftIndent = left_->value();
    values.RightIndent = right_->value();
    values.FirstIndent = first_->value();
    values.SpaceBefore = before_->value();
    values.SpaceAfter = after_->value();
    // Right for the fixed entries too, since followChoice has put 100, 150 or 200 in the disabled
    // box.
    values.LineSpacing = lineSpacingAt_->value();
    return values;
}

}  // namespace kestrio::editor
