// Turning record slots into JSON lines, and opening a table through a session to dump it.
#include "tools/table_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/data_cursor.h"
#include "engine/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/index_rebuild.h"
#include "engine/storage/record.h"
#include "engine/storage/storage_types.h"
#include "engine/storage/table_files.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/dataset/component.h"
#include "platform/dataset/date_time.h"
#include "platform/text/code_page.h"
#include "tools/opened_table.h"

namespace kestrio::tools {

namespace {

using nlohmann::json;

// The engine's strings may hold bytes the code page has no character for; the dump still has
// to come out as valid UTF-8, with a replacement character in their place.
std::string JsonText(const json& value) {
    // An indent of -1 keeps the value on one line, which the one-record-per-line format needs;
    // line breaks inside texts come out escaped. Characters outside ASCII stay as UTF-8. With the
    // default error handler an invalid byte would throw and end the dump.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The wrapping object tells bytes apart from ordinary text, and JsonFieldValue accepts the same
// shape when a value is read back.
json BytesValue(const uint8_t* bytes, size_t length) {
    return json{{"base64", Base64Encode(bytes, length)}};
}

// The width is a minimum filled with zeros: 7 gives "07", and with width 3 it gives "007". A
// longer number is not cut. Sixteen characters hold any int with its sign.
std::string TwoDigits(int value, int width = 2) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// The fraction has three digits even when it is small or zero, so hour 9, minute 5, second 3 and
// millisecond 7 give "09:05:03.007".
std::string TimeText(int32_t milliseconds) {
    engine::TClockTime time = engine::ClockTimeOf(milliseconds);
    return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second) +
           "." + TwoDigits(time.millisecond, 3);
}

// The empty check comes before the check for a BLOB file, so a record whose BLOBs are all empty
// can be written without one.
json BlobValue(const engine::TDataFile& data, const engine::TFieldDescriptor& field,
               engine::TBlobFile* blob, const engine::TRecordBlobReference& reference) {
    if (reference.firstBlock == 0) {
        return nullptr;  // an empty value has no blocks and is null
    }
    // A reference to stored blocks cannot be followed without the BLOB file. Raising an error
    // keeps the lost value from looking like an empty one, and the call must not return because
    // blob is dereferenced next.
    if (blob == nullptr) {
        engine::RaiseEngineError(engine::VAROZI_MEMOCORRUPT, data.TableName());
    }
    std::vector<uint8_t> bytes = blob->ReadValue({reference.firstBlock, reference.blobId});
    // Only the memo subtype is text in the code page; the bytes of other subtypes go out as base64
    // unchanged.
    if (field.Subtype() == engine::sstMemo) {
        return text::AnsiToUtf8(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return BytesValue(bytes.data(), bytes.size());
}

json FieldJson(const engine::TDataFile& data, const engine::TFieldDescriptor& field,
               engine::TBlobFile* blob, const uint8_t* record) {
    engine::TFieldValue value = engine::ReadFieldValue(record, field);
    // The lambda names json as its result because std::visit needs one return type for all
    // alternatives, while the branches yield null, text, numbers and objects.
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
                // Written as text so that the decimal digits do not pass through a binary double.
                return engine::BcdToText(held);
            } else if constexpr (std::is_same_v<T, engine::TExtended>) {
                // JSON numbers with a fraction are held as double here, so the extended value is
                // narrowed to that.
                return engine::ExtendedToDouble(held);
            } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                return BytesValue(held.data(), held.size());
            } else if constexpr (std::is_same_v<T, engine::TDateValue>) {
                return DateText(held.dayNumber);
            } else if constexpr (std::is_same_v<T, engine::TTimeValue>) {
                return TimeText(held.milliseconds);
            } else if constexpr (std::is_same_v<T, engine::TTimestampValue>) {
                // The timestamp is split into a day number and the milliseconds within that day,
                // so both halves reuse the date and time formats, joined by a space.
                engine::TTimestampParts parts = engine::SplitTimestamp(held.milliseconds);
                return DateText(parts.dayNumber) + " " + TimeText(parts.milliseconds);
            } else {
                // A new alternative in TFieldValue stops compilation here until it gets its own
                // branch, instead of being taken for a BLOB reference.
                static_assert(std::is_same_v<T, engine::TRecordBlobReference>);
                return BlobValue(data, field, blob, held);
            }
        },
        value);
}

