// TDocumentBridge: converts an article document to the QTextDocument the editor works on
// and back. Text and paragraphs travel through Qt's formats; what Qt cannot hold (tags,
// checkpoints, list markers, pictures' original bytes, items Qt cannot show, table and cell
// properties) is retained by the bridge and referred to from user properties of the formats.
//
// One bridge serves one editor: the QTextDocument it fills refers to items the bridge holds,
// so the bridge lives as long as that QTextDocument is edited.
#pragma once

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/rv_data.h"
#include "document/rv_table.h"

namespace kestrio::editor {

class TDocumentBridge {
  public:
    // Pictures wider than this many pixels are shown scaled down to it (their stored size
    // stays theirs); 0 shows every picture at its own size.
    void SetPictureFitWidth(int pixels) { pictureFitWidth_ = pixels; }

    // Replaces the content of `target` by `source`. The style sheet is `source`'s.
    void DocumentToQt(const doc::TCustomRVData& source, QTextDocument& target);
    // Replaces the items of `target` by the content of `source`. Text and paragraph styles
    // that the edits need are found in or appended to `target`'s style sheet.
    void QtToDocument(const QTextDocument& source, doc::TCustomRVData& target);

    // --- Pieces of content for the QTextDocument this bridge filled (pasting, inserting a
    // file, copying). The items they carry are retained here like those of DocumentToQt.
    //
    // `source` (whose style sheet is the one `shownIn` shows) as a fragment to insert into
    // `shownIn`; its pictures are added to `shownIn`'s resources.
    QTextDocumentFragment FragmentOf(const doc::TCustomRVData& source, QTextDocument& shownIn);
    // A fragment of that QTextDocument read back into `target` (emptied first).
    // `firstBlockFormat` stands for the block format of the fragment's first paragraph when
    // the fragment starts inside it, so the piece keeps its paragraph style.
    void FragmentToDocument(const QTextDocumentFragment& fragment,
                            const QTextBlockFormat& firstBlockFormat, doc::TCustomRVData& target);
    // The format of an object character that puts the new picture `picture` (named `name`)
    // into the document; the picture is shown from `shownIn`'s resources.
    QTextImageFormat NewPictureFormat(std::string name,
                                      std::unique_ptr<doc::TRVGraphicItemInfo> picture,
                                      QTextDocument& shownIn);
    // The block format of an empty block that stands for the new horizontal line `line` in
    // paragraph style `paraNo` of `sheet`.
    QTextBlockFormat NewLineBlockFormat(std::unique_ptr<doc::TRVBreakItemInfo> line,
                                        const doc::TRVStyle& sheet, int paraNo);
    // The item a format's `property` (bpRetainedItem, bpBreakItem, ...) refers to; null when
    // it refers to none.
    const doc::TCustomRVItemInfo* RetainedItem(const QTextFormat& format, int property) const;
    // Makes `format` refer to `item` in place of what it referred to by `property`.
    void Replace(QTextFormat& format, int property, std::unique_ptr<doc::TCustomRVItemInfo> item);

  private:
    // document -> Qt
    void WriteContent(const doc::TCustomRVData& data, QTextCursor& cursor, QTextFrame* frame);
    void WriteTable(const doc::TRVTableItemInfo& table, const doc::TCustomRVData& owner,
                    QTextCursor& cursor);
    QTextCharFormat TextFormat(const doc::TCustomRVData& data, int itemNo);
    QTextCharFormat ObjectFormat(const doc::TCustomRVItemInfo& item);
    QTextCharFormat PictureFormat(const doc::TRVGraphicItemInfo& picture, QTextDocument& target);
    int Retain(const doc::TCustomRVData& data, int itemNo);
    int RetainItem(std::string name, std::unique_ptr<doc::TCustomRVItemInfo> item);
    int RetainCheckpoint(const doc::TRVCPInfo& checkpoint);

    // Qt -> document
    void ReadBlock(const QTextBlock& block, doc::TCustomRVData& target);
    void ReadTable(const QTextTable& table, doc::TCustomRVData& target);
    // The list marker that starts `block`, an item of `list`, and its name.
    std::unique_ptr<doc::TCustomRVItemInfo> MarkerOf(const QTextBlock& block, const QTextList& list,
                                                     doc::TCustomRVData& target, std::string& name);
    // A copy of the retained item the format refers to, null when it refers to none.
    std::unique_ptr<doc::TCustomRVItemInfo> RetainedCopy(const QTextFormat& format, int property,
                                                         doc::TCustomRVData& owner,
                                                         std::string& name);
    void ReadFrameRange(QTextFrame::iterator begin, QTextFrame::iterator end,
                        doc::TCustomRVData& target);
    void AppendItem(doc::TCustomRVData& target, std::string name,
                    std::unique_ptr<doc::TCustomRVItemInfo> item, bool linePageBreak = false);
    void EmitText(doc::TCustomRVData& target, const QTextCharFormat& format, const QString& text);

    struct TRetainedItem {
        std::string Name;  // a non-text item's name, written with it
        std::unique_ptr<doc::TCustomRVItemInfo> Item;
    };
    std::vector<TRetainedItem> retainedItems_;
    // Handles given out on the way back: a copy made by the user (a pasted object, a new
    // list item) does not take the original's checkpoint.
    std::vector<bool> usedHandles_;
    std::vector<doc::TRVCPInfo> retainedCheckpoints_;
    std::vector<std::unique_ptr<doc::TRVTableCellData>> retainedCells_;
    // Scratch owner of retained items and cell properties.
    doc::TCustomRVData scratch_;
    std::unique_ptr<doc::TRVTableItemInfo> scratchTable_;
    int nextSerial_ = 1;
    int pictureFitWidth_ = 0;
    QTextDocument* target_ = nullptr;
    // Where pictures are shown when content is written for insertion elsewhere.
    QTextDocument* pictureTarget_ = nullptr;
    // Item serials whose checkpoint was already given on the way back: an item split by an
    // edit keeps its checkpoint on its first part only.
    std::set<int> usedCheckpointSerials_;
    // The Qt lists read so far: the list style their markers have and the number their
    // first item shows.
    struct TShownList {
        int ListNo;
        int FirstNumber;
    };
    std::map<const QTextList*, TShownList> shownLists_;
    // State of the block being read.
    bool pendingLineBreak_ = false;
    bool blockStarted_ = false;
    int blockParaNo_ = 0;
    bool blockPageBreak_ = false;
};

}  // namespace kestrio::editor
