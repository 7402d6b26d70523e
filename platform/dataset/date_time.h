// TDateTime: a moment as the framework counts it, a double of days since 1899-12-30 whose
// fraction is the time of day. Before that day the whole part counts back and the fraction
// still counts forward from midnight (-1.25 is 1899-12-29 06:00). The text forms are
// "YYYY-MM-DD", "HH:MM:SS" and "YYYY-MM-DD HH:MM:SS" (".mmm" milliseconds when not zero).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrio::dataset {

using TDateTime = double;

struct TDateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
};

struct TTimeParts {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// nullopt for a date that does not exist (month 13, February 30, year 0 or beyond 9999).
std::optional<TDateTime> EncodeDate(int year, int month, int day);
std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int millisecond = 0);
// Joins a date (whole days) and a time of day (0 <= time < 1) by the convention above.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);
// The whole-day and time-of-day parts by the convention above.
TDateTime DatePart(TDateTime value);
TDateTime TimePart(TDateTime value);

std::string DateToText(TDateTime value);
std::string TimeToText(TDateTime value);
std::string DateTimeToText(TDateTime value);
std::optional<TDateTime> TextToDate(std::string_view text);
std::optional<TDateTime> TextToTime(std::string_view text);
// A date, optionally followed by a blank (or "T") and a time.
std::optional<TDateTime> TextToDateTime(std::string_view text);

}  // namespace kestrio::dataset
