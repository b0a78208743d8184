// What a file written in text mode holds: each line feed stored as carriage return, line feed.
#pragma once

#include <string>

// The bytes as text mode stores them: a carriage return before every line feed.
std::string AsTextMode(const std::string& bytes);
// The bytes that text mode stored as this: every carriage return before a line feed dropped.
std::string FromTextMode(const std::string& stored);
