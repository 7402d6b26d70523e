// The Font (Standard) and Font (Advanced) dialogs; texts come from the kit's message tables.
#include "ui/editor/font_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/editor/dialog_buttons.h"
#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Builds one of two forms from the font values it is given and hands back the values the operator
// left in it; it does not touch the document. Both forms have name and size. The standard one adds
// a single style box, the advanced one check boxes, a colour button and character spacing.
// Values() starts from the initial values, so whatever a form has no control for comes back as it
// went in and the caller sees no change there. The colour lives in a member, not in a widget, and
// the button only shows it.
constexpr int kFontTitle = 231;
constexpr int kFontName = 232;
constexpr int kFontStyle = 233;
constexpr int kFontSize = 234;
constexpr int kRegular = 235;
constexpr int kBoldItalic = 236;
constexpr int kEffects = 237;
constexpr int kUnderline = 238;
constexpr int kStrikeout = 239;
constexpr int kOverline = 240;
constexpr int kAllCapitals = 241;
constexpr int kColour = 242;
constexpr int kCharacterSpacing = 245;
constexpr int kSpacing = 246;
constexpr int kAdvancedTitle = 257;
// Spacing beyond this makes a line of one character per screen.
constexpr int kMaxCharSpacing = 100;

// The ampersand marks a menu shortcut letter; in a combo box entry it would be shown as a plain
// character.
QString CommandCaption(TEditorCommand command) {
    return MessageText(CommandMessages(command).Caption).remove(u'&');
}

// The style box's entries, in this order.
enum TStyleEntry { kStyleRegular, kStyleItalic, kStyleBold, kStyleBoldItalic };

}  // namespace

// The kind decides which controls exist, and Values() must read only those. Widgets are children
// of the dialog or of its group boxes, so Qt deletes them with it.
TFontDialog::TFontDialog(TKind kind, const TFontValues& initial, QWidget* parent)
    : QDialog(parent), kind_(kind), initial_(initial), color_(initial.Color) {
    const bool advanced = kind == TKind::Advanced;
    setObjectName(advanced ? QStringLiteral("FontAdvancedDialog")
                           : QStringLiteral("FontStandardDialog"));
    setWindowTitle(MessageText(advanced ? kAdvancedTitle : kFontTitle));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    family_ = new QFontComboBox(this);
    family_->setObjectName(QStringLiteral("fontName"));
    family_->setEditable(true);
    // Comes before the edit text is set, because choosing the current font writes the matched
    // family into the edit field and would overwrite it.
    family_->setCurrentFont(QFont(initial.Family));
    // A family the font database does not know stays as the document has it.
    family_->setEditText(initial.Family);
    form->addRow(MessageText(kFontName), family_);

    if (!advanced) {
        style_ = new QComboBox(this);
        style_->setObjectName(QStringLiteral("fontStyle"));
        // The entries must be added in the order of TStyleEntry, since the index is used as its
        // value here and in Values().
        style_->addItem(MessageText(kRegular));
        style_->addItem(CommandCaption(TEditorCommand::Italic));
        style_->addItem(CommandCaption(TEditorCommand::Bold));
        style_->addItem(MessageText(kBoldItalic));
        // The enum values add up: bold is 2 and italic 1, so both together give 3, the bold italic
        // entry, and neither gives 0, regular.
        style_->setCurrentIndex((initial.Bold ? kStyleBold : kStyleRegular) +
                                (initial.Italic ? kStyleItalic : kStyleRegular));
        form->addRow(MessageText(kFontStyle), style_);
    }

    size_ = new QSpinBox(this);
    size_->setObjectName(QStringLiteral("fontSize"));
    // The range has to be set before the value: a new spin box stops at 99 and would cut a size of
    // 120 down to that.
    size_->setRange(kMinFontSize, kMaxFontSize);
    size_->setValue(std::clamp(initial.Size, kMinFontSize, kMaxFontSize));
    form->addRow(MessageText(kFontSize), size_);

    if (advanced) {
        auto* effects = new QGroupBox(MessageText(kEffects), this);
        auto* grid = new QGridLayout(effects);
        // Takes the member pointer by reference, so the new box is stored in the dialog for
        // Values() to read.
        auto check = [&](QCheckBox*& box, const QString& caption, const char* name, bool on,
                         int row, int column) {
            box = new QCheckBox(caption, effects);
            box->setObjectName(QString::fromLatin1(name));
            box->setChecked(on);
            grid->addWidget(box, row, column);
        };
        check(bold_, CommandCaption(TEditorCommand::Bold), "fontBold", initial.Bold, 0, 0);
        check(italic_, CommandCaption(TEditorCommand::Italic), "fontItalic", initial.Italic, 0, 1);
        check(underline_, MessageText(kUnderline), "fontUnderline", initial.Underline, 1, 0);
        check(strikeOut_, MessageText(kStrikeout), "fontStrikeout", initial.StrikeOut, 1, 1);
        check(overline_, MessageText(kOverline), "fontOverline", initial.Overline, 2, 0);
        check(allCaps_, MessageText(kAllCapitals), "fontAllCapitals", initial.AllCaps, 2, 1);
        layout->addWidget(effects);

        auto* more = new QFormLayout;
        colorButton_ = new QToolButton(this);
        colorButton_->setObjectName(QStringLiteral("fontColour"));
        connect(colorButton_, &QToolButton::clicked, this, [this] { ChooseColor(); });
        more->addRow(MessageText(kColour), colorButton_);
        spacing_ = new QSpinBox(this);
        spacing_->setObjectName(QStringLiteral("fontSpacing"));
        // Negative spacing draws characters closer together. The range comes first here too, as
        // the default minimum of 0 would turn -5 into 0.
        spacing_->setRange(-kMaxCharSpacing, kMaxCharSpacing);
        spacing_->setValue(initial.CharSpacing);
        more->addRow(MessageText(kSpacing), spacing_);
        auto* spacingGroup = new QGroupBox(MessageText(kCharacterSpacing), this);
        spacingGroup->setLayout(more);
        layout->addWidget(spacingGroup);
        // Paints the first swatch, which needs the button created above.
        ShowColor();
    }

    auto* buttons = NewOKCancelButtons(*this);
    layout->addWidget(buttons);
}

