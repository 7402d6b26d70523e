// The dump's JSON forms: every storage type of a record read back from a real table, nulls,
// base64, and the order of the keys of a line.
#include "tools/table_dump.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/record.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "engine/storage/value_text.h"
#include "platform/os/scratch_directory.h"
#include "platform/text/code_page.h"

namespace kestrio::tools {
namespace {

using engine::TFieldValue;
using engine::testing::Field;
using nlohmann::json;

// The plaintexts of "foobar" grow a byte at a time, so every remainder of the length divided by
// three occurs: one byte left over ends in "==", two in "=", none in no padding. The last case is
// there for the alphabet: FF FE 3F splits into the six-bit values 63, 63, 56, 63, which read
// "//4/", with 63 as a slash.
TEST(Base64, StandardAlphabetWithPadding) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe?", "//4/"},
    };
    for (auto [plain, encoded] : cases) {
        // strlen sets the length, so a plaintext with a zero byte in it would be cut short in this
        // table; the Raw and Picture fields of the record test below cover zero bytes.
        EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(plain), std::strlen(plain)),
                  encoded)
            << plain;
    }
}

// Each test gets a new table "types" in its own scratch directory, open for as long as the test
// runs. Field numbers count from 1 in the order of SetUp's list, so ID is 1, Text 2 and the last
// field 19; moving a field there changes the numbers the tests pass to Set and SetBlob.
class RecordLines : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::TTableCreateRequest request;
        request.directory = dir_.Path();
        request.tableName = "types";
        request.fields = {
            Field("ID", engine::ftAutoInc),
            Field("Text", engine::ftString, 10),
            Field("Fixed", engine::ftFixedChar, 4),
            Field("Small", engine::ftSmallint),
            Field("Int", engine::ftInteger),
            Field("Word", engine::ftWord),
            Field("Large", engine::ftLargeint),
            Field("Float", engine::ftFloat),
            Field("Money", engine::ftCurrency),
            Field("Amount", engine::ftBCD, 2),
            Field("Flag", engine::ftBoolean),
            Field("Day", engine::ftDate),
            Field("At", engine::ftTime),
            Field("Stamp", engine::ftDateTime),
            Field("Raw", engine::ftBytes, 3),
            Field("VarRaw", engine::ftVarBytes, 4),
            Field("Memo", engine::ftMemo),
            Field("Picture", engine::ftGraphic),
            Field(*text::Utf8ToAnsi("标题"), engine::ftString, 10),
        };
        engine::CreateTableFiles(request);
        files_ = engine::TTableFiles::Open(dir_.Path(), "types");
    }
    engine::TDataFile& Data() { return files_->Data(); }
    // Writes straight into the record's bytes in memory, with no post and no index update, which
    // is enough because the dump functions are handed those same bytes.
    void Set(uint8_t* record, int field, const TFieldValue& value) {
        engine::WriteFieldValue(record, Data().Field(field), value, Data().WriteOptions());
    }
    void SetBlob(uint8_t* record, int field, const std::string& bytes) {
        // The order matters: the identifier has to be issued before the value is written under it,
        // and only the write returns the first block, which the record's reference stores together
        // with the identifier.
        int32_t id = engine::IssueBlobIdentifier(Data());
        int32_t first = files_->Blob()->WriteValue(
            {}, id, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        engine::StoreBlobReference(record, Data().Field(field), {first, id});
    }
    // json keeps its object keys sorted, so the order of the printed keys is lost here; a test of
    // that order has to look at the raw line.
    json LineOf(const engine::TRecord& record) {
        return json::parse(
            RecordJsonLine(Data(), files_->Blob(), record.Data(), record.RecordNumber()));
    }

    // Declared before files_ because members are destroyed in reverse order: the table object goes
    // first, while its directory object still exists.
    os::ScratchDirectory dir_;
    std::unique_ptr<engine::TTableFiles> files_;
};

