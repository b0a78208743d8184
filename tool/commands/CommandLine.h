// One subcommand's command line read with CLI11: help, usage errors and file errors turned into
// the program's messages and exit statuses.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

// "clamtool 0.15.0 (commit 9b81bc1)": what --version prints.
const char* VersionLine();

// define adds the options to the command and returns what runs it after parsing; that may throw
// CLI::ParseError for a value that does not make sense, or IoError.
using CommandDefinition = std::function<std::function<int()>(CLI::App& command)>;
int RunCommand(const char* name, const char* description, int argc, char** argv, const CommandDefinition& define);
