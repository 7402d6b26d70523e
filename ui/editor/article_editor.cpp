// The article editor: loading the bound BLOB field into the document and the QTextDocument,
// entering edit state on the operator's first change, writing the document back on post, and
// the editor's own look (margins, fixed text width, the tiled background).
#include "ui/editor/article_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "document/default_style_sheet.h"
#include "document/document_error.h"
#include "document/rtf_reader.h"
#include "document/unicode_text.h"
#include "platform/dataset/database_error.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/bridge_properties.h"

namespace kestrio::editor {

using namespace kestrio::doc;

namespace {

// The field's bytes are code page 936 text when they are neither RVF nor RTF.
constexpr unsigned kPlainTextCodePage = 936;

constexpr int kLeftMargin = 38;
constexpr int kRightMargin = 1;
constexpr int kTopMargin = 5;
constexpr int kBottomMargin = 5;
constexpr int kTextWidth = 770;

constexpr int kBackgroundWidth = 1025;
constexpr int kBackgroundHeight = 99;

bool AllZero(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

QColor ToQColor(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

bool IsPlainColor(TColor color) {
    return color != clNone && (static_cast<uint32_t>(color) & 0xFF000000u) == 0;
}

}  // namespace

std::shared_ptr<TGraphic> ArticleBackgroundPicture() {
    static const std::string bytes = [] {
        // Four colours: paper, the strip, its lighter edge and the stitch marks on it. An indexed
        // image keeps the stored BMP (which every article carries) near 100 KB.
        QImage image(kBackgroundWidth, kBackgroundHeight, QImage::Format_Indexed8);
        image.setColorTable(
            {qRgb(255, 255, 255), qRgb(46, 58, 74), qRgb(104, 122, 146), qRgb(176, 188, 204)});
        for (int y = 0; y < kBackgroundHeight; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < kBackgroundWidth; ++x) {
                uchar index = 0;
                if (x < 26) {
                    index = 1;
                    // A row of small marks down the strip, three per tile.
                    if (x >= 11 && x <= 14 && (y % 33) >= 15 && (y % 33) <= 18) {
                        index = 3;
                    }
                } else if (x < 29) {
                    index = 2;
                }
                line[x] = index;
            }
        }
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "BMP");
        writer.write(image);
        return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
    }();
    auto picture = std::make_shared<TBitmap>();
    picture->LoadFromBytes(bytes);
    return picture;
}

class TArticleEditor::TFieldLink : public dataset::TDataLink {
  public:
    explicit TFieldLink(TArticleEditor& editor) : editor_(editor) {}

  protected:
    void ActiveChanged() override { editor_.LinkActiveChanged(); }
    void EditingChanged() override { editor_.UpdateReadOnly(); }
    void RecordChanged(dataset::TField* field) override { editor_.LinkRecordChanged(field); }
    void UpdateData() override { editor_.LinkUpdateData(); }

