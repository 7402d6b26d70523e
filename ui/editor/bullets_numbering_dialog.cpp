// The Bullets and Numbering dialog; texts come from the kit's message tables.
#include "ui/editor/bullets_numbering_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/editor/dialog_buttons.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Presents the list styles as rows of a list widget and translates between row and
// QTextListFormat::Style. Row 0 is no list, and row n stands for OfferedStyles()[n - 1];
// ListDecimal at index 3 is row 4. The constructor fills the rows in that order and then calls
// SetChoice, and Choice reverses the mapping, so the rows and the table must change together.
constexpr int kTitle = 410;
constexpr int kBulleted = 411;
constexpr int kNumbered = 412;
constexpr int kNone = 413;
constexpr int kDecimal = 424;  // the five numbering styles follow in this order

}  // namespace

const std::vector<QTextListFormat::Style>& TBulletsNumberingDialog::OfferedStyles() {
    static const std::vector<QTextListFormat::Style> kStyles = {
        QTextListFormat::ListDisc,       QTextListFormat::ListCircle,
        QTextListFormat::ListSquare,     QTextListFormat::ListDecimal,
        QTextListFormat::ListLowerAlpha, QTextListFormat::ListUpperAlpha,
        QTextListFormat::ListLowerRoman, QTextListFormat::ListUpperRoman,
    };
    return kStyles;
}

TBulletsNumberingDialog::TBulletsNumberingDialog(std::optional<QTextListFormat::Style> current,
                                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("BulletsNumberingDialog"));
    setWindowTitle(MessageText(kTitle));
    auto* layout = new QVBoxLayout(this);
    styles_ = new QListWidget(this);
    styles_->setObjectName(QStringLiteral("listStyles"));
    // An ampersand marks a shortcut letter on buttons and menus, but a list row would show it as a
    // character.
    styles_->addItem(MessageText(kNone).remove(u'&'));
    const QString bulleted = MessageText(kBulleted);
    // Disc, circle and square, in the order of the first three offered styles.
    const QString bullets[] = {QStringLiteral("\u25CF"), QStringLiteral("\u25CB"),
                               QStringLiteral("\u25A0")};
    for (const QString& bullet : bullets) {
        styles_->addItem(bulleted + QStringLiteral("  ") + bullet);
    }
    const QString numbered = MessageText(kNumbered);
    // Messages 424 to 428 fill rows 4 to 8, matching ListDecimal to ListUpperRoman.
    for (int row = kDecimal; row < kDecimal + 5; ++row) {
        styles_->addItem(numbered + QStringLiteral("  ") + MessageText(row));
    }
    layout->addWidget(styles_);
    // Must follow the filling of the list, since a row can be made current only once it exists.
    SetChoice(current);

    auto* buttons = NewOKCancelButtons(*this);
    connect(styles_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

std::optional<QTextListFormat::Style> TBulletsNumberingDialog::Choice() const {
    const int row = styles_->currentRow();
    // currentRow() is -1 when nothing is current; that counts as no list, just like row 0.
    if (row <= 0) {
        return std::nullopt;
    }
    return OfferedStyles()[static_cast<size_t>(row - 1)];
}

void TBulletsNumberingDialog::SetChoice(std::optional<QTextListFormat::Style> style) {
    int row = 0;
    if (style) {
        const auto& offered = OfferedStyles();
        const auto found = std::find(offered.begin(), offered.end(), *style);
        // A style the dialog does not offer (from another program) shows as the first bullet.
        row = found == offered.end() ? 1 : static_cast<int>(found - offered.begin()) + 1;
    }
    styles_->setCurrentRow(row);
}

}  // namespace kestrio::editor
