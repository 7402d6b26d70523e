// Calendar arithmetic of TDateTime (proleptic Gregorian calendar) and its text forms.
#include "platform/dataset/date_time.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kestrio::dataset {

namespace {

// Converts between calendar dates, clock times, their texts and the day-count double, working in
// whole days since 1970-01-01 and whole milliseconds within a day. Encoding checks the ranges
// first and answers nullopt for a refused value. Decoding and printing go through SplitMoment, so
// the date and the time of one value are rounded the same way. The parsers take characters off the
// front of a view they share, and the public text functions then demand that nothing is left over.
constexpr int64_t kMillisecondsPerDay = 86'400'000;

// Days since 1970-01-01 of a civil date, valid for any year (the era arithmetic keeps the
// divisions exact for dates before year 0).
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // Years are counted from March, which puts the leap day last, so January and February belong
    // to the year before. 1970-01-01 becomes year 1969, day 306.
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates toward zero, so negative years are shifted by 399 to round down:
    // year -1 gives era -1 and yearOfEra 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01, era 4 gives 584388 and dayOfEra is 135080; subtracting 719468 leaves 0.
    return era * 146097 + dayOfEra - 719468;
}

TDateParts CivilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 does not run into the next
    // year. Day 135080 gives (135080 - 92 + 3) / 365 = 369.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Index 0 is March and 10 is January. Day 306 gives index 10, hence January 1, and the year
    // then goes up by one again.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    TDateParts parts;
    parts.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    parts.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    parts.year = static_cast<int>(yearOfEra + era * 400 + (parts.month <= 2 ? 1 : 0));
    return parts;
}

// Works out to -25569; it is subtracted on encoding and added back on decoding.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The day number (days from 1899-12-30) and the milliseconds into that day, rounded to the
// millisecond; a time that rounds up to midnight belongs to the next day.
void SplitMoment(TDateTime value, int64_t& dayNumber, int64_t& milliseconds) {
    const double whole = std::trunc(value);
    dayNumber = static_cast<int64_t>(whole);
    // The absolute value makes the fraction count forward from midnight on negative values too:
    // -1.25 splits into day -1 and 21600000 ms. This relies on truncation above, since rounding
    // down would give day -2.
    milliseconds = std::llround(std::fabs(value - whole) * kMillisecondsPerDay);
    // 1 - 1e-10 rounds to a full 86400000 ms and becomes day 1 with 0 ms. Without the carry,
    // DecodeTime would yield hour 24.
    if (milliseconds >= kMillisecondsPerDay) {
        milliseconds -= kMillisecondsPerDay;
        dayNumber += 1;
    }
}

// Reads 1 to maxDigits decimal digits.
bool ReadNumber(std::string_view& text, int maxDigits, int& value) {
    int digits = 0;
    value = 0;
    // Digits beyond maxDigits stay in the view, so a five-digit year fails at the ReadChar that
    // follows.
    while (!text.empty() && text.front() >= '0' && text.front() <= '9' && digits < maxDigits) {
        value = value * 10 + (text.front() - '0');
        text.remove_prefix(1);
        ++digits;
    }
    return digits > 0;
}

// Takes the character only on a match, so a caller can try one separator and then another.
bool ReadChar(std::string_view& text, char expected) {
    if (text.empty() || text.front() != expected) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<TDateTime> ReadDate(std::string_view& text) {
    int year = 0, month = 0, day = 0;
    if (!ReadNumber(text, 4, year) || !ReadChar(text, '-') || !ReadNumber(text, 2, month) ||
        !ReadChar(text, '-') || !ReadNumber(text, 2, day)) {
        return std::nullopt;
    }
    return EncodeDate(year, month, day);
}

std::optional<TDateTime> ReadTime(std::string_view& text) {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!ReadNumber(text, 2, hour) || !ReadChar(text, ':') || !ReadNumber(text, 2, minute)) {
        return std::nullopt;
    }
    // Seconds are optional, and milliseconds are looked for only after them. A separator once
    // taken must be followed by a number.
    if (ReadChar(text, ':')) {
        if (!ReadNumber(text, 2, second)) {
            return std::nullopt;
        }
        if (ReadChar(text, '.') && !ReadNumber(text, 3, millisecond)) {
            return std::nullopt;
        }
    }
    return EncodeTime(hour, minute, second, millisecond);
}

}  // namespace

