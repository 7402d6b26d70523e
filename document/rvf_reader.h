// The RVF reader: ReadRVF (load) and InsertRVF (paste) over a byte buffer parsed in place,
// with the style-number mapping of an insert and the nested reads of table cells.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "document/rv_data.h"
#include "document/rvf_lines.h"
#include "document/style_merge.h"

namespace kestrio::doc {

// Stored style number -> style sheet number, built while inserting from the stored
// collections; cells of inserted tables read through the same mapping.
struct TRVFStyleMapping {
    TStyleMapping Text;
    TStyleMapping Para;
    TStyleMapping List;
    bool TextMerged = false;
    bool ParaMerged = false;
    bool ListMerged = false;
};

class TRVFReader {
  public:
    // `inserting`: InsertRVF at `index` (no clearing); otherwise a load into a cleared
    // document. `inherited`: the mapping of the enclosing read for a nested cell.
    TRVFReader(TCustomRVData& data, std::string_view buffer, bool inserting, int index,
               uint32_t& warnings, const TRVFStyleMapping* inherited, bool nested);

    // False on a malformed stream; items read so far stay in the document.
    bool Read(TColor* backgroundColor, TRVLayoutInfo* layout, TRVBackground* background);
    int Index() const { return index_; }
    // Whether insert-protected text styles are dropped (pasting, and cells of a paste).
    void SetDropInsertProtected(bool drop) { dropProtected_ = drop; }

  private:
    enum class TLineEnd { None, CR, LF, CRLF };

    bool AtEnd() const { return position_ >= buffer_.size(); }
    bool OnlyLineEndsLeft() const;
    std::string_view ReadTextLine();
    bool ReadUnicodeLine(std::string_view& line);
    bool ReadBinaryBlock(std::string_view& block);
    // The data line `lineNo` of a record of `lineCount` lines with `saveType`.
    bool ReadDataLine(int lineNo, int lineCount, int saveType, std::string_view& line);

    bool ReadRecord(TColor* backgroundColor, TRVLayoutInfo* layout, TRVBackground* background);
    bool ReadBackground(TRVFHeaderParser& header, int lineCount, int saveType,
                        TColor* backgroundColor, TRVBackground* background);
    bool ReadDocProperty(TRVFHeaderParser& header, int lineCount, int saveType,
                         TRVLayoutInfo* layout);
    bool ReadStyles(int docPropType, std::string_view stream);
    bool ReadLayout(std::string_view block, TRVLayoutInfo* layout);
    bool ReadCheckpoint(TRVFHeaderParser& header, int lineCount, const TRVTag& tag);
    bool SkipLines(int lineCount, int saveType);
    bool MapStyles(TCustomRVItemInfo& item);
    // Inserts a read item at the current index with the paragraph rule, the pending
    // checkpoint and the text conversions; drops insert-protected text when pasting.
    void InsertReadItem(std::string text, std::unique_ptr<TCustomRVItemInfo> item);
    void Finish();

    TCustomRVData& data_;
    std::string_view buffer_;
    size_t position_ = 0;
    TLineEnd lastLineEnd_ = TLineEnd::None;
    bool inserting_;
    bool dropProtected_;
    bool nested_;
    int index_;
    int firstIndex_;
    uint32_t& warnings_;
    uint32_t options_;
    bool optionsInHeader_ = false;
    std::unique_ptr<TRVFStyleMapping> ownMapping_;
    const TRVFStyleMapping* mapping_;
    std::optional<TRVCPInfo> pendingCheckpoint_;
};

// Reads a cell's RVF inside a table body with the context of the enclosing read.
bool ReadNestedRVF(TCustomRVData& cell, std::string_view rvf, TRVFReadContext& outer);

}  // namespace kestrio::doc
