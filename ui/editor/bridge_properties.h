// The user properties the editor bridge stores in Qt text formats: what a QTextDocument
// cannot say about an article's items (style numbers, tags, checkpoints, item handles), so
// that converting back rebuilds the document it came from.
#pragma once

#include <QTextFormat>

namespace kestrio::editor {

enum TBridgeProperty : int {
    // Character formats of text items.
    bpStyleNo = QTextFormat::UserProperty + 1,
    bpItemSerial,     // distinct per item, so that Qt never merges two items' fragments
    bpTagText,        // string tag (QByteArray)
    bpTagNumber,      // integer tag
    bpCheckpoint,     // handle of a retained checkpoint
    bpRetainedItem,   // handle of a retained item (object characters, pictures, markers)
    bpLinePageBreak,  // a line-break item that also asks for a page break
    bpFittedSize,     // a picture shown smaller to fit the text width: that size (QSize)
    // Block formats.
    bpParaNo,
    bpFillerBlock,      // a block Qt needs around a table that holds no paragraph
    bpBreakItem,        // the block holds a horizontal line (handle of the retained item)
    bpMarkerItem,       // the block starts with a list marker (handle of the retained item)
    bpEmptyItemFormat,  // the char format of the block's only, empty text item
    // Table and cell formats.
    bpTableItem,       // handle of the retained table (its properties; cells come from Qt)
    bpCellProperties,  // handle of the retained cell properties
    bpEndCheckpoint,   // handle of the end checkpoint of a document or cell
    // List formats.
    bpListStart,  // the number the list's first item had when it was shown
};

// The border the Paragraph Borders command gives a paragraph; the bridge turns them into the
// border of its paragraph style. The background is Qt's own background brush.
enum TParagraphDecorationProperty : int {
    // Far above the bridge's own properties.
    pdBorderWidth = QTextFormat::UserProperty + 0x200,  // pixels; absent for no border
    pdBorderColor,                                      // absent: the text colour
    pdBorderPadding,                                    // pixels between border and text
};

// The object type of an item Qt cannot show; it is drawn as nothing and kept as it was.
inline constexpr int kRetainedObjectType = QTextFormat::UserObject + 1;

}  // namespace kestrio::editor