// Undoes Base64Encode by collecting six bits per character and giving out a byte whenever eight
// are ready. "TWE=" holds the values 19, 22 and 4: the first two make 77 with four bits left over,
// the third completes 97, and the last two bits are dropped. An empty text gives an empty vector;
// a character outside the alphabet, a space or line break included, gives nullopt.
std::optional<std::vector<uint8_t>> Base64Decode(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t group = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            ++padding;
            continue;
        } else {
            return std::nullopt;
        }
        if (padding > 0) {
            return std::nullopt;  // data after padding
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bits already given out stay in the upper part of group. The cast to eight bits
            // removes them, and they later shift off the top of the unsigned value without harm.
            out.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    return out;
}

// The largest value a BLOB field holds: its length is a 32-bit count.
constexpr int64_t kMaxBlobValueLength = 2147483647;

// Only a regular file is read: a device or a pipe could hand over data without end.
std::vector<uint8_t> ReadBlobFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw TValueError("cannot read the file " + path + ": " + std::strerror(errno));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        throw TValueError("the file " + path + " is not a regular file");
    }
    if (st.st_size > kMaxBlobValueLength) {
        throw TValueError("the file " + path + " holds " + std::to_string(st.st_size) +
                          " bytes, more than a BLOB holds (" + std::to_string(kMaxBlobValueLength) +
                          ")");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw TValueError("cannot read the file " + path + ": " +
                              (n < 0 ? std::strerror(errno) : "it became shorter"));
        }
        done += static_cast<size_t>(n);
    }
    return bytes;
}

// Marked noreturn so that callers can use it as the last statement of a branch, or of
// JsonFieldValue itself, without returning a value.
[[noreturn]] void BadValue(const dataset::TField& field, const json& value) {
    throw TValueError("the value " + JsonText(value) + " does not fit the field " +
                      field.FieldName() + " (" +
                      std::string(dataset::FieldTypeName(field.DataType())) + ")");
}

// The count only goes up during the life of the process, so two TAdminTable objects do not end up
// with the same session name, even when one is already gone.
int NextAdminSessionNumber() {
    static int number = 0;
    return ++number;
}

}  // namespace

std::string DateText(int32_t dayNumber) {
    engine::TCalendarDate date = engine::CalendarDateOf(dayNumber);
    return TwoDigits(date.year, 4) + "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day);
}

TAdminTable::TAdminTable(const std::string& directory, const std::string& tableName,
                         const std::vector<std::string>& passwords, bool exclusive,
                         bool strictChangeDetection) {
    const std::string name = "KestrioAdmin" + std::to_string(NextAdminSessionNumber());
    session_ = new engine::TVAROZISession(&owner_);
    session_->SetSessionName(name);
    session_->SetStrictChangeDetection(strictChangeDetection);
    for (const std::string& password : passwords) {
        session_->AddTablePassword(password);
    }
    database_ = new engine::TVAROZIDatabase(&owner_);
    database_->SetSessionName(name);
    database_->SetDatabaseName(name);
    database_->SetDirectory(directory);
    table_ = new engine::TVAROZITable(&owner_);
    table_->SetSessionName(name);
    table_->SetDatabaseName(name);
    table_->SetTableName(tableName);
    table_->SetExclusive(exclusive);
    table_->Open();
}

// The table is closed explicitly while owner_ still exists, as members are destroyed only after
// this body. An exception leaving a destructor would end the program, so none is let out.
TAdminTable::~TAdminTable() {
    try {
        table_->Close();
    } catch (...) {
        // The command has failed or is done; a failed close changes neither.
    }
}

