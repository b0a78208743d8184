// The longest record a line can hold, shared by the decoding tests and benchmarks.
#pragma once

#include <string>

// "a," then one-character fields "0".."9" repeating, each followed by a comma, and the LF as the
// last field of its own: 399 characters, 199 value fields.
inline std::string LongestLine()
{
    std::string line = "a,";
    for (int k = 0; k < 198; ++k) {
        line += char('0' + k % 10);
        line += ',';
    }
    return line + '\n';
}
