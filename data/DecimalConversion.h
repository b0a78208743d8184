// Conversion of one value field's text into a single-precision value.
#pragma once

#include <array>

// Reads the longest decimal prefix of [begin, end) after leading white space: optional sign,
// digits with at most one '.', optionally an exponent introduced by e, E, d or D. The prefix is
// converted to the nearest double, then to the nearest float; a magnitude beyond float range gives
// an infinity of its sign, and text without such a prefix gives 0.0. Independent of the locale and of
// the C library, so both builds give the same bits. With isNumber, also tells whether the text had
// such a prefix, which tells a number from a field that only converted to 0.0.
float DecimalToFloat(const char* begin, const char* end, bool* isNumber = nullptr);

// What a byte is to the split of a line into value fields: a delimiter (',' or ' '; runs of them
// count as one), the zero that ends the line, or content. Told by one look-up.
enum class LineByte : unsigned char { Content, Delimiter, End };

constexpr std::array<LineByte, 256> LineByteKinds()
{
    std::array<LineByte, 256> kinds{};
    kinds[static_cast<unsigned char>(',')] = LineByte::Delimiter;
    kinds[static_cast<unsigned char>(' ')] = LineByte::Delimiter;
    kinds[0] = LineByte::End;
    return kinds;
}

inline constexpr std::array<LineByte, 256> kLineByteKinds = LineByteKinds();

inline LineByte KindOf(char c)
{
    return kLineByteKinds[static_cast<unsigned char>(c)];
}

inline bool IsValueDelimiter(char c)
{
    return KindOf(c) == LineByte::Delimiter;
}

// A delimiter or the zero that ends the line.
inline bool IsFieldEnd(char c)
{
    return KindOf(c) != LineByte::Content;
}

// One value field of a zero-terminated line, from `field` up to the next ',', ' ' or zero: returns
// the field's end, with the value and isNumber that DecimalToFloat gives for the field. A plain
// decimal is converted while it is scanned, in one pass, several bytes at a time where the bytes
// up to `readable` (past the terminating zero at the least) may be read.
const char* ReadValueField(const char* field, const char* readable, float& value, bool& isNumber);
