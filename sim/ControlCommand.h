// Control commands that steer the simulator while it runs (faults on demand, mode changes, hang-up).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class Mode { Instrument, Loopback, Silence, Replay };

const char* ModeName(Mode mode);

struct ControlCommand {
    enum class Kind { Start, Stop, Garbage, Zeros, Overlong, NoLf, Burst, Mode, Hangup };
    Kind kind = Kind::Start;
    std::size_t count = 0;    // garbage, zeros, overlong, burst
    Mode mode = Mode::Instrument;
    std::string file;         // mode replay
    std::string text;         // the command as given, for the log
};

// Parses "overlong 1000", "mode replay FILE", ... whose words are split at `separator`
// (a space on the control input, ':' on the command line). The last word of a command takes
// the rest of the text, so a replay file name may hold the separator.
std::optional<ControlCommand> ParseControlCommand(std::string_view text, char separator, std::string& error);

// True for the commands that change what goes out as records (refused in loopback and silence).
bool IsFault(const ControlCommand& command);
