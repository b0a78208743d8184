#include "tool/formats/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

char* WriteUnsigned(char* out, std::uint64_t value)
{
    return std::to_chars(out, out + 20, value).ptr;
}

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
constexpr int kMostDecimals = 11; // nine significant digits, the most a float needs, from 1e-3 on

// 2^power as a double, for powers well inside its normal range.
double PowerOfTwo(int power)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(power + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

int DigitCount(std::uint64_t n)
{
    int count = 1;
    for (; n >= 100; n /= 100)
        count += 2;
    return count + (n >= 10);
}

// n / 10^decimals in fixed notation, written from its last digit back.
char* WriteScaled(char* out, std::uint64_t n, int decimals)
{
    const int whole = std::max(DigitCount(n) - decimals, 1);
    char* const end = out + whole + (decimals > 0 ? decimals + 1 : 0);
    char* p = end;
    for (int k = decimals; k > 0; --k) {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    if (decimals > 0)
        *--p = '.';
    for (; n >= 10; n /= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
        if (n < 100)
            return end;
    }
    *--p = static_cast<char>('0' + n);
    return end;
}

// Values of magnitude 1e-3 to 1e5 that are not whole, the instrument's readings: their shortest
// text is in fixed notation, so it is the fewest decimals d at which the integer n nearest to
// |value| * 10^d, taken as n / 10^d, still reads back to the value, that is lies within the
// value's rounding interval (its ends included when the significand is even, as reading rounds
// ties to even). For such values every product and difference below is an exact double: the
// significand has 24 bits, 5^11 fewer than 27, and the scaled value is kept below 2^51. Gives null
// where the general conversion decides: outside that span, or where two n are equally near.
char* WriteShortFixed(char* out, float value)
{
    const float magnitude = std::fabs(value);
    if (!(magnitude >= 1e-3f && magnitude < 1e5f))
        return nullptr;
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    // magnitude = significand * 2^(exponent - 150); half the step to the next float up, and to
    // the next one down, which is half as far just above a power of two.
    const std::uint32_t significand = (bits & 0x7fffffu) | 0x800000u;
    const double halfUp = PowerOfTwo(static_cast<int>(bits >> 23) - 151);
    const double halfDown = (bits & 0x7fffffu) == 0 ? halfUp / 2 : halfUp;
    const bool endsReadBack = significand % 2 == 0;
    const double exact = magnitude;
    // The first few decimals are tried side by side, without a branch between them.
    constexpr int kSideBySide = 4;
    const auto nearestAt = [exact](int decimals) {
        return static_cast<std::int64_t>(exact * kPowersOfTen[decimals] + 0.5);
    };
    // Bit 0: reads back; bit 1: two n equally near, or beyond exact doubles. Without branches, as
    // the parity of the significand and the verdicts follow no pattern.
    const auto verdictAt = [&](int decimals, std::int64_t nearest) {
        const double scaled = exact * kPowersOfTen[decimals];
        const double error = static_cast<double>(nearest) - scaled;
        const double up = halfUp * kPowersOfTen[decimals];
        const double down = halfDown * kPowersOfTen[decimals];
        const unsigned inside = ((error < up) | (endsReadBack & (error == up))) &
                                ((-error < down) | (endsReadBack & (-error == down)));
        const unsigned undecided = (error == 0.5) | (scaled >= 0x1p51);
        return inside | undecided << 1;
    };
    unsigned found = 0;
    unsigned undecided = 0;
    std::int64_t nearest[kSideBySide];
    for (int decimals = 0; decimals < kSideBySide; ++decimals) {
        nearest[decimals] = nearestAt(decimals);
        const unsigned verdict = verdictAt(decimals, nearest[decimals]);
        found |= (verdict & 1) << decimals;
        undecided |= (verdict >> 1) << decimals;
    }
    if (found != 0) {
        const int decimals = __builtin_ctz(found);
        if ((undecided & ((2u << decimals) - 1)) != 0)
            return nullptr;
        if (value < 0)
            *out++ = '-';
        return WriteScaled(out, static_cast<std::uint64_t>(nearest[decimals]), decimals);
    }
    if (undecided != 0)
        return nullptr;
    for (int decimals = kSideBySide; decimals <= kMostDecimals; ++decimals) {
        const std::int64_t n = nearestAt(decimals);
        const unsigned verdict = verdictAt(decimals, n);
        if (verdict > 1)
            return nullptr;
        if (verdict == 1) {
            if (value < 0)
                *out++ = '-';
            return WriteScaled(out, static_cast<std::uint64_t>(n), decimals);
        }
    }
    return nullptr;
}

} // namespace

char* WriteFloat(char* out, float value)
{
    // Whole counts, most of a capture, are written without the general conversion; from 100000
    // on the shortest text may be an exponent form ("1e+05"), so those take the general way.
    if (value > -100000.0f && value < 100000.0f) {
        const int whole = static_cast<int>(value);
        if (static_cast<float>(whole) == value && !(whole == 0 && std::signbit(value))) {
            if (whole < 0)
                *out++ = '-';
            return WriteUnsigned(out, static_cast<std::uint64_t>(whole < 0 ? -whole : whole));
        }
    }
    if (char* end = WriteShortFixed(out, value))
        return end;
    if (std::isinf(value)) {
        const std::string_view text = value < 0 ? "-inf" : "inf";
        return std::copy(text.begin(), text.end(), out);
    }
    return std::to_chars(out, out + kFloatTextMax, value).ptr;
}

FloatTextCache::FloatTextCache() : m_entries(std::make_unique<std::array<Entry, 1 << kIndexBits>>()) {}

char* FloatTextCache::Write(char* out, float value)
{
    static_assert(sizeof(Entry::text) <= kFloatTextMax, "a whole entry is copied");
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Entry& entry = (*m_entries)[(bits * 0x9E3779B1u) >> (32 - kIndexBits)];
    if (entry.bits == bits && entry.length != 0) {
        std::memcpy(out, entry.text, sizeof entry.text);
        return out + entry.length;
    }
    char* const end = WriteFloat(out, value);
    const auto length = static_cast<std::size_t>(end - out);
    if (length <= sizeof entry.text) {
        entry.bits = bits;
        entry.length = static_cast<std::uint8_t>(length);
        std::memcpy(entry.text, out, length);
    }
    return end;
}

std::string FloatText(float value)
{
    char text[kFloatTextMax];
    return std::string(text, WriteFloat(text, value));
}

std::string DoubleText(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string FixedText(double value, int decimals)
{
    char text[400];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr);
}
