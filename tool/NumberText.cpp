#include "tool/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

char* WriteUnsigned(char* out, std::uint64_t value)
{
    return std::to_chars(out, out + 20, value).ptr;
}

char* WriteFloat(char* out, float value)
{
    // Whole counts, most of a capture, are written without the general conversion.
    if (value == std::trunc(value) && std::fabs(value) < 1e7f && !(value == 0.0f && std::signbit(value))) {
        if (value < 0)
            *out++ = '-';
        return WriteUnsigned(out, static_cast<std::uint64_t>(std::fabs(value)));
    }
    if (std::isinf(value)) {
        const std::string_view text = value < 0 ? "-inf" : "inf";
        return std::copy(text.begin(), text.end(), out);
    }
    return std::to_chars(out, out + kFloatTextMax, value).ptr;
}

std::string DoubleText(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string FixedText(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
