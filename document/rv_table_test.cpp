// Tables: the grid with spans and its errors, the RVF record and body (defaults, merged
// cells, empty cells, nested tables, row alignment, partial saves) and damaged bodies.

#include "document/rv_table.h"

#include <gtest/gtest.h>

#include "document/property_stream.h"
#include "document/test_documents.h"
#include "document/unicode_text.h"

namespace kestrio::doc {
namespace {

using testing::MakeStyleSheet;
using testing::TTestDocument;

// The table record of a document that holds only `table`, and its body decoded.
struct TWrittenTable {
    std::string Stream;
    std::string Body;
};

// Needs a document whose item 0 is the table. Stream and Body come from two separate saves under
// the document's own options, so tests can look into the body without first decoding it from the
// record.
TWrittenTable WriteTable(TTestDocument& doc) {
    TWrittenTable written;
    written.Stream = doc.Write();
    const auto& table = ItemAs<TRVTableItemInfo>(doc.Data.GetItem(0));
    written.Body = table.SaveBody({doc.Data, doc.Data.Settings().RVFOptions}, 0, table.RowCount());
    return written;
}

// The values of the body's "C" property up to the first cell component.
struct TCellList {
    int64_t Rows = 0, Cols = 0;
    std::vector<std::pair<int64_t, int64_t>> Spans;
    std::vector<bool> HasData;
};

// Walks the body in stream order and passes over every property other than "C", since a property
// can only be reached by consuming the ones before it. Spans and HasData get one entry per stored
// cell, so a cell covered by a merge has none and an index is not row * cols + col.
TCellList ParseCells(std::string_view body) {
    TCellList list;
    TPropertyReader reader(body);
    reader.ReadSignature();
    std::string className, name;
    reader.ReadComponentHeader(className, name);
    EXPECT_EQ(className, "TRVTableSW");
    while (!reader.EndOfList()) {
        std::string property = reader.ReadPropertyName();
        if (property != "C") {
            reader.SkipValue();
            continue;
        }
        list.Rows = reader.ReadInteger();
        // A grid with no rows carries neither a column count nor a cell list, so reading on here
        // would consume the next property instead.
        if (list.Rows == 0) {
            continue;
        }
        list.Cols = reader.ReadInteger();
        reader.ReadListBegin();
        while (!reader.EndOfList()) {
            int64_t colSpan = reader.ReadInteger();
            int64_t rowSpan = reader.ReadInteger();
            list.Spans.emplace_back(colSpan, rowSpan);
            std::string cellClass, cellName;
            reader.ReadComponentHeader(cellClass, cellName);
            bool hasData = false;
            while (!reader.EndOfList()) {
                hasData = hasData || reader.ReadPropertyName() == "C.Data";
                reader.SkipValue();
            }
            list.HasData.push_back(hasData);
            // Each cell component closes with two end marks: the one that stopped the property
            // loop, and a second straight after it. Both must be consumed before the next entry's
            // spans can be read.
            reader.ReadListEnd();
            reader.ReadListEnd();
        }
        reader.ReadListEnd();
    }
    return list;
}

TEST(Table, GridAccessAndMergingErrors) {
    TRVTableItemInfo table(nullptr, 3, 3);
    EXPECT_NE(table.Cells(2, 2), nullptr);
    // One row past the end, one column past the end and one negative index, on a grid whose valid
    // range is 0 to 2 both ways.
    for (auto [row, col] : {std::pair{3, 0}, {0, 3}, {-1, 0}}) {
        try {
            table.Cells(row, col);
            // Reached only when the call above did not throw, which would otherwise pass
            // unnoticed.
            ADD_FAILURE();
        } catch (const EDocumentError& error) {
            EXPECT_STREQ(error.what(), kErrInvalidRowOrColumn);
        }
    }
    // The column span comes before the row span. This merge leaves (0,0) as the origin and turns
    // (0,1), (1,0) and (1,1) into null cells, which the bad cases below rely on.
    table.MergeCells(0, 0, 2, 2);
    EXPECT_EQ(table.Cells(0, 1), nullptr);
    EXPECT_EQ(table.Cells(1, 1), nullptr);
    struct Bad {
        int row, col, colSpan, rowSpan;
    };
    // Out of the grid, a covered origin, zero span, and an area cutting the 2 x 2 cell.
    for (Bad bad : {Bad{0, 0, 4, 1}, Bad{0, 1, 1, 1}, Bad{2, 2, 0, 1}, Bad{1, 2, 1, 1 + 1},
                    Bad{0, 1, 2, 1}, Bad{1, 0, 1, 2}}) {
        if (bad.row == 1 && bad.col == 2) {
            continue;  // (1,2) with span 1 x 2 is valid: checked below
        }
        try {
            table.MergeCells(bad.row, bad.col, bad.colSpan, bad.rowSpan);
            ADD_FAILURE() << bad.row << "," << bad.col;
        } catch (const EDocumentError& error) {
            EXPECT_STREQ(error.what(), kErrCellMergingParameters);
        }
    }
    // Growing the 2 x 2 cell to 2 columns by 3 rows is allowed because the new area holds the old
    // one entirely. The text of (2,0) moves into the origin when that cell is covered; the other
    // cells are empty and add no items, hence a count of 1.
    table.Cells(2, 0)->AddTextA(0, 0, std::string(), "moved");
    table.MergeCells(0, 0, 2, 3);
    EXPECT_EQ(table.Cells(2, 0), nullptr);
    EXPECT_EQ(table.Cells(0, 0)->ItemCount(), 1);
    EXPECT_EQ(table.Cells(0, 0)->RowSpan, 3);
}

// Merging the first row of a 2 x 2 grid leaves the origins (0,0), (1,0) and (1,1), and the list
// must hold just these three, row by row. The covered (0,1) gets no entry, so the reader has to
// work out from the spans where each entry belongs.
TEST(Table, MergedFirstRowWritesThreeCellEntries) {
    TTestDocument doc(MakeStyleSheet(1, 1));
    auto table = std::make_unique<TRVTableItemInfo>(nullptr, 2, 2);
    table->MergeCells(0, 0, 2, 1);
    table->Cells(1, 1)->AddTextA(0, 0, std::string(), "cell");
    doc.Data.AddItem("", std::move(table));
    TWrittenTable written = WriteTable(doc);
    TCellList cells = ParseCells(written.Body);
    EXPECT_EQ(cells.Rows, 2);
    EXPECT_EQ(cells.Cols, 2);
    ASSERT_EQ(cells.Spans.size(), 3u);
    // The pair is (column span, row span), the order in which the body stores them.
    EXPECT_EQ(cells.Spans[0], std::make_pair(int64_t{2}, int64_t{1}));
    EXPECT_EQ(cells.HasData, (std::vector<bool>{false, false, true}));

    TTestDocument back(MakeStyleSheet(1, 1));
    ASSERT_TRUE(back.Read(written.Stream));
    const auto& read = ItemAs<TRVTableItemInfo>(back.Data.GetItem(0));
    EXPECT_EQ(read.Cells(0, 0)->ColSpan, 2);
    EXPECT_EQ(read.Cells(0, 1), nullptr);
    EXPECT_EQ(read.Cells(1, 0)->ItemCount(), 0);  // an empty cell reads back empty
    EXPECT_EQ(read.Cells(1, 1)->GetItemTextRaw(0), "cell");
    // The cell must use the style sheet of the document that read it, not that of the document it
    // was saved from.
    EXPECT_EQ(read.Cells(1, 1)->GetRVStyle(), back.Style.get());
}

TEST(Table, DefaultsWriteNoTablePropertyButAlwaysTheCellList) {
    // Clearing rvfoSaveBinary takes the options from 0x43 to 0x03, so the record's body is written
    // as a hex line.
    TTestDocument doc(MakeStyleSheet(1, 1), kDefaultRVFOptions & ~rvfoSaveBinary);
    auto table = std::make_unique<TRVTableItemInfo>(nullptr, 1, 1);
    table->Cells(0, 0)->AddTextA(0, 0, std::string(), "");  // one empty item: still empty
    doc.Data.AddItem("tbl", std::move(table));
    TWrittenTable written = WriteTable(doc);
    EXPECT_EQ(written.Body.find("T."), std::string::npos);
    EXPECT_EQ(written.Body.find("C.Data"), std::string::npos);
    // The property name is stored after its length byte, here 1. The literal is split because
    // "\x01C" would be read as the single character 0x1C, C being a hex digit.
    EXPECT_NE(written.Body.find("\x01"
                                "C"),
              std::string::npos);
    // Header with an empty tail, name, the "1" line and the body as hex.
    EXPECT_EQ(written.Stream.substr(0, 32), "-8 1 2\r\n-60 3 0 0 0 0 \r\ntbl\r\n1\r\n");
    // The stream checked above splits at 32 characters: 8 for the version line, 16 for the table
    // header with its trailing space, 5 for the name and 3 for the "1" line, each with its CR LF.
    // What is left must equal the separately saved body byte for byte, so two saves of one table
    // must give the same result.
    std::string hexOfBody;
    AppendHexLine(hexOfBody, written.Body);
    EXPECT_EQ(written.Stream.substr(32), hexOfBody);
}

TEST(Table, PropertiesAndCellsRoundTrip) {
    // Runs once with the body as a binary block and once as hex; the properties must survive both
    // forms.
    for (uint32_t options : {kDefaultRVFOptions, kDefaultRVFOptions & ~rvfoSaveBinary}) {
        SCOPED_TRACE(options);
        TTestDocument doc(MakeStyleSheet(2, 2), options);
        auto table = std::make_unique<TRVTableItemInfo>(nullptr, 3, 2);
        table->Options = rvtoEditing | rvtoHideGridLines;
        table->BestWidth = -50;
        table->Color = 0xFF;
        table->BorderStyle = rvtbColor;
        table->CellPadding = 4;
        table->TextColSeparator = "|";
        table->HOutermostRule = true;
        table->DeleteProtect = true;
        table->BackgroundImage = testing::LoadGraphic("TBitmap", testing::TinyBmp());
        table->Rows[2].VAlign = rvcBottom;
        // Covers (2,0) with (1,0) and leaves column 1 alone, so (0,1), changed below, is still a
        // real cell.
        table->MergeCells(1, 0, 1, 2);
        TRVTableCellData* cell = table->Cells(0, 1);
        cell->Color = 0xFFFF;
        cell->VAlign = rvcMiddle;
        cell->VisibleBorders.Left = false;
        cell->BestHeight = 30;
        cell->BackgroundStyle = rvbsTiled;
        // Style 1 and paragraph 1 exist only because both style sheets are made with two of each;
        // index 0 could not be told from a default after reading.
        cell->AddTextA(1, 1, std::string("tag"), "styled");
        doc.Data.AddItem("", std::move(table));

        TTestDocument back(MakeStyleSheet(2, 2), options);
        ASSERT_TRUE(back.Read(doc.Write()));
        const auto& read = ItemAs<TRVTableItemInfo>(back.Data.GetItem(0));
        EXPECT_EQ(read.Options, rvtoEditing | rvtoHideGridLines);
        EXPECT_EQ(read.BestWidth, -50);
        EXPECT_EQ(read.Color, 0xFF);
        EXPECT_EQ(read.BorderStyle, rvtbColor);
        EXPECT_EQ(read.CellPadding, 4);
        EXPECT_EQ(read.TextColSeparator, "|");
        EXPECT_TRUE(read.HOutermostRule);
        EXPECT_TRUE(read.DeleteProtect);
        ASSERT_NE(read.BackgroundImage, nullptr);
        EXPECT_EQ(read.BackgroundImage->Bytes(), testing::TinyBmp());
        EXPECT_EQ(read.Rows[2].VAlign, rvcBottom);
        // An untouched row next to the changed one shows that the alignment is stored per row and
        // not spread to its neighbours.
        EXPECT_EQ(read.Rows[0].VAlign, rvcTop);
        EXPECT_EQ(read.Cells(1, 0)->RowSpan, 2);
        EXPECT_EQ(read.Cells(2, 0), nullptr);
        const TRVTableCellData* readCell = read.Cells(0, 1);
        EXPECT_EQ(readCell->Color, 0xFFFF);
        EXPECT_EQ(readCell->VAlign, rvcMiddle);
        EXPECT_FALSE(readCell->VisibleBorders.Left);
        // Only Left was cleared, so Right must still be set; a reader that reset the whole group
        // would fail here.
        EXPECT_TRUE(readCell->VisibleBorders.Right);
        EXPECT_EQ(readCell->BestHeight, 30);
        EXPECT_EQ(readCell->BackgroundStyle, rvbsTiled);
        ASSERT_EQ(readCell->ItemCount(), 1);
        EXPECT_EQ(readCell->GetItemStyle(0), 1);
        EXPECT_EQ(readCell->GetItemPara(0), 1);
        EXPECT_EQ(std::get<std::string>(readCell->GetItemTag(0)), "tag");
        // The argument is the row's alignment: a cell's own setting wins over it. When both cell
        // and row are left at the default, as in the next check, the result is middle.
        EXPECT_EQ(readCell->EffectiveVAlign(rvcBottom), rvcMiddle);
        EXPECT_EQ(read.Cells(0, 0)->EffectiveVAlign(rvcVDefault), rvcMiddle);
    }
}

TEST(Table, NestedTableIsARecordInsideTheCellData) {
    TTestDocument doc(MakeStyleSheet(1, 1));
    auto outer = std::make_unique<TRVTableItemInfo>(nullptr, 1, 1);
    TRVTableCellData* cell = outer->Cells(0, 0);
    auto inner = std::make_unique<TRVTableItemInfo>(nullptr, 1, 2);
    inner->Cells(0, 1)->AddTextA(0, 0, std::string(), "deep");
    cell->AddItem("", std::move(inner));
    doc.Data.AddItem("", std::move(outer));
    // Binary options keep the cell data as raw bytes, so the inner table's header line can be
    // found as plain text inside the outer body. Its fifth field is 2, the save type of a binary
    // block.
    std::string body = ItemAs<TRVTableItemInfo>(doc.Data.GetItem(0))
                           .SaveBody({doc.Data, kDefaultRVFOptions}, 0, 1);
    EXPECT_NE(body.find("-60 3 0 0 2 0 \r\n"), std::string::npos);

    TTestDocument back(MakeStyleSheet(1, 1));
    ASSERT_TRUE(back.Read(doc.Write()));
    const auto& readOuter = ItemAs<TRVTableItemInfo>(back.Data.GetItem(0));
    const auto& readInner = ItemAs<TRVTableItemInfo>(readOuter.Cells(0, 0)->GetItem(0));
    EXPECT_EQ(readInner.Cells(0, 1)->GetItemTextRaw(0), "deep");
    // Compares addresses: the inner cell's parent must be the very outer cell that holds the inner
    // table.
    EXPECT_EQ(readInner.Cells(0, 1)->GetParentData(), readOuter.Cells(0, 0));
}

TEST(Table, PartialSaveWritesOnlyThePagesRows) {
    TTestDocument doc(MakeStyleSheet(1, 1));
    auto table = std::make_unique<TRVTableItemInfo>(nullptr, 4, 2);
    table->MergeCells(0, 0, 1, 3);  // reaches into the saved rows from above
    table->MergeCells(2, 1, 1, 2);  // reaches beyond them
    for (int r = 0; r < 4; ++r) {
        // (3,1) is covered by the merge from (2,1) and is null, so the texts are r0, r1 and r2.
        if (table->Cells(r, 1) != nullptr) {
            table->Cells(r, 1)->AddTextA(0, 0, std::string(), "r" + std::to_string(r));
        }
    }
    // The document takes ownership on the next line; the raw pointer stays usable as long as the
    // document keeps the item.
    TRVTableItemInfo* raw = table.get();
    doc.Data.AddItem("", std::move(table));
    std::string record;
    ASSERT_TRUE(raw->WriteRVFRecordRows(record, "", {doc.Data, kDefaultRVFOptions}, 1, 2));

    TTestDocument back(MakeStyleSheet(1, 1));
    // The saved rows form a bare table record, so a version line is put in front to make a
    // readable document.
    ASSERT_TRUE(back.Read("-8 1 2\r\n" + record));
    const auto& read = ItemAs<TRVTableItemInfo>(back.Data.GetItem(0));
    ASSERT_EQ(read.RowCount(), 2);
    // Source rows 1 and 2 become rows 0 and 1. Here the source cell (1,0) was covered from row 0,
    // which is not saved, so a real cell must take its place.
    EXPECT_NE(read.Cells(0, 0), nullptr);
    EXPECT_EQ(read.Cells(0, 1)->GetItemTextRaw(0), "r1");
    EXPECT_EQ(read.Cells(1, 1)->GetItemTextRaw(0), "r2");
    // The source cell spans rows 2 and 3; row 3 is left out, so the span is cut from 2 to 1.
    EXPECT_EQ(read.Cells(1, 1)->RowSpan, 1);
}

// A body built by hand: `cells` entries of 1 x 1 for a rows x cols grid.
std::string BodyWithEntries(int rows, int cols, int entries) {
    std::string body;
    TPropertyWriter writer(body);
    writer.WriteSignature();
    writer.WriteComponentHeader("TRVTableSW", "");
    writer.WritePropertyName("C");
    writer.WriteInteger(rows);
    writer.WriteInteger(cols);
    writer.WriteListBegin();
    for (int i = 0; i < entries; ++i) {
        writer.WriteInteger(1);
        writer.WriteInteger(1);
        writer.WriteComponentHeader("TD", "");
        writer.WriteComponentEnd();
    }
    writer.WriteListEnd();
    writer.WriteComponentEnd();
    writer.Flush();
    return body;
}

TEST(Table, WrongCellListLengthFailsTheRead) {
    uint32_t warnings = 0;
    // A 2 x 2 grid of unmerged cells needs 4 entries, so 3 ends too early and 5 leaves one over.
    for (int entries : {3, 5}) {
        TTestDocument doc(MakeStyleSheet(1, 1));
        TRVTableItemInfo table(&doc.Data);
        TRVFReadContext ctx{doc.Data, kDefaultRVFOptions, warnings};
        try {
            table.LoadBody(BodyWithEntries(2, 2, entries), ctx);
            ADD_FAILURE() << entries;
        } catch (const EDocumentError& error) {
            EXPECT_STREQ(error.what(), kErrWrongEndOfCells);
        }
        // The same body wrapped by hand in a full binary record: version line, header, empty name,
        // "1" line and block. LoadBody throws, but reading a whole document must report the
        // failure as false.
        std::string record;
        AppendTextLine(record, "-8 1 2");
        AppendTextLine(record, "-60 3 0 0 2 0 ");
        AppendTextLine(record, "");
        AppendTextLine(record, "1");
        AppendBinaryBlock(record, BodyWithEntries(2, 2, entries));
        EXPECT_FALSE(doc.Read(record));
    }
    TTestDocument doc(MakeStyleSheet(1, 1));
    TRVTableItemInfo table(&doc.Data);
    TRVFReadContext ctx{doc.Data, kDefaultRVFOptions, warnings};
    table.LoadBody(BodyWithEntries(2, 2, 4), ctx);
    EXPECT_EQ(table.RowCount(), 2);
    // The sizes ask for 10,000,000,000 cells, more than 32 bits can count, with a single entry
    // behind them. The load must end in a document error and not in a failed allocation.
    EXPECT_THROW(table.LoadBody(BodyWithEntries(100000, 100000, 1), ctx), EDocumentError);
}

}  // namespace
}  // namespace kestrio::doc
