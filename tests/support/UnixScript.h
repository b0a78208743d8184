// A Unix shell script started from a Windows test through Wine, which hands out no process handle
// for it: the script reports by writing a word into a file of its own.
#pragma once

#include <string>

// Runs "/bin/sh script arguments" (script a Unix path) and waits up to 15 s for `done` (the
// file's Windows path) to begin with `expected`; empty on success, else what went wrong (the
// command, then what the file said).
std::string RunUnixScript(const std::string& script, const std::string& arguments, const std::string& done,
                          const char* expected);
