// The value rules of records being created and changed: the defaults a new record starts
// with (the field descriptors' default texts, "CURRENT_DATE" and friends evaluated when the
// record is made), the checks made when a field is set (the state of the data set, read-only
// fields, key fields in key entry), and the validity checks of a post (required fields, the
// minimum and maximum texts). The record writer runs them; the table component runs the
// field-set check for the framework's own assignments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/data_file.h"
#include "engine/storage/field_codec.h"

namespace kestrio::engine {

class TBlobBufferList;

// The framework's state a field is set in.
enum class TRecordState { Browse, Edit, Insert, SetKey, CalcFields, Filter, NewValue };

inline constexpr char SInvalidBoolean[] = "'%s' is not a valid boolean";

// Today's day number and the current time of day as the record encodings hold them, from the
// local time of the clock.
struct TLocalMoment {
    int32_t dayNumber = 0;
    int32_t milliseconds = 0;
};
TLocalMoment LocalMomentOf(const TClock& clock);

// Clears the record image (every field null, row id 0) and gives every field with a default
// text its default, converted by the field's kind. A boolean default other than TRUE/FALSE
// raises "'%s' is not a valid boolean"; an unreadable date, time or number raises a
// conversion error (both EDatabaseError). Auto-increment and BLOB fields get no default.
void InitRecordDefaults(uint8_t* record, size_t length, const std::vector<TFieldDescriptor>& fields,
                        const TFieldWriteOptions& options, const TClock& clock);

// The checks before a value reaches the record buffer: "Table is not in edit or insert
// mode." outside the edit, insert, key-entry, compute, filter and new-value states; in key
// entry only the current index's fields ("Field %s is not in the current index."); a
// read-only field ("Field %s cannot be modified.") except in key entry and filter. The
// auto-increment field and computed columns are read-only whatever `readOnly` says.
void CheckFieldAssignment(TRecordState state, const TFieldDescriptor& field, bool readOnly,
                          const std::vector<uint16_t>& currentIndexFields);

// The validity checks of a post, field by field in field order: a required field that is
// null raises 9732, a value below the minimum 9730, above the maximum 9731 (field, table).
// BLOB fields open in `blobs` count by their buffered value. The auto-increment field is
// never checked: it gets its value from the post.
void CheckRecordValidity(const uint8_t* record, const TDataFile& data, const TBlobBufferList* blobs,
                         const TClock& clock);

}  // namespace kestrio::engine
