// The Background dialog; texts come from the kit's message tables, the picture goes through
// the editor kit's reading of pictures from outside.
#include "ui/editor/background_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/editor/clipboard_formats.h"
#include "ui/editor/dialog_buttons.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Lets the operator pick a background picture and its placement on a copy, value_, which the
// caller reads back through Value(). The open and clear buttons change the picture and end in
// ShowPicture, which redraws the preview and enables the placement buttons only while there is a
// picture. The radio buttons store their choice through SetPlacement. Clearing the picture leaves
// the placement in value_, so a picture opened afterwards takes it up again; a missing picture
// becomes bsNoBitmap only in Value().
constexpr int kNone = 201;
constexpr int kPictureFilter = 211;
constexpr int kErrorTitle = 213;
constexpr int kCannotReadPicture = 221;
constexpr int kTitle = 286;
constexpr int kBackgroundPicture = 381;
constexpr int kOpenPicture = 382;
constexpr int kClear = 383;
constexpr int kPosition = 384;
constexpr int kCentred = 385;
constexpr int kStretched = 386;
constexpr int kTiled = 387;
// Preview width in pixels; the height is half of it, 80.
constexpr int kPreviewSize = 160;

}  // namespace

TBackgroundDialog::TBackgroundDialog(const doc::TRVBackground& initial, QWidget* parent)
    : QDialog(parent), value_(initial) {
    setObjectName(QStringLiteral("BackgroundDialog"));
    setWindowTitle(MessageText(kTitle));
    auto* layout = new QVBoxLayout(this);

    auto* pictureGroup = new QGroupBox(MessageText(kBackgroundPicture), this);
    auto* pictureLayout = new QVBoxLayout(pictureGroup);
    preview_ = new QLabel(pictureGroup);
    preview_->setObjectName(QStringLiteral("backgroundPreview"));
    preview_->setMinimumSize(kPreviewSize, kPreviewSize / 2);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    pictureLayout->addWidget(preview_);
    // Made without a parent: addLayout below hands it to pictureLayout, which then owns it.
    auto* pictureButtons = new QHBoxLayout;
    auto* open = new QPushButton(MessageText(kOpenPicture), pictureGroup);
    open->setObjectName(QStringLiteral("backgroundOpen"));
    auto* clear = new QPushButton(MessageText(kClear), pictureGroup);
    clear->setObjectName(QStringLiteral("backgroundClear"));
    pictureButtons->addWidget(open);
    pictureButtons->addWidget(clear);
    pictureLayout->addLayout(pictureButtons);
    layout->addWidget(pictureGroup);
    connect(open, &QPushButton::clicked, this, [this] { BrowsePicture(); });
    connect(clear, &QPushButton::clicked, this, [this] { ClearPicture(); });

    auto* placement = new QGroupBox(MessageText(kPosition), this);
    auto* placementLayout = new QHBoxLayout(placement);
    tiled_ = new QRadioButton(MessageText(kTiled), placement);
    tiled_->setObjectName(QStringLiteral("backgroundTiled"));
    centred_ = new QRadioButton(MessageText(kCentred), placement);
    centred_->setObjectName(QStringLiteral("backgroundCentred"));
    stretched_ = new QRadioButton(MessageText(kStretched), placement);
    stretched_->setObjectName(QStringLiteral("backgroundStretched"));
    // The group shows nothing itself. It keeps one button checked at a time and gives one signal
    // for all three.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* button : {tiled_, centred_, stretched_}) {
        group->addButton(button);
        placementLayout->addWidget(button);
    }
    layout->addWidget(placement);
    // Needs the radio buttons to exist, as it checks one of them. A style without a case there,
    // such as bsNoBitmap, is shown and stored as bsTiled.
    SetPlacement(initial.Style);
    connect(group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        SetPlacement(button == centred_     ? doc::bsCentered
                     : button == stretched_ ? doc::bsStretched
                                            : doc::bsTiled);
    });

    auto* buttons = NewOKCancelButtons(*this);
    layout->addWidget(buttons);
    // Comes last because it works on the preview and the radio buttons made above.
    ShowPicture();
}

// Works on a copy, so dropping an empty picture here leaves value_ and the open dialog as they
// were.
doc::TRVBackground TBackgroundDialog::Value() const {
    doc::TRVBackground value = value_;
    if (!value.Bitmap || value.Bitmap->Empty()) {
        value.Bitmap.reset();
        value.Style = doc::bsNoBitmap;
    }
    return value;
}

bool TBackgroundDialog::LoadPictureFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The view borrows the memory of bytes, which lives until the end of this method.
    std::shared_ptr<doc::TGraphic> picture =
        GraphicFromBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!picture) {
        return false;
    }
    // First write to value_: both failing returns come earlier, so a bad file leaves the old
    // picture and preview in place.
    value_.Bitmap = std::move(picture);
    if (value_.Style == doc::bsNoBitmap) {
        SetPlacement(doc::bsTiled);
    }
    ShowPicture();
    return true;
}

void TBackgroundDialog::ClearPicture() {
    value_.Bitmap.reset();
    ShowPicture();
}

// setChecked does not raise buttonClicked, so the click handler can call this without starting
// itself again.
void TBackgroundDialog::SetPlacement(int32_t style) {
    switch (style) {
        case doc::bsCentered:
            centred_->setChecked(true);
            break;
        case doc::bsStretched:
            stretched_->setChecked(true);
            break;
        case doc::bsTiledAndScrolled:
            // Shown as tiled; kept as it is unless the operator picks another placement.
            tiled_->setChecked(true);
            value_.Style = style;
            return;
        default:
            tiled_->setChecked(true);
            style = doc::bsTiled;
            break;
    }
    value_.Style = style;
}

void TBackgroundDialog::BrowsePicture() {
    // The button caption doubles as the window title, so its & shortcut mark is taken out.
    const QString path = QFileDialog::getOpenFileName(this, MessageText(kOpenPicture).remove(u'&'),
                                                      QString(), QtFileFilter(kPictureFilter));
    // An empty path means the operator cancelled, which is no error.
    if (path.isEmpty()) {
        return;
    }
    if (!LoadPictureFile(path)) {
        QMessageBox::warning(this, MessageText(kErrorTitle),
                             MessageText(kCannotReadPicture, QFileInfo(path).fileName()));
    }
}

void TBackgroundDialog::ShowPicture() {
    // The same test as in Value(), so the preview and the result agree on whether there is a
    // picture.
    const bool has = value_.Bitmap && !value_.Bitmap->Empty();
    for (QRadioButton* button : {tiled_, centred_, stretched_}) {
        button->setEnabled(has);
    }
    if (!has) {
        // A QLabel holds either a pixmap or a text, and setting one drops the other, so the text
        // has to be set last here and the pixmap last below.
        preview_->setPixmap(QPixmap());
        preview_->setText(MessageText(kNone));
        return;
    }
    const QImage image = ImageOfGraphic(*value_.Bitmap);
    preview_->setText(QString());
    // Fits the picture into 160 by 80 without distortion: 400 by 400 becomes 80 by 80. Small
    // pictures are enlarged in the same way.
    preview_->setPixmap(QPixmap::fromImage(image).scaled(
        kPreviewSize, kPreviewSize / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace kestrio::editor