  private:
    TArticleEditor& editor_;
};

TArticleEditor::TArticleEditor(QWidget* parent)
    : QTextEdit(parent), link_(std::make_unique<TFieldLink>(*this)) {
    data_.OwnSettings().RVFOptions = kArticleRVFOptions;
    data_.OwnSettings().Options = rvoTagsArePChars;
    data_.OwnSettings().RVFTextStylesReadMode = rvf_sInsertMerge;
    data_.OwnSettings().RVFParaStylesReadMode = rvf_sInsertMerge;
    setAcceptRichText(true);
    ResetDocumentSettings();
    data_.AddTextW(0, 0, data_.EmptyTag(), u"");
    loadedFrom_ = TArticleSource::NoField;
    ShowDocument();
    UpdateReadOnly();
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int, int, int) { ContentChanged(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { KeepCaretInTextStyle(); });
    // A caret that stays where it is can lose its format too (a move to where it already
    // stands resets it). Queued: the change may come in the middle of a font change that
    // runs through every widget of the window.
    connect(
        this, &QTextEdit::currentCharFormatChanged, this,
        [this](const QTextCharFormat&) { KeepCaretInTextStyle(); }, Qt::QueuedConnection);
    OnEditError = [this](const std::string& message) {
        QMessageBox::warning(this, QApplication::applicationName(),
                             QString::fromStdString(message));
    };
}

TArticleEditor::~TArticleEditor() {
    // The link goes first: no notification may reach a half-destroyed editor.
    link_.reset();
}

dataset::TDataSource* TArticleEditor::DataSource() const {
    return link_->DataSource();
}

void TArticleEditor::SetDataSource(dataset::TDataSource* source) {
    link_->SetDataSource(source);
    LinkActiveChanged();
}

void TArticleEditor::SetDataField(const std::string& fieldName) {
    dataField_ = fieldName;
    LinkActiveChanged();
}

dataset::TField* TArticleEditor::Field() const {
    dataset::TDataSet* dataSet = link_->DataSet();
    if (!link_->Active() || dataSet == nullptr || dataField_.empty()) {
        return nullptr;
    }
    return dataSet->FindField(dataField_);
}

void TArticleEditor::LinkActiveChanged() {
    UpdateReadOnly();
    fieldBytesKnown_ = false;
    LoadFromField();
}

bool TArticleEditor::HasRecord() const {
    dataset::TDataSet* dataSet = link_->DataSet();
    return Field() != nullptr && dataSet != nullptr && !dataSet->IsEmpty();
}

void TArticleEditor::UpdateReadOnly() {
    dataset::TField* field = Field();
    dataset::TDataSet* dataSet = link_->DataSet();
    // Without a current record there is no article to change: an edit started on an empty
    // data set would insert a row nobody asked for.
    const bool editable =
        HasRecord() && !field->ReadOnly() && !link_->ReadOnly() && dataSet->CanModify();
    if (isReadOnly() == editable) {
        setReadOnly(!editable);
    }
}

void TArticleEditor::LinkRecordChanged(dataset::TField* field) {
    // The data set may have become empty or got its first row (a delete, an append, another
    // master record).
    UpdateReadOnly();
    if (writing_) {
        return;
    }
    dataset::TField* own = Field();
    if (field != nullptr && field != own) {
        return;
    }
    // A notification that leaves the field's bytes as they were (our own Edit, a post of what
    // we wrote, a change of another field) keeps the document, its caret and its undo history.
    if (own != nullptr && fieldBytesKnown_ && (enteringEdit_ || !document()->isModified())) {
        try {
            if (FieldBytes(*own) == fieldBytes_) {
                return;
            }
        } catch (const std::exception&) {
            // Unreadable now: the load below shows why.
        }
    }
    if (enteringEdit_) {
        // Someone else changed the record: the operator's change is dropped, and the document
        // cannot be replaced while Qt is still applying that change.
        ReloadLater();
        return;
    }
    LoadFromField();
}

std::string TArticleEditor::FieldBytes(dataset::TField& field) const {
    const dataset::TBytes bytes = field.AsBytes();
    return std::string(bytes.begin(), bytes.end());
}

void TArticleEditor::LoadFromField() {
    const QScopedValueRollback<bool> loading(loading_, true);
    ResetDocumentSettings();
    dataset::TField* field = Field();
    fieldBytesKnown_ = false;
    if (field == nullptr || !HasRecord()) {
        loadedFrom_ = TArticleSource::NoField;
    } else {
        try {
            std::string bytes = FieldBytes(*field);
            fieldBytes_ = bytes;
            fieldBytesKnown_ = true;
            ReadContent(bytes);
        } catch (const std::exception& error) {
            // The field cannot be read: its error is the document, so that nothing of another
            // record stays on screen to be posted into this one.
            ResetDocumentSettings();
            data_.AddTextW(
                0, 0, data_.EmptyTag(),
                QString::fromUtf8("(" + dataset::ErrorMessageUtf8(error) + ")").toStdU16String());
            loadedFrom_ = TArticleSource::Unreadable;
        }
    }
    if (data_.Empty()) {
        data_.AddTextW(0, 0, data_.EmptyTag(), u"");
    }
    ShowDocument();
}

void TArticleEditor::ReadContent(const std::string& bytes) {
    if (bytes.empty() || AllZero(bytes)) {
        loadedFrom_ = TArticleSource::Empty;
        return;
    }
    if (data_.ReadRVF(bytes, &backgroundColor_, &layout_, &background_)) {
        loadedFrom_ = TArticleSource::RVF;
        return;
    }
    // A failed read leaves its items and whatever background it had reached.
    ResetDocumentSettings();
    if (bytes.size() > 5 && bytes.compare(0, 5, "{\\rtf") == 0 && LoadRTFContent(bytes)) {
        loadedFrom_ = TArticleSource::RTF;
        return;
    }
    ResetDocumentSettings();
    if (data_.IsUnicodeStyle(0)) {
        data_.AddTextRaw(0, 0, data_.EmptyTag(), AnsiToUnicodeRaw(kPlainTextCodePage, bytes));
    } else {
        data_.AddTextRaw(0, 0, data_.EmptyTag(), bytes);
    }
    loadedFrom_ = TArticleSource::PlainText;
}

bool TArticleEditor::LoadRTFContent(const std::string& bytes) {
    return ReadRTF(data_, bytes);
}

void TArticleEditor::ResetDocumentSettings() {
    data_.Clear();
    style_ = CreateArticleStyleSheet();
    data_.OwnSettings().Style = style_.get();
    layout_ = TRVLayoutInfo{};
    layout_.LeftMargin = kLeftMargin;
    layout_.RightMargin = kRightMargin;
    layout_.TopMargin = kTopMargin;
    layout_.BottomMargin = kBottomMargin;
    layout_.MinTextWidth = kTextWidth;
    layout_.MaxTextWidth = kTextWidth;
    background_.Style = bsTiled;
    background_.Bitmap = ArticleBackgroundPicture();
    backgroundColor_ = clWindow;
}

void TArticleEditor::ShowDocument() {
    const QScopedValueRollback<bool> loading(loading_, true);
    // Pictures fit the article's text width (the editor's own when the article sets none).
    bridge_.SetPictureFitWidth(layout_.MaxTextWidth > 0 ? layout_.MaxTextWidth : kTextWidth);
    bridge_.DocumentToQt(data_, *document());
    ApplyLayoutAndBackground();
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

namespace {

// A format text can be typed in: one with a font size, not a picture's or a kept object's.
bool IsTextFormat(const QTextCharFormat& format) {
    return format.hasProperty(QTextFormat::FontPointSize) && !format.isImageFormat() &&
           format.objectType() != kRetainedObjectType;
}

// The format of the text nearest to `position` in `block`: before it when `before`, else
// after it. None when the block holds no such text.
std::optional<QTextCharFormat> NearestTextFormat(const QTextBlock& block, int position,
                                                 bool before) {
    std::optional<QTextCharFormat> found;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || !IsTextFormat(fragment.charFormat())) {
            continue;
        }
        if (before && fragment.position() < position) {
            found = fragment.charFormat();
        } else if (!before && fragment.position() >= position) {
            return fragment.charFormat();
        }
    }
    return found;
}

}  // namespace

