// Whole-file reads for the Windows tests and benchmarks (captures, simulator logs).
#pragma once

#include <string>

// The file's bytes as they stand, or an empty string when it cannot be opened.
std::string ReadWholeFile(const std::string& path);