namespace {

bool IsIntegerField(dataset::TFieldType type) {
    return type == dataset::ftSmallint || type == dataset::ftInteger || type == dataset::ftWord ||
           type == dataset::ftLargeint || type == dataset::ftAutoInc;
}

bool IsSizedTextField(dataset::TFieldType type) {
    return type == dataset::ftString || type == dataset::ftFixedChar ||
           type == dataset::ftWideString || type == dataset::ftGuid;
}

// A whole number for an integer field: a fraction would be rounded away silently.
dataset::TVariant IntegerValue(const dataset::TField& field, const json& value) {
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        throw TValueError("the value " + JsonText(value) + " is beyond the range of the field " +
                          field.FieldName());
    }
    if (value.is_number_integer()) {
        return dataset::TVariant(value.get<int64_t>());
    }
    const double number = value.get<double>();
    if (!std::isfinite(number) || number != std::trunc(number)) {
        throw TValueError("the value " + JsonText(value) + " is not a whole number, as the " +
                          std::string(dataset::FieldTypeName(field.DataType())) + " field " +
                          field.FieldName() + " needs");
    }
    if (number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
        throw TValueError("the value " + JsonText(value) + " is beyond the range of the field " +
                          field.FieldName());
    }
    return dataset::TVariant(static_cast<int64_t>(number));
}

// A string longer than its field would be cut; the length counts the engine's bytes.
dataset::TVariant TextValue(const dataset::TField& field, const std::string& text,
                            const TInputRules& rules) {
    if (IsSizedTextField(field.DataType()) && field.Size() > 0 && !rules.truncate) {
        if (const std::optional<std::string> engineText = text::Utf8ToAnsi(text);
            engineText && engineText->size() > static_cast<size_t>(field.Size())) {
            throw TValueError("the string of " + std::to_string(engineText->size()) +
                              " bytes is longer than the field " + field.FieldName() + " holds (" +
                              std::to_string(field.Size()) + "); --truncate stores its start");
        }
    }
    return dataset::TVariant(text);
}

dataset::TVariant SizedBytesValue(const dataset::TField& field, std::vector<uint8_t> bytes,
                                  const TInputRules& rules) {
    const bool sized =
        field.DataType() == dataset::ftBytes || field.DataType() == dataset::ftVarBytes;
    if (sized && bytes.size() > static_cast<size_t>(field.Size())) {
        if (!rules.truncate) {
            throw TValueError(std::to_string(bytes.size()) + " bytes are more than the field " +
                              field.FieldName() + " holds (" + std::to_string(field.Size()) +
                              "); --truncate stores the first ones");
        }
        bytes.resize(static_cast<size_t>(field.Size()));
    }
    return dataset::TVariant(std::move(bytes));
}

}  // namespace

dataset::TVariant JsonFieldValue(const dataset::TField& field, const json& value,
                                 const TInputRules& rules) {
    if (value.is_null()) {
        return {};
    }
    const dataset::TFieldType type = field.DataType();
    if (value.is_object()) {
        if (value.size() == 1 && value.contains("base64") && value["base64"].is_string()) {
            if (auto bytes = Base64Decode(value["base64"].get<std::string>())) {
                return SizedBytesValue(field, std::move(*bytes), rules);
            }
        }
        if (field.IsBlob() && value.size() == 1 && value.contains("file") &&
            value["file"].is_string()) {
            return dataset::TVariant(ReadBlobFile(value["file"].get<std::string>()));
        }
        BadValue(field, value);
    }
    switch (type) {
        case dataset::ftDate:
        case dataset::ftTime:
        case dataset::ftDateTime: {
            if (!value.is_string()) {
                BadValue(field, value);
            }
            const std::string text = value.get<std::string>();
            std::optional<dataset::TDateTime> moment =
                type == dataset::ftDate   ? dataset::TextToDate(text)
                : type == dataset::ftTime ? dataset::TextToTime(text)
                                          : dataset::TextToDateTime(text);
            if (!moment) {
                BadValue(field, value);
            }
            return dataset::TVariant(*moment);
        }
        default:
            break;
    }
    if (value.is_boolean()) {
        return dataset::TVariant(value.get<bool>());
    }
    if (value.is_number() && IsIntegerField(type)) {
        return IntegerValue(field, value);
    }
    if (value.is_number_integer()) {
        return dataset::TVariant(value.get<int64_t>());
    }
    if (value.is_number()) {
        return dataset::TVariant(value.get<double>());
    }
    if (value.is_string()) {
        return TextValue(field, value.get<std::string>(), rules);
    }
    BadValue(field, value);
}

void AssignJsonValue(dataset::TField& field, const json& value, const TInputRules& rules) {
    field.SetValue(JsonFieldValue(field, value, rules));
}

