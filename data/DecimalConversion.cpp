#include "data/DecimalConversion.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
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
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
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

    // Plain decimals, what the instrument sends: at most kExactDigits digits, one point, no
    // exponent. The digits are an exact double and so is the power of ten, so one division
    // rounds correctly, as the general conversion below would.
    {
        std::uint64_t digits = 0;
        std::size_t count = 0;
        long long fraction = 0;
        bool seenPoint = false;
        const char* q = p;
        for (; q != end; ++q) {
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
        if (count > 0 && count <= kExactDigits && (q == end || !IsExponentLetter(*q))) {
            if (isNumber != nullptr)
                *isNumber = true;
            // Below 1e15, far inside float range: a plain narrowing rounds to nearest.
            const double exact = static_cast<double>(digits);
            return Signed(negative, static_cast<float>(fraction > 0 ? exact / kExactPowersOfTen[fraction] : exact));
        }
    }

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
