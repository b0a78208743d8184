/*
 * Turns one line of control text into a ControlCommand, or into an error message when it does not
 * fit. The text is split into at most three words, the first is looked up in a table of verbs, and
 * the verb decides whether a count, a mode or nothing may follow. ParseControlCommand keeps no
 * state between calls, so the control input and the command line can share it with different
 * separators. IsFault then sorts the parsed commands for callers that accept only some kinds.
 */
#include "sim/ControlCommand.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// Enough for any test, small enough that a typo cannot exhaust memory.
constexpr unsigned long long kMaxCount = 1000000;

// Splits into at most `parts` words; the last one keeps the rest of the text.
std::vector<std::string> SplitWords(std::string_view text, char separator, std::size_t parts)
{
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Separators are skipped in runs, so no word is empty and "stop  " gives one word.
        while (pos < text.size() && text[pos] == separator)
            ++pos;
        if (pos == text.size())
            break;
        // Once parts - 1 words are taken, the rest goes in whole: with three parts,
        // "mode:replay:a:b" yields "mode", "replay" and "a:b".
        std::size_t end = words.size() + 1 == parts ? text.size() : text.find(separator, pos);
        if (end == std::string_view::npos)
            end = text.size();
        words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

bool ParseCount(const std::string& word, std::size_t& count)
{
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so
    // the first character must be a digit.
    if (word.empty() || word[0] < '0' || word[0] > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > kMaxCount)
        return false;
    count = static_cast<std::size_t>(value);
    return true;
}

}  // namespace

// These strings are also the words the mode command accepts, since ParseControlCommand compares
// its input with them.
const char* ModeName(Mode mode)
{
    switch (mode) {
    case Mode::Instrument: return "instrument";
    case Mode::Loopback: return "loopback";
    case Mode::Silence: return "silence";
    case Mode::Replay: return "replay";
    }
    return "?";
}

std::optional<ControlCommand> ParseControlCommand(std::string_view text, char separator, std::string& error)
{
    struct Verb {
        const char* name;
        ControlCommand::Kind kind;
        bool takesCount;
    };
    static const Verb verbs[] = {
        {"start", ControlCommand::Kind::Start, false},       {"stop", ControlCommand::Kind::Stop, false},
        {"garbage", ControlCommand::Kind::Garbage, true},    {"zeros", ControlCommand::Kind::Zeros, true},
        {"overlong", ControlCommand::Kind::Overlong, true},  {"nolf", ControlCommand::Kind::NoLf, false},
        {"burst", ControlCommand::Kind::Burst, true},        {"mode", ControlCommand::Kind::Mode, false},
        {"hangup", ControlCommand::Kind::Hangup, false},
    };

    const std::vector<std::string> words = SplitWords(text, separator, 3);
    if (words.empty()) {
        error = "empty command";
        return std::nullopt;
    }
    const Verb* verb = nullptr;
    for (const Verb& candidate : verbs)
        if (words[0] == candidate.name)
            verb = &candidate;
    if (!verb) {
        error = "unknown command '" + words[0] + "'";
        return std::nullopt;
    }

    ControlCommand command;
    command.kind = verb->kind;
    command.text = std::string(text);
    if (verb->kind == ControlCommand::Kind::Mode) {
        const std::string name = words.size() > 1 ? words[1] : "";
        static const Mode modes[] = {Mode::Instrument, Mode::Loopback, Mode::Silence, Mode::Replay};
        bool known = false;
        for (Mode mode : modes)
            if (name == ModeName(mode)) {
                command.mode = mode;
                known = true;
            }
        // An unknown name leaves command.mode at Instrument, so the test of `known` has to stand
        // beside the word count. A bare "mode replay" has two words where three are wanted and is
        // refused.
        const std::size_t wanted = command.mode == Mode::Replay ? 3 : 2;
        if (!known || words.size() != wanted) {
            error = "mode wants instrument, loopback, silence or replay FILE";
            return std::nullopt;
        }
        if (command.mode == Mode::Replay)
            command.file = words[2];
        return command;
    }
    const std::size_t wanted = verb->takesCount ? 2 : 1;
    if (words.size() != wanted || (verb->takesCount && !ParseCount(words[1], command.count))) {
        // The limit in this message is plain text and has to follow kMaxCount.
        error = verb->takesCount ? std::string(verb->name) + " wants a count from 1 to 1000000"
                                 : std::string(verb->name) + " takes no argument";
        return std::nullopt;
    }
    return command;
}

bool IsFault(const ControlCommand& command)
{
    switch (command.kind) {
    case ControlCommand::Kind::Garbage:
    case ControlCommand::Kind::Zeros:
    case ControlCommand::Kind::Overlong:
    case ControlCommand::Kind::NoLf:
    case ControlCommand::Kind::Burst:
        return true;
    default:
        return false;
    }
}
