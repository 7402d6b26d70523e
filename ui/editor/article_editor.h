// TArticleEditor: the article editor, a QTextEdit bound to a BLOB field of a data set that holds
// the article as one RVF stream. It keeps the article document (TCustomRVData with its TRVStyle,
// layout and background) beside the QTextDocument it shows, and converts between them through
// TDocumentBridge.
//
// When the bound record changes, the field's bytes are read as RVF, else as RTF, else as code
// page 936 text; an empty field gives one empty paragraph, and a field that cannot be read shows
// the error text in parentheses. The first change the operator makes puts the data set into edit
// state; when the record is posted the document is written back as RVF (options 0x3F43, string
// tags, the background and the layout). The editor is read-only when the data set cannot
// modify and while it has no current record (empty, or nothing under the current master):
// there is no article then, and an edit would insert one. Copying puts the selection on the
// clipboard in the formats of clipboard_formats.h; pasting and the Insert commands put content in
// at the caret through the bridge.
#pragma once

#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>

#include "document/rv_data.h"
#include "document/rv_style.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "ui/editor/clipboard_formats.h"
#include "ui/editor/document_bridge.h"

namespace kestrio::editor {

// Where the document shown came from.
enum class TArticleSource { NoField, Empty, RVF, RTF, PlainText, Unreadable };

// The built-in background of the article editor: a 1025 x 99 white bitmap with a dark strip along
// its left edge, tiled over the whole document area. The same BMP bytes every time.
std::shared_ptr<doc::TGraphic> ArticleBackgroundPicture();

class TArticleEditor : public QTextEdit {
  public:
    explicit TArticleEditor(QWidget* parent = nullptr);
    ~TArticleEditor() override;

    // --- The binding.
    dataset::TDataSource* DataSource() const;
    void SetDataSource(dataset::TDataSource* source);
    const std::string& DataField() const { return dataField_; }
    void SetDataField(const std::string& fieldName);
    // The bound field of the open data set; nullptr without one.
    dataset::TField* Field() const;

    // --- The article document. RVData() is what was last loaded or written; call
    // SyncDocument() first to see the operator's edits in it.
    doc::TCustomRVData& RVData() { return data_; }
    doc::TRVStyle& Style() { return *style_; }
    const doc::TRVLayoutInfo& Layout() const { return layout_; }
    const doc::TRVBackground& Background() const { return background_; }
    doc::TColor BackgroundColor() const { return backgroundColor_; }
    TArticleSource LoadedFrom() const { return loadedFrom_; }
    // Replaces the document's background (picture and placement) and its colour as an edit of
    // the operator's: the bound record goes into edit state and the next post stores them.
    void SetBackground(const doc::TRVBackground& background, doc::TColor color);
    void SyncDocument();
    // The RVF stream of the current content, as a post stores it.
    std::string SaveRVF();

    // Reports a failure to put the data set into edit state (the change is then undone). By
    // default a warning box shows the message.
    std::function<void(const std::string& message)> OnEditError;

    // A character key (code point 32 upwards other than 127, or Tab) before the editor inserts
    // it; answering true swallows the key. Other keys and input-method text never come here.
    std::function<bool(char32_t character)> OnKeyPress;
    // Ctrl+click on a hyperlink, with the link's target.
    std::function<void(const QString& target)> OnJump;

    // --- Content put in at the caret (pasting, the Insert commands): each replaces the
    // selection and is one undo step.
    // Gives `piece` this editor's style sheet and options, so that the styles it reads or
    // needs are the editor's.
    void AdoptDocumentSettings(doc::TCustomRVData& piece);
    // `piece`, whose style sheet is this editor's.
    void InsertDocument(const doc::TCustomRVData& piece);
    // A picture item holding `picture` (its bytes are stored as they are).
    void InsertPicture(std::shared_ptr<doc::TGraphic> picture, std::string name = {});
    // A horizontal line between the text before and after the caret.
    void InsertHorizontalLine();
    // The bridge's item kept for `format`'s `property`, as TDocumentBridge::RetainedItem.
    const doc::TCustomRVItemInfo* RetainedItem(const QTextFormat& format, int property) const {
        return bridge_.RetainedItem(format, property);
    }
    // Gives `format` a copy of that item changed by `change`; true when there was one.
    bool ChangeRetainedItem(QTextFormat& format, int property,
                            const std::function<void(doc::TCustomRVItemInfo&)>& change);
    // Pastes `data` in `format`; false, with nothing changed, when `data` holds nothing
    // readable in that format.
    bool PasteAs(const QMimeData& data, TClipboardFormat format);
    // The selection as copying puts it on the clipboard.
    QMimeData* SelectionMimeData();

  protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Qt draws no paragraph borders: they are drawn over the text the base class painted.
    void paintEvent(QPaintEvent* event) override;

  private:
    void PaintParagraphBorders();
    // Gives the caret a text style where the character before it has none.
    void KeepCaretInTextStyle();
    // Tab and Shift+Tab in a table: the caret goes to the next or previous cell, and Tab in
    // the last cell adds a row. False when the caret is not in a table.
    bool MoveToNeighbourCell(bool forward);

    class TFieldLink;
    friend class TFieldLink;

    // Link notifications.
    void LinkActiveChanged();
    void LinkRecordChanged(dataset::TField* field);
    void LinkUpdateData();

    void LoadFromField();
    // The document's content from the field's bytes; raises when they cannot be read.
    void ReadContent(const std::string& bytes);
    // The fallback for content that is not RVF.
    bool LoadRTFContent(const std::string& bytes);
    void ShowDocument();
    void ResetDocumentSettings();
    void ApplyLayoutAndBackground();
    // The bound data set has a current record (also a new one being inserted).
    bool HasRecord() const;
    void UpdateReadOnly();
    void ContentChanged();
    // Reloads the record's content after the current Qt edit has finished, then reports
    // `failure` when it is not empty.
    void ReloadLater(std::string failure = {});
    std::string FieldBytes(dataset::TField& field) const;

    std::unique_ptr<TFieldLink> link_;
    std::string dataField_;
    std::unique_ptr<doc::TRVStyle> style_;
    doc::TCustomRVData data_;
    doc::TRVLayoutInfo layout_;
    doc::TRVBackground background_;
    doc::TColor backgroundColor_ = doc::clWindow;
    TDocumentBridge bridge_;
    TArticleSource loadedFrom_ = TArticleSource::NoField;
    // The field's bytes as last loaded or written: a notification that finds them unchanged
    // keeps the document (and the caret and undo history) as they are.
    std::string fieldBytes_;
    bool fieldBytesKnown_ = false;
    // The document is being replaced by code: changes are not the operator's.
    bool loading_ = false;
    // Our own Edit() call or field write is running.
    bool enteringEdit_ = false;
    bool writing_ = false;
    bool reloadPending_ = false;
};

}  // namespace kestrio::editor
