// How each of the 23 channels must be presented, from channels.tsv and independent of the
// program's own tables: the tests' one statement of titles, pages, placeholders, scales, captions
// and colours.
#pragma once

#include <cstdint>
#include <string>

struct ExpectedChannel {
    const char* title;
    int page; // 1: "Tab 1", 2: "Tab 2"
    int placeholder;
    double lower;
    double upper;
    int decimals;
    const char* caption; // UTF-8; see Windows1252
    std::uint32_t back; // 0x00BBGGRR
    std::uint32_t frame;
    std::uint32_t trace;
};

// In channel order: the seven water-quality channels, then "Clam Sensor 1" to "Clam Sensor 16".
inline constexpr ExpectedChannel kExpectedChannels[] = {
#include "ExpectedChannelRows.inc"
};
static_assert(sizeof kExpectedChannels / sizeof kExpectedChannels[0] == 23, "channels.tsv has 23 rows");

// The text as the program holds it: UTF-8 of the characters up to U+00FF made single bytes (the
// degree sign becomes 0xB0).
inline std::string Windows1252(const char* utf8)
{
    std::string text;
    for (const char* c = utf8; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if ((byte == 0xC2 || byte == 0xC3) && c[1]) {
            text += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(c[1]) & 0x3F));
            ++c;
        } else {
            text += *c;
        }
    }
    return text;
}
