#include "analysis/Timestamp.h"

#include "analysis/CivilDate.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr std::int32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr std::uint8_t kMaxFractionDigits = 6;
constexpr int kMaxOffsetMinutes = 23 * 60 + 59;

class Scanner
{
public:
    Scanner(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    bool Digits(int count, int& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i, ++m_p) {
            if (m_p == m_end || *m_p < '0' || *m_p > '9')
                return false;
            value = value * 10 + (*m_p - '0');
        }
        return true;
    }
    bool Take(char c)
    {
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    bool AtDigit() const { return m_p != m_end && *m_p >= '0' && *m_p <= '9'; }
    bool AtEnd() const { return m_p == m_end; }
    char Peek() const { return m_p == m_end ? '\0' : *m_p; }

private:
    const char* m_p;
    const char* m_end;
};

// "+hh:mm", "+hhmm" or "+hh" after the sign.
bool ScanOffset(Scanner& in, int& minutes)
{
    const bool negative = in.Peek() == '-';
    if (!in.Take('+') && !in.Take('-'))
        return false;
    int hours = 0;
    int mins = 0;
    if (!in.Digits(2, hours))
        return false;
    if (in.Take(':')) {
        if (!in.Digits(2, mins))
            return false;
    } else if (in.AtDigit() && !in.Digits(2, mins)) {
        return false;
    }
    minutes = hours * 60 + mins;
    if (mins > 59 || minutes > kMaxOffsetMinutes)
        return false;
    if (negative)
        minutes = -minutes;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char* TwoDigits(char* out, int value)
{
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

} // namespace

double Timestamp::Instant() const
{
    const std::int64_t seconds = zone == Zone::Offset ? civilSeconds - offsetMinutes * 60 : civilSeconds;
    return static_cast<double>(seconds) + micros / 1e6;
}

Timestamp Timestamp::Plus(double seconds) const
{
    Timestamp later = *this;
    const std::int64_t totalMicros = micros + std::llround(seconds * 1e6);
    later.civilSeconds += totalMicros / 1000000;
    later.micros = static_cast<std::int32_t>(totalMicros % 1000000);
    if (later.micros != 0) {
        const std::uint8_t needed = later.micros % 1000 == 0 ? 3 : kMaxFractionDigits;
        if (later.fractionDigits < needed)
            later.fractionDigits = needed;
    }
    return later;
}

Timestamp Timestamp::WithDefaultOffset(std::optional<int> minutes) const
{
    Timestamp zoned = *this;
    if (zone == Zone::None && minutes) {
        zoned.zone = Zone::Offset;
        zoned.offsetMinutes = static_cast<std::int16_t>(*minutes);
    }
    return zoned;
}

std::optional<Timestamp> ParseTimestamp(const char* begin, const char* end)
{
    while (begin != end && IsBlank(*begin))
        ++begin;
    while (end != begin && IsBlank(end[-1]))
        --end;
    Scanner in(begin, end);
    int year, month, day, hour, minute, second;
    if (!in.Digits(4, year) || !in.Take('-') || !in.Digits(2, month) || !in.Take('-') || !in.Digits(2, day))
        return std::nullopt;
    if (!in.Take(' ') && !in.Take('T'))
        return std::nullopt;
    if (!in.Digits(2, hour) || !in.Take(':') || !in.Digits(2, minute) || !in.Take(':') || !in.Digits(2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    Timestamp time;
    time.civilSeconds = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    if (in.Take('.')) {
        if (!in.AtDigit())
            return std::nullopt;
        int digits = 0;
        int digit;
        while (in.AtDigit()) {
            in.Digits(1, digit);
            if (digits < kMaxFractionDigits)
                time.micros = time.micros * 10 + digit;
            ++digits;
        }
        time.fractionDigits = static_cast<std::uint8_t>(digits < kMaxFractionDigits ? digits : kMaxFractionDigits);
        time.micros *= kPowersOfTen[kMaxFractionDigits - time.fractionDigits];
    }
    if (in.Take('Z')) {
        time.zone = Timestamp::Zone::Utc;
    } else if (!in.AtEnd()) {
        int minutes;
        if (!ScanOffset(in, minutes))
            return std::nullopt;
        time.zone = Timestamp::Zone::Offset;
        time.offsetMinutes = static_cast<std::int16_t>(minutes);
    }
    if (!in.AtEnd())
        return std::nullopt;
    return time;
}

std::optional<Timestamp> ParseTimestamp(const std::string& text)
{
    return ParseTimestamp(text.data(), text.data() + text.size());
}

std::optional<int> ParseUtcOffset(const std::string& text)
{
    if (text == "Z" || text == "UTC" || text == "0")
        return 0;
    Scanner in(text.data(), text.data() + text.size());
    int minutes;
    if (!ScanOffset(in, minutes) || !in.AtEnd())
        return std::nullopt;
    return minutes;
}

char* FormatTimestamp(const Timestamp& time, char* out)
{
    const std::int64_t days = DayOf(time.civilSeconds);
    const std::int64_t secondOfDay = time.civilSeconds - days * kSecondsPerDay;
    const CivilDate date = CivilFromDays(days);
    int year = date.year;
    const int month = date.month;
    const int day = date.day;
    if (year < 0 || year > 9999)
        year = year < 0 ? 0 : 9999;
    out = TwoDigits(out, year / 100);
    out = TwoDigits(out, year % 100);
    *out++ = '-';
    out = TwoDigits(out, month);
    *out++ = '-';
    out = TwoDigits(out, day);
    *out++ = 'T';
    out = TwoDigits(out, static_cast<int>(secondOfDay / 3600));
    *out++ = ':';
    out = TwoDigits(out, static_cast<int>(secondOfDay / 60 % 60));
    *out++ = ':';
    out = TwoDigits(out, static_cast<int>(secondOfDay % 60));
    if (time.fractionDigits > 0) {
        *out++ = '.';
        std::int32_t rest = time.micros;
        for (int i = kMaxFractionDigits - 1; i >= kMaxFractionDigits - time.fractionDigits; --i) {
            *out++ = static_cast<char>('0' + rest / kPowersOfTen[i]);
            rest %= kPowersOfTen[i];
        }
    }
    if (time.zone == Timestamp::Zone::Utc) {
        *out++ = 'Z';
    } else if (time.zone == Timestamp::Zone::Offset) {
        *out++ = time.offsetMinutes < 0 ? '-' : '+';
        const int minutes = std::abs(time.offsetMinutes);
        out = TwoDigits(out, minutes / 60);
        *out++ = ':';
        out = TwoDigits(out, minutes % 60);
    }
    return out;
}

std::string FormatTimestamp(const Timestamp& time)
{
    char text[kTimestampTextMax];
    return std::string(text, FormatTimestamp(time, text));
}
