// The Insert Symbol dialog: a 16-column grid of the characters of one Unicode range, shown in
// the chosen font.
#include "ui/editor/symbol_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>

#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Builds a character map and hands back one chosen code point with the font it was shown in. The
// constructor creates the widgets, connects their signals and fills the grid once; after that a
// change of font or range runs FillGrid again, and a change of selection runs ShowCode. The grid
// itself is the only store of the choice: each cell carries its code point as user data, and
// Character reads it back for the code label, the Insert button and the caller.
constexpr int kColumns = 16;

// Both ends are inclusive, so a range holds Last - First + 1 characters.
struct TCharacterRange {
    const char* Name;
    char32_t First;
    char32_t Last;
};

// Ranges that hold symbols an article needs; names are the Unicode block names.
constexpr TCharacterRange kRanges[] = {
    {"Basic Latin", 0x0020, 0x007F},
    {"Latin-1 Supplement", 0x00A0, 0x00FF},
    {"Latin Extended-A", 0x0100, 0x017F},
    {"Greek and Coptic", 0x0370, 0x03FF},
    {"Cyrillic", 0x0400, 0x04FF},
    {"General Punctuation", 0x2000, 0x206F},
    {"Currency Symbols", 0x20A0, 0x20CF},
    {"Letterlike Symbols", 0x2100, 0x214F},
    {"Number Forms", 0x2150, 0x218F},
    {"Arrows", 0x2190, 0x21FF},
    {"Mathematical Operators", 0x2200, 0x22FF},
    {"Enclosed Alphanumerics", 0x2460, 0x24FF},
    {"Box Drawing", 0x2500, 0x257F},
    {"Geometric Shapes", 0x25A0, 0x25FF},
    {"Miscellaneous Symbols", 0x2600, 0x26FF},
    {"CJK Symbols and Punctuation", 0x3000, 0x303F},
    {"Halfwidth and Fullwidth Forms", 0xFF00, 0xFFEF},
};

// Goes through UCS-4, so a character above U+FFFF would become a surrogate pair; the ranges above
// all stay below that.
QString TextOf(char32_t character) {
    return QString::fromUcs4(&character, 1);
}

}  // namespace

TSymbolDialog::TSymbolDialog(const QString& fontFamily, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SymbolDialog"));
    setWindowTitle(MessageText(432));
    Font = new QFontComboBox(this);
    Font->setObjectName(QStringLiteral("Font"));
    // An empty family leaves the font box on the font it starts with.
    if (!fontFamily.isEmpty()) {
        Font->setCurrentFont(QFont(fontFamily));
    }
    Subset = new QComboBox(this);
    Subset->setObjectName(QStringLiteral("Subset"));
    // Items are added in the order of kRanges, so an index in this box is also an index into the
    // array. FillGrid and SelectCharacter both depend on that.
    for (const TCharacterRange& range : kRanges) {
        Subset->addItem(QString::fromLatin1(range.Name));
    }
    Characters = new QTableWidget(this);
    Characters->setObjectName(QStringLiteral("Characters"));
    Characters->setColumnCount(kColumns);
    Characters->horizontalHeader()->hide();
    Characters->verticalHeader()->hide();
    Characters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Characters->setSelectionMode(QAbstractItemView::SingleSelection);
    Characters->horizontalHeader()->setDefaultSectionSize(28);
    Characters->verticalHeader()->setDefaultSectionSize(28);
    Code = new QLabel(this);
    Code->setObjectName(QStringLiteral("Code"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(MessageText(433), this), 0, 0);
    fields->addWidget(Font, 0, 1);
    fields->addWidget(new QLabel(MessageText(434), this), 0, 2);
    fields->addWidget(Subset, 0, 3);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel(MessageText(435), this));
    codeRow->addWidget(Code);
    codeRow->addStretch();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* insert = buttons->addButton(MessageText(438), QDialogButtonBox::AcceptRole);
    insert->setObjectName(QStringLiteral("InsertButton"));
    QPushButton* close = buttons->addButton(MessageText(188), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    // With no cell selected Character() is 0, and Insert then leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Character() != 0) {
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(Characters);
    layout->addLayout(codeRow);
    layout->addWidget(buttons);
    resize(560, 420);

    // Connected only now because adding the first item to Subset changes its current index; an
    // earlier connection would run FillGrid before Characters and Code exist. The first fill is
    // therefore called by hand below.
    connect(Font, &QFontComboBox::currentFontChanged, this, [this] { FillGrid(); });
    connect(Subset, &QComboBox::currentIndexChanged, this, [this] { FillGrid(); });
    connect(Characters, &QTableWidget::itemSelectionChanged, this, [this] { ShowCode(); });
    connect(Characters, &QTableWidget::itemDoubleClicked, this, [this] { accept(); });
    FillGrid();
}

void TSymbolDialog::FillGrid() {
    // The box reports -1 when it has no current item; the first range stands in for that.
    const TCharacterRange& range = kRanges[std::max(Subset->currentIndex(), 0)];
    const int count = static_cast<int>(range.Last - range.First + 1);
    Characters->clearContents();
    // Rounds up to whole rows: the 96 characters of Basic Latin give (96 + 15) / 16 = 6 rows, and
    // a range of 97 would get a seventh.
    Characters->setRowCount((count + kColumns - 1) / kColumns);
    QFont shown = Font->currentFont();
    shown.setPointSize(12);
    for (int i = 0; i < count; ++i) {
        const char32_t character = range.First + static_cast<char32_t>(i);
        auto* cell = new QTableWidgetItem(TextOf(character));
        cell->setTextAlignment(Qt::AlignCenter);
        cell->setFont(shown);
        // Character() reads this value back with toUInt, so the role and the type must match
        // there.
        cell->setData(Qt::UserRole, static_cast<uint>(character));
        Characters->setItem(i / kColumns, i % kColumns, cell);
    }
    // The old cells are gone, so the label is refreshed here instead of waiting for a selection
    // signal.
    ShowCode();
}

// Pads to at least four hexadecimal digits: 0x41 is shown as U+0041 and 0x20AC as U+20AC. toUpper
// is needed because arg writes the digits in lower case.
void TSymbolDialog::ShowCode() {
    const char32_t character = Character();
    Code->setText(character == 0 ? QString()
                                 : QStringLiteral("U+%1")
                                       .arg(static_cast<uint>(character), 4, 16, QChar(u'0'))
                                       .toUpper());
}

// Zero can stand for "nothing selected" because no range contains U+0000.
char32_t TSymbolDialog::Character() const {
    const QList<QTableWidgetItem*> selected = Characters->selectedItems();
    if (selected.isEmpty()) {
        return 0;
    }
    return static_cast<char32_t>(selected.first()->data(Qt::UserRole).toUInt());
}

QString TSymbolDialog::FontFamily() const {
    return Font->currentFont().family();
}

// Setting the range first matters: the index change refills the grid through its signal, so the
// target cell exists when it is made current. U+00E9 lies in Latin-1 Supplement at offset 0x49 =
// 73, which is row 4, column 9. A character outside every range changes nothing.
void TSymbolDialog::SelectCharacter(char32_t character) {
    for (int i = 0; i < static_cast<int>(std::size(kRanges)); ++i) {
        if (character >= kRanges[i].First && character <= kRanges[i].Last) {
            Subset->setCurrentIndex(i);
            const int offset = static_cast<int>(character - kRanges[i].First);
            Characters->setCurrentCell(offset / kColumns, offset % kColumns);
            return;
        }
    }
}

}  // namespace kestrio::editor
