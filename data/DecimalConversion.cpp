#include "data/DecimalConversion.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// More than the 767 significant digits that can ever decide how a decimal rounds to a double; the
// digits beyond are folded into one sticky digit.
constexpr std::size_t kKeptDigits = 800;
// Exponents beyond this are far outside any range that matters; saturating keeps the sums small.
constexpr long long kExponentLimit = 100000;
// Decimal magnitudes from 1e39 up exceed float's rounding threshold; those below 1e-46 are under
// half the smallest subnormal float (7.0e-46) and round to zero, through the double step as well.
constexpr long long kInfiniteFromOrder = 39;
constexpr long long kZeroUpToOrder = -46;
// Integers of up to 15 digits and powers of ten up to 1e22 are exact doubles: one multiplication or
// division of the two then rounds correctly, which spares the general conversion for common values.
constexpr std::size_t kExactDigits = 15;
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr long long kExactPowerLimit = 22;
// FLT_MAX plus half an ulp: from here on (ties to even included) rounding gives infinity.
constexpr double kFloatInfinityThreshold = 0x1.ffffffp127;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsExponentLetter(char c)
{
    const char lower = static_cast<char>(c | 0x20);
    return (lower == 'e') | (lower == 'd');
}

float Signed(bool negative, float magnitude)
{
    return negative ? -magnitude : magnitude;
}

float NarrowToFloat(double magnitude)
{
    if (magnitude >= kFloatInfinityThreshold)
        return std::numeric_limits<float>::infinity();
    if (magnitude > FLT_MAX)
        return FLT_MAX;
    return static_cast<float>(magnitude);
}

// digits / 10^fraction, for at most kExactDigits digits: below 1e15, far inside float range, so a
// plain narrowing rounds to nearest. A whole number is divided by 1, exactly, which spares a branch.
float PlainValue(bool negative, std::uint64_t digits, long long fraction)
{
    const double exact = static_cast<double>(static_cast<std::int64_t>(digits));
    return Signed(negative, static_cast<float>(exact / kExactPowersOfTen[fraction]));
}