// Plain fields are decoded from the record image with FieldJson, as in RecordJsonLine, while BLOB
// contents come through the table component's fields. The table must be standing on a record. The
// line is built by hand so that the fields keep their order.
std::string CurrentRecordJsonLine(engine::TVAROZITable& table) {
    const uint8_t* image = table.RecordImage();
    const engine::TDataFile& data = table.Cursor()->Data();
    std::string line = "{\"_recno\":" + std::to_string(table.PhysicalRecordNumber()) +
                       ",\"_rowid\":" + std::to_string(table.RowId());
    for (const engine::TFieldDescriptor& descriptor : data.Fields()) {
        dataset::TField* field = table.Fields().FieldByNumber(descriptor.FieldNumber());
        json value;
        if (!descriptor.IsBlob()) {
            // No BLOB file is passed because this branch sees no BLOB fields, so FieldJson does
            // not reach BlobValue.
            value = FieldJson(data, descriptor, nullptr, image);
        } else if (field == nullptr || field->IsNull()) {
            value = nullptr;
        } else if (descriptor.Subtype() == engine::sstMemo) {
            value = field->AsString();  // the component gives memo text as UTF-8
        } else {
            const dataset::TBytes bytes = field->AsBytes();
            value = BytesValue(bytes.data(), bytes.size());
        }
        line += ',';
        // The name is written as a JSON string too, so quotes or backslashes in it are escaped.
        line += JsonText(text::AnsiToUtf8(descriptor.Name()));
        line += ':';
        line += JsonText(value);
    }
    line += '}';
    return line;
}

// Takes three bytes at a time as a 24-bit group and writes it as four characters of six bits each.
// The bytes 77 and 97 give the values 19, 22 and 4 and one padding sign, "TWE=". A length of zero
// gives an empty string.
std::string Base64Encode(const uint8_t* bytes, size_t length) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The length is rounded up to whole groups of three, so one to three bytes reserve four
    // characters and four bytes reserve eight.
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        const size_t left = length - i;
        // Bytes missing from the last group leave zero bits, and the characters made only of such
        // bits are replaced by padding below.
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
    // Slots are numbered from one, so the last one equals SlotCount. Deleted slots are skipped but
    // keep their number: with slot 2 of 3 deleted, the lines carry 1 and 3 and the result is 2.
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
            // Trimming after each record keeps the BLOB cache from growing with the size of the
            // table.
            blob->TrimCache();
        }
    }
    out.flush();
    return written;
}

int32_t DumpTable(const std::string& directory, const std::string& tableName,
                  const std::vector<std::string>& passwords, std::ostream& out) {
    TOpenedTable opened(directory, tableName, passwords, "KestrioAdminDump");
    engine::TDataTable& table = opened.Table();
    // The rebuild comes before the flag is cleared, so a rebuild that throws leaves the table
    // still marked as needing one.
    if (table.NeedsIndexRebuild()) {
        engine::RebuildSystemIndex(*table.DataFile(), *table.IndexFile());
        table.ClearIndexRebuild();
    }
    return DumpRecords(*table.DataFile(), table.BlobFile(), out);
}

int32_t DumpTable(const std::string& directory, const std::string& tableName,
                  const std::vector<std::string>& passwords, std::ostream& out,
                  const TDumpOptions& options) {
    TAdminTable admin(directory, tableName, passwords, options.exclusive);
    engine::TVAROZITable& table = admin.Table();
    if (!options.indexName.empty()) {
        table.SetIndexName(options.indexName);
    }
    if (options.ranged) {
        const std::vector<uint16_t> keys = table.Cursor()->KeyFieldNumbers();
        if (keys.empty()) {
            throw TUsageError("--range needs an index with key fields");
        }
        const dataset::TField& first = *table.Fields().FieldByNumber(keys.front());
        table.SetRange({JsonFieldValue(first, options.rangeFrom)},
                       {JsonFieldValue(first, options.rangeTo)});
    }
    if (options.countOnly) {
        const int32_t count = table.RecordCount();
        out << count << '\n';
        return count;
    }
    int32_t written = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        out << CurrentRecordJsonLine(table) << '\n';
        ++written;
    }
    out.flush();
    return written;
}

}  // namespace kestrio::tools
