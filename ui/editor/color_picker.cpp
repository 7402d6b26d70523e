// The popup colour grid of the colour commands and its standard colours.
#include "ui/editor/color_picker.h"

#include <QApplication>
#include <QColorDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Shows a popup with a default button, a grid of standard colours and a button for the full colour
// dialog. The outcome is told in two signals: ColorChosen when a colour is picked, with an invalid
// colour standing for the default, and then Finished, once, however the picker goes away. Picking,
// hiding and being replaced by a newer picker all lead to Finish, where finished_ lets only the
// first call through; the destructor covers a picker destroyed while open. OpenPicker remembers
// the one current picker.
constexpr int kColumns = 8;
constexpr int kCellSize = 18;
constexpr int kSwatchSize = 12;
constexpr int kMoreColoursRow = 491;

// A QPointer, so a picker destroyed together with its window leaves null here and not a dangling
// pointer.
QPointer<TColorPicker>& OpenPicker() {
    static QPointer<TColorPicker> picker;
    return picker;
}

QIcon SwatchIcon(const QColor& color) {
    QPixmap pixmap(kSwatchSize, kSwatchSize);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(QColor(128, 128, 128));
    // A one-pixel outline covers one pixel more than the given size, so 11 by 11 frames the 12 by
    // 12 swatch exactly. The grey edge keeps white visible.
    painter.drawRect(0, 0, kSwatchSize - 1, kSwatchSize - 1);
    return QIcon(pixmap);
}

// A menu-style caption: the access-key marker is not shown on a push button of the grid.
QString WithoutAccessKey(QString caption) {
    return caption.remove(u'&');
}

}  // namespace

const std::array<TStandardColor, kStandardColorCount>& StandardColors() {
    // The order is that of the grid, and the name of colour i is message row 493 + i, up to 532
    // for white.
    static const std::array<TStandardColor, kStandardColorCount> kColors = {{
        {QColor(0x00, 0x00, 0x00), 493}, {QColor(0x99, 0x33, 0x00), 494},
        {QColor(0x33, 0x33, 0x00), 495}, {QColor(0x00, 0x33, 0x00), 496},
        {QColor(0x00, 0x33, 0x66), 497}, {QColor(0x00, 0x00, 0x80), 498},
        {QColor(0x33, 0x33, 0x99), 499}, {QColor(0x33, 0x33, 0x33), 500},
        {QColor(0x80, 0x00, 0x00), 501}, {QColor(0xFF, 0x66, 0x00), 502},
        {QColor(0x80, 0x80, 0x00), 503}, {QColor(0x00, 0x80, 0x00), 504},
        {QColor(0x00, 0x80, 0x80), 505}, {QColor(0x00, 0x00, 0xFF), 506},
        {QColor(0x66, 0x66, 0x99), 507}, {QColor(0x80, 0x80, 0x80), 508},
        {QColor(0xFF, 0x00, 0x00), 509}, {QColor(0xFF, 0x99, 0x00), 510},
        {QColor(0x99, 0xCC, 0x00), 511}, {QColor(0x33, 0x99, 0x66), 512},
        {QColor(0x33, 0xCC, 0xCC), 513}, {QColor(0x33, 0x66, 0xFF), 514},
        {QColor(0x80, 0x00, 0x80), 515}, {QColor(0x96, 0x96, 0x96), 516},
        {QColor(0xFF, 0x00, 0xFF), 517}, {QColor(0xFF, 0xCC, 0x00), 518},
        {QColor(0xFF, 0xFF, 0x00), 519}, {QColor(0x00, 0xFF, 0x00), 520},
        {QColor(0x00, 0xFF, 0xFF), 521}, {QColor(0x00, 0xCC, 0xFF), 522},
        {QColor(0x99, 0x33, 0x66), 523}, {QColor(0xC0, 0xC0, 0xC0), 524},
        {QColor(0xFF, 0x99, 0xCC), 525}, {QColor(0xFF, 0xCC, 0x99), 526},
        {QColor(0xFF, 0xFF, 0x99), 527}, {QColor(0xCC, 0xFF, 0xCC), 528},
        {QColor(0xCC, 0xFF, 0xFF), 529}, {QColor(0x99, 0xCC, 0xFF), 530},
        {QColor(0xCC, 0x99, 0xFF), 531}, {QColor(0xFF, 0xFF, 0xFF), 532},
    }};
    return kColors;
}