TFontValues TFontDialog::Values() const {
    // Copying the initial values keeps underline, colour, spacing and the rest unchanged in the
    // standard form.
    TFontValues values = initial_;
    values.Family = family_->currentText().trimmed();
    values.Size = size_->value();
    if (kind_ == TKind::Standard) {
        const int entry = style_->currentIndex();
        values.Bold = entry == kStyleBold || entry == kStyleBoldItalic;
        values.Italic = entry == kStyleItalic || entry == kStyleBoldItalic;
        // Returns before the check boxes and the spacing box are read, because the standard form
        // never creates them.
        return values;
    }
    values.Bold = bold_->isChecked();
    values.Italic = italic_->isChecked();
    values.Underline = underline_->isChecked();
    values.StrikeOut = strikeOut_->isChecked();
    values.Overline = overline_->isChecked();
    values.AllCaps = allCaps_->isChecked();
    // Stays invalid when the text had no colour and none was chosen, which the caller takes as no
    // colour change.
    values.Color = color_;
    values.CharSpacing = spacing_->value();
    return values;
}

void TFontDialog::SetColor(const QColor& color) {
    color_ = color;
    ShowColor();
}

void TFontDialog::ChooseColor() {
    // The picker opens on black when there is no colour yet. Cancelling it gives an invalid
    // colour, and the check below then keeps the old one.
    const QColor chosen = QColorDialog::getColor(color_.isValid() ? color_ : QColor(Qt::black),
                                                 this, MessageText(kColour).remove(u'&'));
    if (chosen.isValid()) {
        SetColor(chosen);
    }
}

void TFontDialog::ShowColor() {
    // The standard form has no colour button, yet SetColor may be called on it; the colour is then
    // stored without being shown.
    if (colorButton_ == nullptr) {
        return;
    }
    QPixmap swatch(32, 14);
    // Black is only what is shown for a missing colour; the member itself stays invalid.
    swatch.fill(color_.isValid() ? color_ : QColor(Qt::black));
    // The painter is a temporary and finishes with this statement, before the pixmap goes into the
    // icon. The outline of a rectangle reaches one pixel past its width and height, so 31 by 13
    // just fits the 32 by 14 swatch.
    QPainter(&swatch).drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
    colorButton_->setIcon(QIcon(swatch));
    // Without this the button would scale the swatch down to its default icon size.
    colorButton_->setIconSize(swatch.size());
}

}  // namespace kestrio::editor