std::optional<TDateTime> EncodeDate(int year, int month, int day) {
    // The month must be tested before DaysInMonth runs, because it indexes the table there.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return std::nullopt;
    }
    return static_cast<double>(DaysFromCivil(year, month, day) - kEpochDays);
}

std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999) {
        return std::nullopt;
    }
    // The largest total, for 23:59:59.999, is 86399999, so the result stays below 1.
    const int64_t total = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(total) / kMillisecondsPerDay;
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
    // Before the epoch the time has to move the value away from zero: -1 with 0.25 gives -1.25.
    // Adding would give -0.75, which decodes as 18:00 on day 0.
    return date >= 0 ? date + time : date - time;
}

TDateParts DecodeDate(TDateTime value) {
    int64_t dayNumber = 0, milliseconds = 0;
    SplitMoment(value, dayNumber, milliseconds);
    return CivilFromDays(dayNumber + kEpochDays);
}

TTimeParts DecodeTime(TDateTime value) {
    int64_t dayNumber = 0, milliseconds = 0;
    SplitMoment(value, dayNumber, milliseconds);
    TTimeParts parts;
    parts.millisecond = static_cast<int>(milliseconds % 1000);
    parts.second = static_cast<int>(milliseconds / 1000 % 60);
    parts.minute = static_cast<int>(milliseconds / 60000 % 60);
    // Needs no modulo, as SplitMoment keeps the count below one day.
    parts.hour = static_cast<int>(milliseconds / 3600000);
    return parts;
}

TDateTime DatePart(TDateTime value) {
    int64_t dayNumber = 0, milliseconds = 0;
    SplitMoment(value, dayNumber, milliseconds);
    return static_cast<double>(dayNumber);
}

TDateTime TimePart(TDateTime value) {
    int64_t dayNumber = 0, milliseconds = 0;
    SplitMoment(value, dayNumber, milliseconds);
    return static_cast<double>(milliseconds) / kMillisecondsPerDay;
}

std::string DateToText(TDateTime value) {
    const TDateParts date = DecodeDate(value);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

std::string TimeToText(TDateTime value) {
    const TTimeParts time = DecodeTime(value);
    char buffer[32];
    if (time.millisecond != 0) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", time.hour, time.minute,
                      time.second, time.millisecond);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    }
    return buffer;
}

std::string DateTimeToText(TDateTime value) {
    return DateToText(value) + " " + TimeToText(value);
}

std::optional<TDateTime> TextToDate(std::string_view text) {
    text = TrimBlanks(text);
    auto date = ReadDate(text);
    // A failed read already left date as nullopt, so only leftover text needs a test here.
    return text.empty() ? date : std::nullopt;
}

std::optional<TDateTime> TextToTime(std::string_view text) {
    text = TrimBlanks(text);
    auto time = ReadTime(text);
    return text.empty() ? time : std::nullopt;
}

std::optional<TDateTime> TextToDateTime(std::string_view text) {
    text = TrimBlanks(text);
    auto date = ReadDate(text);
    if (!date) {
        return std::nullopt;
    }
    if (text.empty()) {
        return date;
    }
    // Exactly one separator is taken; a second blank makes ReadTime fail.
    if (!ReadChar(text, ' ') && !ReadChar(text, 'T')) {
        return std::nullopt;
    }
    auto time = ReadTime(text);
    if (!time || !text.empty()) {
        return std::nullopt;
    }
    return CombineDateTime(*date, *time);
}

}  // namespace kestrio::dataset
