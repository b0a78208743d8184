// Whole-file reads and folder listings for the Windows tests and benchmarks (captures, simulator
// logs, kept captures).
#pragma once

#include <set>
#include <string>

// The file's bytes as they stand, or an empty string when it cannot be opened.
std::string ReadWholeFile(const std::string& path);
// The names in the folder, files and folders alike, without "." and "..".
std::set<std::string> NamesIn(const std::string& folder);