TColorPicker::TColorPicker(const QString& defaultCaption, const QColor& current, QWidget* parent)
    : QFrame(parent, Qt::Popup), current_(current) {
    setObjectName(QStringLiteral("ColorPicker"));
    // One picker at a time: a second command's picker replaces the first.
    if (TColorPicker* open = OpenPicker().data(); open != nullptr) {
        // Closing a visible picker hides it, and hideEvent then calls Finish.
        open->close();
        open->Finish();  // also when it was never shown
    }
    // Entered only now: any earlier, the check above would find this picker and finish it.
    OpenPicker() = this;
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    defaultButton_ = new QToolButton(this);
    defaultButton_->setObjectName(QStringLiteral("colorDefault"));
    defaultButton_->setText(WithoutAccessKey(defaultCaption));
    defaultButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    defaultButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    defaultButton_->setCheckable(true);
    defaultButton_->setChecked(!current.isValid());
    connect(defaultButton_, &QToolButton::clicked, this, [this] { Choose(QColor()); });
    layout->addWidget(defaultButton_);

    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    for (int i = 0; i < kStandardColorCount; ++i) {
        const TStandardColor& standard = StandardColors()[i];
        auto* cell = new QToolButton(this);
        cell->setObjectName(QStringLiteral("colorCell%1").arg(i));
        cell->setIcon(SwatchIcon(standard.Color));
        cell->setFixedSize(kCellSize, kCellSize);
        cell->setAutoRaise(true);
        cell->setToolTip(MessageText(standard.NameRow));
        cell->setCheckable(true);
        // The validity test matters because an invalid colour's rgb() is black: without it the
        // black cell would be checked along with the default button.
        cell->setChecked(current.isValid() && current.rgb() == standard.Color.rgb());
        const QColor color = standard.Color;
        connect(cell, &QToolButton::clicked, this, [this, color] { Choose(color); });
        // With eight columns, index 16 (red) lands in row 2, column 0.
        grid->addWidget(cell, i / kColumns, i % kColumns);
        cells_.push_back(cell);
    }
    layout->addLayout(grid);

    moreButton_ = new QToolButton(this);
    moreButton_->setObjectName(QStringLiteral("colorMore"));
    moreButton_->setText(WithoutAccessKey(MessageText(kMoreColoursRow)));
    moreButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    moreButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(moreButton_, &QToolButton::clicked, this, [this] { ChooseMoreColors(); });
    layout->addWidget(moreButton_);
}

TColorPicker::~TColorPicker() {
    // Destroyed with its window while open: the picker still closes once to the program.
    if (!finished_) {
        // Finish is not used here because it would also schedule the deletion that is already
        // under way.
        finished_ = true;
        Q_EMIT Finished();
    }
}

TColorPicker* TColorPicker::Current() {
    return OpenPicker().data();
}

void TColorPicker::SetAnchor(QWidget* anchor) {
    anchor_ = anchor;
}

void TColorPicker::Popup() {
    QWidget* anchor = anchor_.data();
    if (anchor == nullptr || !anchor->isVisible()) {
        PopupAt(QCursor::pos());
        return;
    }
    // The anchor's lower left corner, so the popup opens directly beneath it.
    PopupAt(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void TColorPicker::PopupAt(const QPoint& globalPosition) {
    // The size must be settled first, since the limits below use width() and height().
    adjustSize();
    QPoint position = globalPosition;
    if (const QScreen* screen = QApplication::screenAt(globalPosition)) {
        const QRect available = screen->availableGeometry();
        // On a screen whose available area runs from 0 to 1919, a picker 160 wide asked for at
        // 1900 moves to 1759. The left and top limits are applied last, so they win when the
        // picker is larger than the screen.
        position.setX(std::min(position.x(), available.right() - width()));
        position.setY(std::min(position.y(), available.bottom() - height()));
        position.setX(std::max(position.x(), available.left()));
        position.setY(std::max(position.y(), available.top()));
    }
    move(position);
    show();
}

QAbstractButton* TColorPicker::CellButton(int index) const {
    if (index < 0 || index >= static_cast<int>(cells_.size())) {
        return nullptr;
    }
    return cells_[index];
}

QAbstractButton* TColorPicker::DefaultButton() const {
    return defaultButton_;
}

QAbstractButton* TColorPicker::MoreColorsButton() const {
    return moreButton_;
}

void TColorPicker::Choose(const QColor& color) {
    if (finished_) {
        return;
    }
    // Sent before closing, because close() hides a visible popup and that already emits Finished.
    Q_EMIT ColorChosen(color);
    close();
    // Needed when the popup is already hidden, as after the colour dialog: close() then brings no
    // hideEvent.
    Finish();
}

void TColorPicker::ChooseMoreColors() {
    // The popup goes away first: a popup open behind a modal dialog would take its input.
    choosingMore_ = true;
    // With choosingMore_ set, hideEvent does not finish the picker, which must live on until the
    // dialog returns.
    hide();
    const QColor initial = current_.isValid() ? current_ : QColor(Qt::black);
    const QColor chosen = QColorDialog::getColor(initial, parentWidget(),
                                                 WithoutAccessKey(MessageText(kMoreColoursRow)));
    choosingMore_ = false;
    // A cancelled dialog returns an invalid colour. It must not reach Choose, where that would
    // mean the default colour.
    if (chosen.isValid()) {
        Choose(chosen);
    }
    // Ends the picker after a cancelled dialog; after a choice it does nothing.
    Finish();
}

void TColorPicker::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (!choosingMore_) {
        Finish();
    }
}

void TColorPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TColorPicker::Finish() {
    if (finished_) {
        return;
    }
    // Set before the signal, so a handler that closes the picker cannot cause a second Finished.
    finished_ = true;
    // Cleared before the signal, so handlers of Finished no longer get this picker from Current().
    if (OpenPicker() == this) {
        OpenPicker() = nullptr;
    }
    Q_EMIT Finished();
    // Deletion waits for the event loop because this may run inside the picker's own click or hide
    // handling.
    deleteLater();
}

}  // namespace kestrio::editor
