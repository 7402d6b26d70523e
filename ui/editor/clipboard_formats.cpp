// The article editor's clipboard formats: writing a copied piece as RVF, RTF, text and
// picture, reading RVF and RTF back, and turning outside pictures into document graphics.
#include "ui/editor/clipboard_formats.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include "document/rtf_reader.h"
#include "document/rtf_writer.h"
#include "document/rv_item.h"
#include "ui/editor/languages.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

using namespace kestrio::doc;

namespace {

// Carries document pieces to and from the clipboard, and turns outside pictures into document
// graphics. One copied piece goes out in several formats at once; for a paste, PastableFormats
// lists what is on offer by preference, and ReadClipboardDocument loads RVF or RTF into a target
// it clears first, answering false for the other formats. Pictures keep their bytes when their
// signature names a class that can load them, and otherwise pass through QImage into a bitmap.
QByteArray ToByteArray(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FromByteArray(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The RTF of `data` under whichever of its two names it was put.
QByteArray RTFOf(const QMimeData& data) {
    if (data.hasFormat(QString::fromLatin1(kRTFMimeType))) {
        return data.data(QString::fromLatin1(kRTFMimeType));
    }
    // With neither name present this is an empty array, which ReadClipboardDocument takes as no
    // RTF.
    return data.data(QString::fromLatin1(kRTFApplicationMimeType));
}

// The class that holds a picture file's bytes unchanged, judged by the file's signature.
const char* GraphicClassOf(std::string_view bytes) {
    auto startsWith = [&](std::string_view prefix) {
        // substr shortens the count to what is there, so input shorter than the prefix compares
        // unequal.
        return bytes.substr(0, prefix.size()) == prefix;
    };
    if (startsWith("BM")) {
        return "TBitmap";
    }
    if (startsWith("\xFF\xD8\xFF")) {
        return "TJPEGImage";
    }
    if (startsWith("GIF87a") || startsWith("GIF89a")) {
        return "TGIFImage";
    }
    // The length is spelled out because the prefix holds zero bytes: a plain literal would end at
    // the first one, and the empty prefix left over would match everything.
    if (startsWith(std::string_view("\0\0\1\0", 4))) {
        return "TIcon";
    }
    // Placeable WMF, plain WMF (memory or disk metafile header), EMF.
    if (startsWith("\xD7\xCD\xC6\x9A") || startsWith(std::string_view("\1\0\x09\0", 4)) ||
        startsWith(std::string_view("\2\0\x09\0", 4)) ||
        (bytes.size() > 44 && bytes.substr(40, 4) == " EMF")) {
        // The EMF mark occupies bytes 40 to 43. The size is tested first because substr throws
        // when its start lies beyond the end.
        return "TMetafile";
    }
    return nullptr;
}

}  // namespace

QString RVFMimeType() {
    return QStringLiteral("application/x-qt-windows-mime;value=\"RVF Document\"");
}

std::vector<TClipboardFormat> PastableFormats(const QMimeData& data) {
    std::vector<TClipboardFormat> formats;
    if (data.hasFormat(RVFMimeType())) {
        formats.push_back(TClipboardFormat::RVF);
    }
    if (data.hasFormat(QString::fromLatin1(kRTFMimeType)) ||
        data.hasFormat(QString::fromLatin1(kRTFApplicationMimeType))) {
        formats.push_back(TClipboardFormat::RTF);
    }
    if (data.hasImage()) {
        formats.push_back(TClipboardFormat::Picture);
    }
    if (data.hasText()) {
        formats.push_back(TClipboardFormat::Text);
    }
    return formats;
}

QString ClipboardFormatCaption(TClipboardFormat format) {
    switch (format) {
        case TClipboardFormat::RVF:
            return MessageText(322);
        case TClipboardFormat::RTF:
            return MessageText(323);
        case TClipboardFormat::Picture:
            return MessageText(326);
        case TClipboardFormat::Text:
            break;
    }
    return MessageText(324);
}

void WriteClipboardData(const TCustomRVData& piece, const QString& plainText, QMimeData& data) {
    // Set before the test for an empty piece, so the plain text is on offer in either case.
    data.setText(plainText);
    if (piece.Empty()) {
        return;
    }
    std::string rvf;
    // A failed write leaves RVF off the clipboard; a paste then finds the RTF or the text.
    if (piece.WriteRVF(rvf, false, nullptr, nullptr, clNone)) {
        data.setData(RVFMimeType(), ToByteArray(rvf));
    }
    const QByteArray rtf = ToByteArray(WriteRTF(piece));
    data.setData(QString::fromLatin1(kRTFMimeType), rtf);
    data.setData(QString::fromLatin1(kRTFApplicationMimeType), rtf);
    if (piece.ItemCount() == 1 &&
        (piece.GetItemStyle(0) == kindPicture || piece.GetItemStyle(0) == kindHotPicture)) {
        const auto& picture = ItemAs<TRVGraphicItemInfo>(piece.GetItem(0));
        if (picture.Picture) {
            QImage image = ImageOfGraphic(*picture.Picture);
            // A picture that Qt cannot decode is still copied as RVF and RTF, only without the
            // image.
            if (!image.isNull()) {
                data.setImageData(image);
            }
        }
    }
}

bool ReadClipboardDocument(const QMimeData& data, TClipboardFormat format, TCustomRVData& target) {
    target.Clear();
    if (format == TClipboardFormat::RVF) {
        const QByteArray rvf = data.data(RVFMimeType());
        int index = 0;
        if (rvf.isEmpty() || !target.InsertRVF(FromByteArray(rvf), index)) {
            // Drops whatever a failed read may have inserted, so the caller can try the next
            // format on an empty document.
            target.Clear();
            return false;
        }
        return true;
    }
    if (format == TClipboardFormat::RTF) {
        const QByteArray rtf = RTFOf(data);
        return !rtf.isEmpty() && ReadRTF(target, FromByteArray(rtf));
    }
    return false;
}

std::shared_ptr<TGraphic> GraphicFromBytes(std::string_view bytes) {
    if (const char* className = GraphicClassOf(bytes)) {
        std::unique_ptr<TGraphic> graphic = CreateGraphicClass(className);
        // A matching signature does not prove a readable picture: when loading fails, Qt gets a
        // try below, as it does for PNG, which matches no signature.
        if (graphic && graphic->LoadFromBytes(bytes)) {
            return graphic;
        }
    }
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()))) {
        return nullptr;
    }
    return GraphicFromImage(image);
}

