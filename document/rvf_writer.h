// The RVF writer: a whole document or a selection as an RVF stream, with the version,
// background, style and layout records, grouped text records and each item's record.
#pragma once

#include <string>

#include "document/rv_data.h"
#include "document/rvf_lines.h"

namespace kestrio::doc {

class TRVFWriter {
  public:
    TRVFWriter(const TCustomRVData& data, std::string& out, uint32_t rvfOptions)
        : data_(data), out_(out), ctx_{data, rvfOptions} {}

    // Raises on failure (EDocumentError and others); the caller turns that into false.
    void WriteWhole(const TRVLayoutInfo* layout, const TRVBackground* background,
                    TColor backgroundColor);
    void WriteSelection();

    // Items from `first` to `last`, cut to the offsets in text items; `forceFirst` makes the
    // first written item continue the paragraph.
    void WriteItems(int first, int firstOffset, int last, int lastOffset, bool forceFirst);

  private:
    void WriteVersion();
    void WriteBackground(const TRVBackground& background, TColor color);
    void WriteStyleRecord(int docPropType);
    // The text, paragraph and list collections, as the options ask (top level only).
    void WriteStyleRecords();
    void WriteLayout(const TRVLayoutInfo& layout);
    void WriteCheckpoint(const TRVCPInfo& checkpoint);
    void AddParaField(TRVFHeaderBuilder& header, int32_t paraNo) const;
    void AddStyleField(TRVFHeaderBuilder& header, int32_t styleNo) const;
    // One text record for `count` items starting at `first`, all with the first's header.
    void WriteTextGroup(int first, int count);
    // A one-line text record holding `raw` (a cut text item).
    void WriteCutText(int itemNo, std::string_view raw, bool continuesParagraph);
    void WriteTextLine(const TCustomRVItemInfo& item, std::string_view raw);

    const TCustomRVData& data_;
    std::string& out_;
    TRVFWriteContext ctx_;
};

// The RVF of a table cell inside a table body: the containing document's options, without
// background, style collections or layout.
void WriteNestedRVF(const TCustomRVData& cell, std::string& out, const TRVFWriteContext& outer);

}  // namespace kestrio::doc
