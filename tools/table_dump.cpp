// Turning record slots into JSON lines, and opening a table through a session to dump it.
#include "tools/table_dump.h"

#include <cstdio>
#include <memory>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/index_rebuild.h"
#include "engine/storage/record.h"
#include "engine/storage/storage_types.h"
#include "engine/storage/table_files.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "platform/dataset/component.h"
#include "platform/text/code_page.h"

namespace kestrio::tools {

namespace {

using nlohmann::json;

// The engine's strings may hold bytes the code page has no character for; the dump still has
// to come out as valid UTF-8, with a replacement character in their place.
std::string JsonText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json BytesValue(const uint8_t* bytes, size_t length) {
    return json{{"base64", Base64Encode(bytes, length)}};
}

std::string TwoDigits(int value, int width = 2) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

std::string DateText(int32_t dayNumber) {
    engine::TCalendarDate date = engine::CalendarDateOf(dayNumber);
    return TwoDigits(date.year, 4) + "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day);
}

std::string TimeText(int32_t milliseconds) {
    engine::TClockTime time = engine::ClockTimeOf(milliseconds);
    return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second) +
           "." + TwoDigits(time.millisecond, 3);
}

json BlobValue(const engine::TDataFile& data, const engine::TFieldDescriptor& field,
               engine::TBlobFile* blob, const engine::TRecordBlobReference& reference) {
    if (reference.firstBlock == 0) {
        return nullptr;  // an empty value has no blocks and is null
    }
    if (blob == nullptr) {
        engine::RaiseEngineError(engine::VAROZI_MEMOCORRUPT, data.TableName());
    }
    std::vector<uint8_t> bytes = blob->ReadValue({reference.firstBlock, reference.blobId});
    if (field.Subtype() == engine::sstMemo) {
        return text::AnsiToUtf8(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return BytesValue(bytes.data(), bytes.size());
}

json FieldJson(const engine::TDataFile& data, const engine::TFieldDescriptor& field,
               engine::TBlobFile* blob, const uint8_t* record) {
    engine::TFieldValue value = engine::ReadFieldValue(record, field);
    return std::visit(
        [&](const auto& held) -> json {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return text::AnsiToUtf8(held);
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t> ||
                                 std::is_same_v<T, double>) {
                return held;
            } else if constexpr (std::is_same_v<T, engine::TBcd>) {
                return engine::BcdToText(held);
            } else if constexpr (std::is_same_v<T, engine::TExtended>) {
                return engine::ExtendedToDouble(held);
            } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                return BytesValue(held.data(), held.size());
            } else if constexpr (std::is_same_v<T, engine::TDateValue>) {
                return DateText(held.dayNumber);
            } else if constexpr (std::is_same_v<T, engine::TTimeValue>) {
                return TimeText(held.milliseconds);
            } else if constexpr (std::is_same_v<T, engine::TTimestampValue>) {
                engine::TTimestampParts parts = engine::SplitTimestamp(held.milliseconds);
                return DateText(parts.dayNumber) + " " + TimeText(parts.milliseconds);
            } else {
                static_assert(std::is_same_v<T, engine::TRecordBlobReference>);
                return BlobValue(data, field, blob, held);
            }
        },
        value);
}

// Closes the table and lets the session and database go, whatever ends the dump.
struct TOpenedTable {
    dataset::TComponent owner;
    engine::TVAROZISession* session = nullptr;
    engine::TVAROZIDatabase* database = nullptr;
    engine::TDataTable* table = nullptr;

    ~TOpenedTable() {
        if (table != nullptr) {
            try {
                session->CloseTable(*database, table);
            } catch (...) {
                // The dump has failed or is written; a failed close changes neither.
            }
        }
    }
};

}  // namespace

std::string Base64Encode(const uint8_t* bytes, size_t length) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        const size_t left = length - i;
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (left > 1)
            group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (left > 2)
            group |= bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::string RecordJsonLine(const engine::TDataFile& data, engine::TBlobFile* blob,
                           const uint8_t* record, int32_t recordNumber) {
    // Written by hand rather than as one JSON object: the fields keep their order, and a field
    // that happens to be named "_recno" cannot overwrite the record number.
    std::string line = "{\"_recno\":" + std::to_string(recordNumber) +
                       ",\"_rowid\":" + std::to_string(engine::RowIdOf(record));
    for (const engine::TFieldDescriptor& field : data.Fields()) {
        line += ',';
        line += JsonText(text::AnsiToUtf8(field.Name()));
        line += ':';
        line += JsonText(FieldJson(data, field, blob, record));
    }
    line += '}';
    return line;
}

int32_t DumpRecords(engine::TDataFile& data, engine::TBlobFile* blob, std::ostream& out) {
    int32_t written = 0;
    for (int32_t recNo = 1; recNo <= data.SlotCount(); ++recNo) {
        engine::TRecord& record = data.GetRecord(recNo);
        if (record.Deleted()) {
            continue;
        }
        // Hold the slot: reading its BLOBs must not let the cache hand its bytes to another.
        engine::TRecordUse use(record);
        out << RecordJsonLine(data, blob, record.Data(), recNo) << '\n';
        ++written;
        if (blob != nullptr) {
            blob->TrimCache();
        }
    }
    out.flush();
    return written;
}

int32_t DumpTable(const std::string& directory, const std::string& tableName,
                  const std::vector<std::string>& passwords, std::ostream& out) {
    TOpenedTable opened;
    opened.session = new engine::TVAROZISession(&opened.owner);
    opened.session->SetSessionName("KestrioAdminDump");
    for (const std::string& password : passwords) {
        opened.session->AddTablePassword(password);
    }
    opened.database = new engine::TVAROZIDatabase(&opened.owner);
    opened.database->SetSessionName(opened.session->SessionName());
    opened.database->SetDatabaseName("KestrioAdminDump");
    opened.database->SetDirectory(directory);

    opened.table = opened.session->OpenTable(*opened.database, tableName, false);
    engine::TDataTable& table = *opened.table;
    table.PrepareForFirstCursor();
    if (table.NeedsIndexRebuild()) {
        engine::RebuildSystemIndex(*table.DataFile(), *table.IndexFile());
        table.ClearIndexRebuild();
    }
    return DumpRecords(*table.DataFile(), table.BlobFile(), out);
}

}  // namespace kestrio::tools
