// Where text from outside (file names, captures) is written as UTF-8, each sequence is checked.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence at text[at] (1 for ASCII), or 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, a code point above U+10FFFF, a
// sequence cut short by the end of the text).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// The characters of UTF-8 text (every byte but a continuation byte): the columns it takes on a
// terminal, the glyphs on a picture. A degree sign is one, not two.
std::size_t Utf8Characters(std::string_view text);

inline bool IsUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}