std::shared_ptr<TGraphic> GraphicFromImage(const QImage& image) {
    if (image.isNull()) {
        return nullptr;
    }
    // A bitmap has no alpha to the programs that read these documents: transparent parts
    // are shown on white, as on a page.
    QImage opaque(image.size(), QImage::Format_RGB888);
    opaque.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is encoded.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    if (!writer.write(opaque)) {
        return nullptr;
    }
    auto bitmap = std::make_shared<TBitmap>();
    // The bitmap is loaded from an encoded BMP file in memory, so it holds file bytes like a
    // graphic read from outside.
    if (!bitmap->LoadFromBytes(FromByteArray(encoded))) {
        return nullptr;
    }
    return bitmap;
}

QImage ImageOfGraphic(const TGraphic& graphic) {
    const TGraphic* shown = &graphic;
    if (const auto* unreadable = dynamic_cast<const TUnreadableGraphic*>(shown)) {
        // An unreadable graphic lends the graphic it shows instead, which may be null and then
        // gives a null image.
        shown = unreadable->Shown();
    }
    if (shown == nullptr) {
        return {};
    }
    // fromRawData wraps the graphic's bytes without copying them; they need to last only until the
    // decoding in this statement is done.
    return QImage::fromData(QByteArray::fromRawData(shown->Bytes().data(),
                                                    static_cast<qsizetype>(shown->Bytes().size())));
}

}  // namespace kestrio::editor
