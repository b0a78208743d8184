/*
 * Decodes one UTF-8 sequence at a time to judge it, and counts characters by lead bytes alone,
 * without that check.
 */
#include "tool/formats/Utf8.h"

#include <algorithm>
#include <cstdint>

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint32_t low = 0;
    // C0 and C1 could only start overlong two-byte forms, so they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    // Keeps the lead's payload bits: for length 3 the mask is 0x0F, so E2 gives 2.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        if (!IsUtf8Continuation(static_cast<char>(next)))
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::size_t Utf8Characters(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char byte) { return !IsUtf8Continuation(byte); }));
}