TEST_F(RecordLines, EveryStorageTypeHasItsJsonForm) {
    engine::TRecord& record = Data().AllocateRecord(files_->Index());
    uint8_t* r = record.Data();
    const int32_t day = *engine::DayNumberOf(2004, 2, 21);
    const int32_t time = *engine::TimeOfDayOf(16, 40, 5, 7);
    Set(r, 2, std::string("abc"));
    Set(r, 3, std::string("XY"));
    // The integers sit at the limits of their types: the lowest 16-bit signed, the highest 32-bit
    // signed and the highest 16-bit unsigned value, so a wrong width or sign would show.
    Set(r, 4, int64_t{-32768});
    Set(r, 5, int64_t{2147483647});
    Set(r, 6, int64_t{65535});
    // This is -(2^53 + 1), which a double cannot hold; a detour through floating point would come
    // out as -9007199254740992.
    Set(r, 7, int64_t{-9007199254740993});
    Set(r, 8, 2.5);
    Set(r, 9, 12.25);
    // The decimal is expected back as the string "-12.50": a JSON number would drop the last zero
    // and with it the field's scale of 2.
    Set(r, 10, *engine::BcdFromText("-12.50"));
    Set(r, 11, true);
    Set(r, 12, engine::TDateValue{day});
    Set(r, 13, engine::TTimeValue{time});
    Set(r, 14, engine::TTimestampValue{engine::TimestampOf(day, time)});
    Set(r, 15, std::vector<uint8_t>{0, 1, 2});
    Set(r, 16, std::vector<uint8_t>{0xFF, 0xFE, 0xFD, 0xFC});
    SetBlob(r, 17, *text::Utf8ToAnsi("备注 memo"));
    // The length of 6 is given because the bytes include a zero, at which a string built from the
    // literal alone would end.
    SetBlob(r, 18, std::string("\x89PNG\0\1", 6));
    Set(r, 19, *text::Utf8ToAnsi("中文"));

    const json line = LineOf(record);
    const std::vector<std::pair<const char*, json>> expected = {
        {"_recno", 1},
        {"_rowid", 1},
        {"ID", 1},
        {"Text", "abc"},
        {"Fixed", "XY"},
        {"Small", -32768},
        {"Int", 2147483647},
        {"Word", 65535},
        {"Large", -9007199254740993},
        {"Float", 2.5},
        {"Money", 12.25},
        {"Amount", "-12.50"},
        {"Flag", true},
        {"Day", "2004-02-21"},
        {"At", "16:40:05.007"},
        {"Stamp", "2004-02-21 16:40:05.007"},
        {"Raw", {{"base64", "AAEC"}}},
        {"VarRaw", {{"base64", "//79/A=="}}},
        {"Memo", "备注 memo"},
        {"Picture", {{"base64", "iVBORwAB"}}},
        {"标题", "中文"},
    };
    // The lookups below would not notice a key too many, so the count is compared first: two
    // record keys and nineteen fields make 21.
    ASSERT_EQ(line.size(), expected.size());
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(line[key], value) << key;
    }
    // Keys come in record-number, row-id, field order.
    const std::string text = RecordJsonLine(Data(), files_->Blob(), r, 1);
    // rfind with position 0 can match only at the very start, so the result 0 means that the line
    // begins with this text.
    EXPECT_EQ(text.rfind("{\"_recno\":1,\"_rowid\":1,\"ID\":1,\"Text\":\"abc\",", 0), 0u) << text;
}

TEST_F(RecordLines, NullFieldsAreNullAndOnlyActiveSlotsAreDumped) {
    engine::TRecord& first = Data().AllocateRecord(files_->Index());
    Data().AllocateRecord(files_->Index());
    Data().AllocateRecord(files_->Index());
    // Freeing the middle one of three slots leaves a gap, so the dump has to step over a deleted
    // slot and still go on to the one after it.
    Data().FreeRecord(2);
    const json line = LineOf(first);
    for (const auto& [key, value] : line.items()) {
        // These three are filled in when the record is allocated, the ID by its auto-increment;
        // every other field was never set and has to be null.
        if (key != "_recno" && key != "_rowid" && key != "ID") {
            EXPECT_TRUE(value.is_null()) << key;
        }
    }
    std::ostringstream out;
    // The return value is the number of lines written, not the number of slots, hence 2 for three
    // slots.
    EXPECT_EQ(DumpRecords(Data(), files_->Blob(), out), 2);
    std::istringstream lines(out.str());
    std::vector<int> numbers;
    for (std::string l; std::getline(lines, l);) {
        numbers.push_back(json::parse(l)["_recno"].get<int>());
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace kestrio::tools
