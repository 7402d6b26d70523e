// Default, minimum and maximum values of a field are kept in its descriptor as text. This file
// parses those texts for a field's storage type: dates "Y-M-D" or CURRENT_DATE, times
// "H:M[:S[.ms]]" with an optional AM/PM, timestamps "date time", booleans TRUE/FALSE, numbers
// with "." as the separator and integers within the type's range. The creation and open checks
// use it to accept or refuse a descriptor; the record code uses the parsed value to apply a
// default or test a bound, in the record's own encodings (day numbers, milliseconds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/storage/storage_types.h"

namespace kestrio::engine {

struct TParsedValue {
    enum class Kind {
        Empty,             // no text: no default or bound
        Integer,           // integer types and booleans (0 or 1): `integer`
        Number,            // floating point and BCD: `number`
        Date,              // `integer` = day number, 1 = 0001-01-01
        Time,              // `integer` = milliseconds since midnight
        Timestamp,         // `number` = day number x 86 400 000 + milliseconds of the day
        CurrentDate,       // CURRENT_DATE: evaluated when the value is used
        CurrentTime,       // CURRENT_TIME
        CurrentTimestamp,  // CURRENT_TIMESTAMP
        Text,              // strings, bytes, BLOBs and raw types: `text` as given
    };

    Kind kind = Kind::Empty;
    int64_t integer = 0;
    double number = 0;
    std::string text;
};

// The value of `text` for a field of this storage type; nullopt when the text does not parse.
// Blanks around the text are ignored; keywords and AM/PM are matched in any case.
std::optional<TParsedValue> ParseValueText(TStorageType type, std::string_view text);

// Day number of a calendar date (1 = 0001-01-01); nullopt for a date that does not exist.
std::optional<int32_t> DayNumberOf(int year, int month, int day);

}  // namespace kestrio::engine