void TArticleEditor::KeepCaretInTextStyle() {
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || IsTextFormat(cursor.charFormat())) {
        return;
    }
    // Beside a picture or an object, and in the block Qt keeps after a table, the caret has
    // no text style of its own: typing there would make a style of no font and no size. It
    // takes the style of the text before it, else of the text after it, else style 0.
    std::optional<QTextCharFormat> format =
        NearestTextFormat(cursor.block(), cursor.position(), true);
    for (QTextBlock block = cursor.block().previous(); !format && block.isValid();
         block = block.previous()) {
        format = NearestTextFormat(block, block.position() + block.length(), true);
        if (!format && IsTextFormat(block.charFormat())) {
            format = block.charFormat();
        }
    }
    for (QTextBlock block = cursor.block(); !format && block.isValid(); block = block.next()) {
        format = NearestTextFormat(block, block == cursor.block() ? cursor.position() : 0, false);
    }
    setCurrentCharFormat(format ? LookOnly(*format) : LookOnly(*style_, 0));
}

void TArticleEditor::ApplyLayoutAndBackground() {
    QTextFrameFormat root = document()->rootFrame()->frameFormat();
    root.setLeftMargin(layout_.LeftMargin);
    root.setRightMargin(layout_.RightMargin);
    root.setTopMargin(layout_.TopMargin);
    root.setBottomMargin(layout_.BottomMargin);
    document()->rootFrame()->setFrameFormat(root);
    if (layout_.MaxTextWidth > 0) {
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(layout_.MaxTextWidth + layout_.LeftMargin + layout_.RightMargin);
    } else {
        setLineWrapMode(QTextEdit::WidgetWidth);
    }
    setLayoutDirection(layout_.BiDiMode == 0 ? Qt::LeftToRight : Qt::RightToLeft);

    QPalette colours = QApplication::palette(this);
    if (background_.HasPicture()) {
        QPixmap tile;
        const std::string& picture = background_.Bitmap->Bytes();
        if (tile.loadFromData(reinterpret_cast<const uchar*>(picture.data()),
                              static_cast<uint>(picture.size()))) {
            if (IsPlainColor(backgroundColor_)) {
                colours.setColor(QPalette::Window, ToQColor(backgroundColor_));
            }
            colours.setBrush(QPalette::Base, QBrush(tile));
        }
    } else if (IsPlainColor(backgroundColor_)) {
        colours.setColor(QPalette::Base, ToQColor(backgroundColor_));
    }
    viewport()->setPalette(colours);
    setPalette(colours);
}

