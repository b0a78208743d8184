// Where text from outside (file names, captures) is written as UTF-8, each sequence is checked.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence at text[at] (1 for ASCII), or 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, a code point above U+10FFFF, a
// sequence cut short by the end of the text).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);
