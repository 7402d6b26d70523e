// The clipboard formats of the article editor and the pictures it takes in from outside.
//
// Copying puts a piece of an article on the clipboard as "RVF Document" (the piece's RVF
// stream with its styles and picture bodies, as a post writes them, without layout or
// background), as RTF, as plain (and so Unicode) text, and as an image when the piece is one
// picture. Pasting prefers the RVF, then the RTF, then an image, then text.
#pragma once

#include <QImage>
#include <QMimeData>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/graphics.h"
#include "document/rv_data.h"

namespace kestrio::editor {

enum class TClipboardFormat { RVF, RTF, Picture, Text };

// The MIME type of "RVF Document": Qt's name for a clipboard format registered by name, so
// other programs that know the format find it under that name.
QString RVFMimeType();
inline constexpr char kRTFMimeType[] = "text/rtf";
inline constexpr char kRTFApplicationMimeType[] = "application/rtf";

// The formats of `data` the editor can paste, in the order a plain paste prefers them.
std::vector<TClipboardFormat> PastableFormats(const QMimeData& data);
// The caption of a format in the Paste Special dialog (current language).
QString ClipboardFormatCaption(TClipboardFormat format);

// Fills `data` with a copied piece. `piece` has the style sheet and options of the editor
// it came from; `plainText` is the piece as the operator sees it.
void WriteClipboardData(const doc::TCustomRVData& piece, const QString& plainText, QMimeData& data);

// Reads the RVF or RTF of `data` into the empty document `target`; its style sheet receives
// the styles the content needs. False when `data` has no readable content of that format.
bool ReadClipboardDocument(const QMimeData& data, TClipboardFormat format,
                           doc::TCustomRVData& target);

// A picture from outside as a graphic of the class that keeps its bytes: BMP, JPEG, GIF,
// icons and metafiles as they are; anything else Qt reads (PNG, ...) as a 24-bit bitmap.
// Null when the bytes are no picture.
std::shared_ptr<doc::TGraphic> GraphicFromBytes(std::string_view bytes);
std::shared_ptr<doc::TGraphic> GraphicFromImage(const QImage& image);
// The picture of a graphic as Qt shows it (a null image when Qt cannot decode it).
QImage ImageOfGraphic(const doc::TGraphic& graphic);

}  // namespace kestrio::editor