void TArticleEditor::SyncDocument() {
    bridge_.QtToDocument(*document(), data_);
}

std::string TArticleEditor::SaveRVF() {
    SyncDocument();
    std::string stream;
    if (!data_.WriteRVF(stream, false, &layout_, &background_, backgroundColor_)) {
        throw EDocumentError("The article could not be written as RVF");
    }
    return stream;
}

void TArticleEditor::LinkUpdateData() {
    dataset::TField* field = Field();
    if (field == nullptr || field->ReadOnly()) {
        return;
    }
    const bool modified = document()->isModified();
    // Content that did not come from RVF (plain text, RTF, an unreadable field) stays as it is
    // stored until the operator changes it; converting it unasked could lose what the
    // conversion drops.
    if (!modified && loadedFrom_ != TArticleSource::RVF) {
        return;
    }
    std::string stream = SaveRVF();
    if (!(fieldBytesKnown_ && stream == fieldBytes_)) {
        const QScopedValueRollback<bool> writing(writing_, true);
        field->SetAsBytes(dataset::TBytes(stream.begin(), stream.end()));
    }
    fieldBytes_ = std::move(stream);
    fieldBytesKnown_ = true;
    if (modified) {
        loadedFrom_ = fieldBytes_.empty() ? TArticleSource::Empty : TArticleSource::RVF;
    }
    document()->setModified(false);
}

void TArticleEditor::ContentChanged() {
    if (loading_ || link_->Editing() || Field() == nullptr) {
        return;
    }
    std::string failure;
    if (!HasRecord()) {
        // Changes made past the read-only flag (by code, a command) have no record to go
        // into; editing would append one, so they are taken back instead.
        QApplication::beep();
        ReloadLater();
        return;
    }
    {
        const QScopedValueRollback<bool> entering(enteringEdit_, true);
        try {
            link_->Edit();
        } catch (const std::exception& error) {
            failure = dataset::ErrorMessageUtf8(error);
        }
    }
    if (link_->Editing()) {
        return;
    }
    // The data set stays as it was, so the change is undone; the report waits until Qt has
    // finished applying the change, as a message box runs an event loop.
    if (failure.empty()) {
        QApplication::beep();
    }
    ReloadLater(std::move(failure));
}

void TArticleEditor::ReloadLater(std::string failure) {
    if (reloadPending_) {
        return;
    }
    reloadPending_ = true;
    QTimer::singleShot(0, this, [this, failure = std::move(failure)] {
        reloadPending_ = false;
        LoadFromField();
        if (!failure.empty() && OnEditError) {
            OnEditError(failure);
        }
    });
}

bool TArticleEditor::MoveToNeighbourCell(bool forward) {
    QTextCursor cursor = textCursor();
    QTextTable* table = cursor.currentTable();
    if (table == nullptr) {
        return false;
    }
    // The cells in reading order, each once at its top left corner, spans skipped.
    const QTextTableCell current = table->cellAt(cursor);
    const int columns = table->columns();
    const int positions = table->rows() * columns;
    const int at = current.row() * columns + current.column();
    QTextTableCell target;
    for (int index = at + (forward ? 1 : -1); index >= 0 && index < positions;
         index += forward ? 1 : -1) {
        const QTextTableCell cell = table->cellAt(index / columns, index % columns);
        if (cell.row() == index / columns && cell.column() == index % columns) {
            target = cell;
            break;
        }
    }
    if (!target.isValid()) {
        if (!forward) {
            return true;  // the first cell: Shift+Tab stays
        }
        // Tab in the last cell adds a row, its cells formatted as the ones above them.
        cursor.beginEditBlock();
        table->appendRows(1);
        cursor.endEditBlock();
        target = table->cellAt(table->rows() - 1, 0);
    }
    setTextCursor(target.firstCursorPosition());
    return true;
}

