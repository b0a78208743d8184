// Conversion of one value field's text into a single-precision value.
#pragma once

// Reads the longest decimal prefix of [begin, end) after leading white space: optional sign,
// digits with at most one '.', optionally an exponent introduced by e, E, d or D. The prefix is
// converted to the nearest double, then to the nearest float; a magnitude beyond float range gives
// an infinity of its sign, and text without such a prefix gives 0.0. Independent of the locale and of
// the C library, so both builds give the same bits. With isNumber, also tells whether the text had
// such a prefix, which tells a number from a field that only converted to 0.0.
float DecimalToFloat(const char* begin, const char* end, bool* isNumber = nullptr);