// Plain decimals, what the instrument sends: at most kExactDigits digits, one point, no exponent.
// The digits are an exact double and so is the power of ten, so one division rounds correctly, as
// the general conversion would. Reads from p (past any sign) while atEnd(q) is false; on success
// p is past the digits and value is set, else nothing changes.
template <class AtEnd>
bool PlainDecimal(const char*& p, AtEnd atEnd, bool negative, float& value, bool* isNumber)
{
    std::uint64_t digits = 0;
    std::size_t count = 0;
    long long fraction = 0;
    bool seenPoint = false;
    const char* q = p;
    for (; !atEnd(q); ++q) {
        const unsigned digit = static_cast<unsigned>(*q - '0');
        if (digit < 10) {
            digits = digits * 10 + digit;
            ++count;
            fraction += seenPoint;
        } else if (*q == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (count == 0 || count > kExactDigits || (!atEnd(q) && IsExponentLetter(*q)))
        return false;
    if (isNumber != nullptr)
        *isNumber = true;
    value = PlainValue(negative, digits, fraction);
    p = q;
    return true;
}

// Eight bytes at a time: byte k of a word is the text's byte k (read little-endian, whatever the
// machine), so the first character is the lowest byte.
constexpr std::uint64_t kEachByte = 0x0101010101010101u;

std::uint64_t LoadWord(const char* p)
{
    unsigned char bytes[8];
    std::memcpy(bytes, p, sizeof bytes);
    std::uint64_t word = 0;
    for (int k = 7; k >= 0; --k)
        word = word << 8 | bytes[k];
    return word;
}

// The high bit of each byte of the word that is not an ASCII digit: with '0' taken away (by xor,
// so no borrow crosses bytes) a digit is below 10; adding 0x76 to the low seven bits sets the high
// bit of every byte from 10 up without a carry out of it, and the byte's own high bit marks 0x80 on.
std::uint64_t NonDigits(std::uint64_t word)
{
    const std::uint64_t offset = word ^ 0x30 * kEachByte;
    return (((offset & 0x7F * kEachByte) + 0x76 * kEachByte) | offset) & 0x80 * kEachByte;
}

int FirstMarked(std::uint64_t highBits)
{
    return __builtin_ctzll(highBits) / 8;
}

// The number that the word's first `count` bytes (1 to 8, digits) spell: pairs of digits, then
// fours, then eights. Up to four digits, most fields, the last step is spared.
std::uint64_t DigitsValue(std::uint64_t word, int count)
{
    if (count <= 4) {
        // The digits to the top of the low half, zeros (leading zeros of the number) below them.
        std::uint32_t digits = static_cast<std::uint32_t>(word & 0x0F0F0F0Fu) << (8 * (4 - count));
        digits = (digits * 10 + (digits >> 8)) & 0x00FF00FFu;
        return (digits * 100 + (digits >> 16)) & 0xFFFFu;
    }
    std::uint64_t digits = (word & 0x0F * kEachByte) << (8 * (8 - count));
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
    return (digits * 10000 + (digits >> 32)) & 0xFFFFFFFFu;
}

// The plain decimal at p as PlainDecimal reads it, all of it in one word: needs kWordReach bytes
// readable from p. `decided` is false where the number (and the byte after it) does not fit in
// the word: the byte-wise reading decides then.
constexpr std::ptrdiff_t kWordReach = 8;

bool WordDecimal(const char*& p, bool negative, float& value, bool& isNumber, bool& decided)
{
    decided = false;
    const std::uint64_t word = LoadWord(p);
    const std::uint64_t stops = NonDigits(word);
    if (stops == 0)
        return false;
    const int point = FirstMarked(stops);
    int end = point;
    int fraction = 0;
    std::uint64_t digits = word;
    if (p[point] == '.') {
        const std::uint64_t later = stops & ((~std::uint64_t{0} << (8 * point)) << 8);
        if (later == 0)
            return false;
        end = FirstMarked(later);
        fraction = end - point - 1;
        // The digits after the point moved down over it.
        const std::uint64_t before = (std::uint64_t{1} << (8 * point)) - 1;
        digits = (word & before) | ((word >> 8) & ~before);
    }
    decided = true;
    const int count = end - (end != point);
    const char* const q = p + end;
    if (count == 0 || IsExponentLetter(*q))
        return false;
    isNumber = true;
    value = PlainValue(negative, DigitsValue(digits, count), fraction);
    p = q;
    return true;
}

} // namespace

float DecimalToFloat(const char* p, const char* end, bool* isNumber)
{
    if (isNumber != nullptr)
        *isNumber = false;
    while (p != end && IsSpace(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }

    if (float plain; PlainDecimal(p, [end](const char* q) { return q == end; }, negative, plain, isNumber))
        return plain;

    // The significant digits as an integer, scaled by 10^scale; +1 for the sticky digit, then room
    // for the exponent.
    char text[kKeptDigits + 1 + 32];
    std::size_t count = 0;
    long long scale = 0;
    bool sticky = false;
    bool anyDigit = false;
    bool seenPoint = false;
    for (; p != end; ++p) {
        if (*p == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (!IsDigit(*p))
            break;
        anyDigit = true;
        if (count == 0 && *p == '0') {
            scale -= seenPoint;
        } else if (count < kKeptDigits) {
            text[count++] = *p;
            scale -= seenPoint;
        } else {
            sticky |= *p != '0';
            scale += !seenPoint;
        }
    }
    if (!anyDigit)
        return 0.0f;
    if (isNumber != nullptr)
        *isNumber = true;

    long long exponent = 0;
    if (p != end && IsExponentLetter(*p)) {
        const char* q = p + 1;
        bool exponentNegative = false;
        if (q != end && (*q == '+' || *q == '-')) {
            exponentNegative = *q == '-';
            ++q;
        }
        for (; q != end && IsDigit(*q); ++q)
            exponent = std::min(exponent * 10 + (*q - '0'), kExponentLimit);
        if (exponentNegative)
            exponent = -exponent;
    }

    if (count == 0)
        return Signed(negative, 0.0f);
    // The value lies in [10^(order-1), 10^order).
    const long long order = static_cast<long long>(count) + scale + exponent;
    if (order - 1 >= kInfiniteFromOrder)
        return Signed(negative, std::numeric_limits<float>::infinity());
    if (order <= kZeroUpToOrder)
        return Signed(negative, 0.0f);

    long long power = scale + exponent;
    if (count <= kExactDigits && power >= -kExactPowerLimit && power <= kExactPowerLimit) {
        long long digits = 0;
        for (std::size_t k = 0; k < count; ++k)
            digits = digits * 10 + (text[k] - '0');
        const double exact = static_cast<double>(digits);
        const double magnitude = power < 0 ? exact / kExactPowersOfTen[-power] : exact * kExactPowersOfTen[power];
        return Signed(negative, NarrowToFloat(magnitude));
    }
    if (sticky) {
        text[count++] = '1';
        --power;
    }
    char* tail = text + count;
    *tail++ = 'e';
    tail = std::to_chars(tail, text + sizeof text, power).ptr;
    // The text is well formed and its value lies well inside double range, so this cannot fail.
    double magnitude = 0.0;
    std::from_chars(text, tail, magnitude);
    return Signed(negative, NarrowToFloat(magnitude));
}

const char* ReadValueField(const char* field, const char* readable, float& value, bool& isNumber)
{
    isNumber = false;
    const char* p = field;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // The field's end stops the digits by itself: a delimiter or the zero is no digit.
    bool decided = false;
    bool plain = readable - p >= kWordReach && WordDecimal(p, negative, value, isNumber, decided);
    if (!decided)
        plain = PlainDecimal(p, [](const char*) { return false; }, negative, value, &isNumber);
    while (!IsFieldEnd(*p))
        ++p;
    if (!plain)
        value = DecimalToFloat(field, p, &isNumber);
    return p;
}
