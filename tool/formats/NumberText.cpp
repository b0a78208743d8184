#include "tool/formats/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

char* WriteUnsigned(char* out, std::uint64_t value)
{
    return std::to_chars(out, out + 20, value).ptr;
}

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
    if (std::isinf(value)) {
        const std::string_view text = value < 0 ? "-inf" : "inf";
        return std::copy(text.begin(), text.end(), out);
    }
    return std::to_chars(out, out + kFloatTextMax, value).ptr;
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