void TArticleEditor::keyPressEvent(QKeyEvent* event) {
    // In a table Tab and Shift+Tab go from cell to cell instead of typing a tab.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && !isReadOnly() &&
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0 &&
        MoveToNeighbourCell(event->key() == Qt::Key_Tab &&
                            (event->modifiers() & Qt::ShiftModifier) == 0)) {
        event->accept();
        return;
    }
    if (OnKeyPress && !isReadOnly()) {
        // Only plain characters: shortcuts carry Ctrl or Alt, and Enter, Backspace and the
        // like have control codes the editor handles itself.
        const QString text = event->text();
        const bool plainKey = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
        if (plainKey && !text.isEmpty()) {
            const char32_t character = text.toUcs4().value(0);
            const bool handled = (character >= 32 && character != 127) || character == U'\t';
            if (handled && text.toUcs4().size() == 1 && OnKeyPress(character)) {
                event->accept();
                return;
            }
        }
    }
    if (!event->text().isEmpty()) {
        KeepCaretInTextStyle();
    }
    QTextEdit::keyPressEvent(event);
}

void TArticleEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A right-click drops the selection, so the context menu's commands act at the caret.
        QTextCursor cursor = cursorForPosition(event->position().toPoint());
        setTextCursor(cursor);
    }
    QTextEdit::mousePressEvent(event);
}

void TArticleEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) != 0 &&
        OnJump) {
        const QString target = anchorAt(event->position().toPoint());
        if (!target.isEmpty()) {
            QTextEdit::mouseReleaseEvent(event);
            OnJump(target);
            return;
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}

// --- Clipboard and inserted content.

void TArticleEditor::AdoptDocumentSettings(TCustomRVData& piece) {
    piece.OwnSettings().Style = style_.get();
    piece.OwnSettings().Options = data_.Settings().Options;
    piece.OwnSettings().RVFOptions = data_.Settings().RVFOptions;
    piece.OwnSettings().RVFTextStylesReadMode = data_.Settings().RVFTextStylesReadMode;
    piece.OwnSettings().RVFParaStylesReadMode = data_.Settings().RVFParaStylesReadMode;
}

void TArticleEditor::InsertDocument(const TCustomRVData& piece) {
    const QTextDocumentFragment fragment = bridge_.FragmentOf(piece, *document());
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertFragment(fragment);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TArticleEditor::InsertPicture(std::shared_ptr<TGraphic> picture, std::string name) {
    auto item = std::make_unique<TRVGraphicItemInfo>(nullptr);
    item->Picture = std::move(picture);
    item->Tag = data_.EmptyTag();
    const QTextImageFormat format =
        bridge_.NewPictureFormat(std::move(name), std::move(item), *document());
    QTextCursor cursor = textCursor();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    setTextCursor(cursor);
    KeepCaretInTextStyle();
    ensureCursorVisible();
}

bool TArticleEditor::ChangeRetainedItem(QTextFormat& format, int property,
                                        const std::function<void(TCustomRVItemInfo&)>& change) {
    const TCustomRVItemInfo* item = bridge_.RetainedItem(format, property);
    if (item == nullptr) {
        return false;
    }
    std::unique_ptr<TCustomRVItemInfo> copy = item->CreateCopy(nullptr);
    change(*copy);
    bridge_.Replace(format, property, std::move(copy));
    return true;
}

void TArticleEditor::InsertHorizontalLine() {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    if (!cursor.atBlockStart()) {
        cursor.insertBlock();
    }
    // The caret's block keeps the text after the caret; an empty block before it becomes
    // the line's paragraph.
    const QTextBlockFormat rest = cursor.blockFormat();
    const int paraNo = rest.hasProperty(bpParaNo) ? rest.intProperty(bpParaNo) : 0;
    cursor.insertBlock(rest, cursor.blockCharFormat());
    cursor.movePosition(QTextCursor::PreviousBlock);
    auto line = std::make_unique<TRVBreakItemInfo>(nullptr);
    line->Tag = data_.EmptyTag();
    line->ParaNo = paraNo;
    cursor.setBlockFormat(bridge_.NewLineBlockFormat(std::move(line), *style_, paraNo));
    cursor.setBlockCharFormat(QTextCharFormat());
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool TArticleEditor::PasteAs(const QMimeData& data, TClipboardFormat format) {
    switch (format) {
        case TClipboardFormat::RVF:
        case TClipboardFormat::RTF: {
            TCustomRVData piece;
            AdoptDocumentSettings(piece);
            if (!ReadClipboardDocument(data, format, piece)) {
                return false;
            }
            InsertDocument(piece);
            return true;
        }
        case TClipboardFormat::Picture: {
            std::shared_ptr<TGraphic> picture =
                data.hasImage() ? GraphicFromImage(qvariant_cast<QImage>(data.imageData()))
                                : nullptr;
            if (!picture) {
                return false;
            }
            InsertPicture(std::move(picture));
            return true;
        }
        case TClipboardFormat::Text: {
            if (!data.hasText()) {
                return false;
            }
            QTextCursor cursor = textCursor();
            cursor.insertText(data.text());
            setTextCursor(cursor);
            ensureCursorVisible();
            return true;
        }
    }
    return false;
}

QMimeData* TArticleEditor::SelectionMimeData() {
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        return data;
    }
    // The piece gets a copy of the sheet: styles the copy needs for edited text must not
    // be added to the article's own sheet.
    TRVStyle sheet(*style_);
    TCustomRVData piece;
    AdoptDocumentSettings(piece);
    piece.OwnSettings().Style = &sheet;
    const QTextDocumentFragment selection = cursor.selection();
    bridge_.FragmentToDocument(selection,
                               document()->findBlock(cursor.selectionStart()).blockFormat(), piece);
    QString text = selection.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    WriteClipboardData(piece, text, *data);
    return data;
}

QMimeData* TArticleEditor::createMimeDataFromSelection() const {
    // Copying reads the selection through the bridge, which keeps state while it reads.
    return const_cast<TArticleEditor*>(this)->SelectionMimeData();
}

bool TArticleEditor::canInsertFromMimeData(const QMimeData* source) const {
    return !PastableFormats(*source).empty() || QTextEdit::canInsertFromMimeData(source);
}

void TArticleEditor::insertFromMimeData(const QMimeData* source) {
    for (TClipboardFormat format : PastableFormats(*source)) {
        if (PasteAs(*source, format)) {
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);
}

void TArticleEditor::SetBackground(const TRVBackground& background, TColor color) {
    background_ = background;
    backgroundColor_ = color;
    ApplyLayoutAndBackground();
    // Not a change of the text, so Qt reports nothing: the edit is announced here.
    document()->setModified(true);
    ContentChanged();
}

void TArticleEditor::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    PaintParagraphBorders();
}

void TArticleEditor::PaintParagraphBorders() {
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const QPointF scrolled(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRectF visible = QRectF(viewport()->rect()).translated(-scrolled);
    QPainter painter(viewport());
    // From the paragraph at the top of the view down to the first one below it; blocks run
    // down the page in document order, those of table cells row by row.
    const int top = layout->hitTest(visible.topLeft(), Qt::FuzzyHit);
    QTextBlock block = top >= 0 ? document()->findBlock(top) : document()->begin();
    for (; block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        if (bounds.top() > visible.bottom())
            break;
        const QTextBlockFormat format = block.blockFormat();
        const int width = format.intProperty(pdBorderWidth);
        if (width <= 0 || !bounds.intersects(visible))
            continue;
        // Around the text, not the margins: the padding lies between the two.
        const qreal padding = format.intProperty(pdBorderPadding);
        const qreal firstLine = std::min<qreal>(0, format.textIndent());
        QRectF box(
            bounds.left() + format.leftMargin() + firstLine - padding,
            bounds.top() + format.topMargin() - padding,
            bounds.width() - format.leftMargin() - firstLine - format.rightMargin() + 2 * padding,
            bounds.height() - format.topMargin() - format.bottomMargin() + 2 * padding);
        const QVariant colour = format.property(pdBorderColor);
        QPen pen(colour.isValid() ? colour.value<QColor>() : palette().color(QPalette::Text));
        pen.setWidth(width);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.translated(scrolled));
    }
}

}  // namespace kestrio::editor
