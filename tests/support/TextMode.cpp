/*
 * Turns line feeds into CR LF pairs and back again.
 */
#include "TextMode.h"

std::string AsTextMode(const std::string& bytes)
{
    std::string stored;
    for (char c : bytes) {
        if (c == '\n')
            stored += '\r';
        stored += c;
    }
    return stored;
}

std::string FromTextMode(const std::string& stored)
{
    std::string bytes;
    // A carriage return without a line feed after it stays: CR CR LF gives CR LF.
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (!(stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n'))
            bytes += stored[i];
    return bytes;
}
