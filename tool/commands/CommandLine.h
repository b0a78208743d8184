// One subcommand's command line read with CLI11: help, usage errors and file errors turned into
// the program's messages and exit statuses.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

// "clamtool 0.15.0 (commit 9b81bc1)": what --version prints.
const char* VersionLine();

// define adds the options to the command and returns what runs it after parsing; that may throw
// CLI::ParseError for a value that does not make sense, or IoError.
// "HOST:PORT" ("[::1]:PORT" for an address with colons): false for other text or a port outside 1
// to 65535 (0 too where `anyPort`: the system's choice).
bool ParseHostPort(const std::string& text, std::string& host, int& port, bool anyPort = false);

using CommandDefinition = std::function<std::function<int()>(CLI::App& command)>;
int RunCommand(const char* name, const char* description, int argc, char** argv, const CommandDefinition& define);
