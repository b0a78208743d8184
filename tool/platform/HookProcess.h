// HookProcess: the operator's command run by the system's shell exactly as given (/bin/sh -c on
// POSIX, cmd /d /s /c on Windows). The event reaches it only through its environment and its
// standard input, never through the command line. Its standard output and error are collected
// (the first `keep` bytes kept, the rest counted), and after `timeout` it is ended with everything
// it started (its process group; on Windows its job).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HookOutcome {
    enum class End { Exited, Signalled, TimedOut, NotStarted };
    End end = End::NotStarted;
    int code = 0;            // exit status, or the signal's number
    std::string output;      // the first bytes of its standard output and error
    std::uint64_t outputBytes = 0;
    std::string error;       // why it could not be started
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// The command's environment is the caller's with `fields` added (replacing variables of the
// same name).
HookOutcome RunHook(const std::string& command, const Environment& fields, const std::string& input,
                    std::chrono::milliseconds timeout, std::size_t keep);

// The exit status the shell gives for a command it cannot find (127; cmd: 9009).
int CommandNotFoundStatus();
