/*
 * Keeps in a small text file what the watch has announced, and tells whether a capture is still
 * the one that file was written for. AcquisitionMark takes in the capture's bytes and gives a
 * Stamp; WriteWatchState stores it with the last line, the standing alarms and the latch, and
 * ReadWatchState takes them back line by line. Continues then holds the bytes seen now against the
 * stored stamp. Reading reports trouble in StateRead::problem, whereas writing throws.
 */
#include "tool/watch/WatchState.h"

#include "analysis/Timestamp.h"
#include "tool/platform/Files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace {

// The file as written: its first line names it and its format, each further line one fact.
//   clamtool watch state 1
//   acquisition <bytes seen> <hash of the first bytes, 16 hex digits>
//   line <the last record's line>
//   alarm <start line> <clam> <start or -> <event name>      (one per alarm that stands)
//   latch <start line> <start or -> <end or -> <standing 0/1> <animals, 4 hex digits>   (format 2)
//   acknowledged <at> <by>                                    (format 2, after its latch)
const char* const kMagic = "clamtool watch state ";
constexpr int kFormat = 2;
constexpr int kFirstFormat = 1;  // still read: it has no latch
// Far more than a state with every alarm of every animal standing.
constexpr std::size_t kMaxStateBytes = 64 * 1024;

// `count` must not exceed bytes.size(), which is not checked here. A count of 0 gives the starting
// value, so an acquisition of no bytes has a hash too.
std::uint64_t Fnv1a(const std::string& bytes, std::size_t count)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The whole word must be the number: "12" is read, "12x" fails the test of `end`, and a value too
// large for Number sets the error code. from_chars takes no plus sign or "0x", so those are
// refused as well.
template <typename Number>
bool ReadNumber(std::istringstream& in, Number& value, int base = 10)
{
    std::string word;
    if (!(in >> word))
        return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return error == std::errc() && end == word.data() + word.size();
}

bool AtEnd(std::istringstream& in)
{
    std::string rest;
    return !(in >> rest);
}

bool ReadAlarm(std::istringstream& in, const std::function<bool(const std::string&)>& known, StateAlarm& alarm)
{
    if (!ReadNumber(in, alarm.startLine) || !ReadNumber(in, alarm.clam) || alarm.clam < 0 || alarm.clam > 16 ||
        !(in >> alarm.start))
        return false;
    if (alarm.start == "-")
        alarm.start.clear();
    in >> std::ws;
    std::getline(in, alarm.name);
    return (alarm.start.empty() || ParseTimestamp(alarm.start)) && known(alarm.name);
}

// A time as the rows write it, or "-" for none.
bool ReadTime(std::istringstream& in, std::string& time)
{
    if (!(in >> time))
        return false;
    if (time == "-")
        time.clear();
    return time.empty() || ParseTimestamp(time).has_value();
}

bool ReadLatch(std::istringstream& in, LatchedAlarm& latch)
{
    int standing = 0;
    if (!ReadNumber(in, latch.startLine) || !ReadTime(in, latch.start) || !ReadTime(in, latch.end) ||
        !ReadNumber(in, standing) || standing < 0 || standing > 1 || !ReadNumber(in, latch.animals, 16) || !AtEnd(in))
        return false;
    latch.standing = standing == 1;
    return true;
}

bool ReadAcknowledged(std::istringstream& in, LatchedAlarm& latch)
{
    if (!ReadTime(in, latch.at) || latch.at.empty())
        return false;
    in >> std::ws;
    std::getline(in, latch.by);
    return !latch.by.empty();
}

}  // namespace

// Keeps m_head.size() equal to min(m_size, kHead), which Continues relies on. Two calls of 3000
// bytes leave 4096 in m_head, 1096 of them from the second call, and m_size at 6000.
void AcquisitionMark::Add(const char* data, std::size_t size)
{
    if (m_head.size() < kHead)
        m_head.append(data, std::min(size, kHead - m_head.size()));
    m_size += size;
}

void AcquisitionMark::Reset()
{
    m_head.clear();
    m_size = 0;
}

AcquisitionMark::Stamp AcquisitionMark::Taken() const
{
    return {m_size, Fnv1a(m_head, m_head.size())};
}

// The size is compared first because it guarantees that m_head holds the bytes to be hashed. A
// stamp taken at 1000 bytes is checked against the first 1000 even when 5000 have come since; one
// taken at 10000, against the first 4096.
bool AcquisitionMark::Continues(const Stamp& earlier) const
{
    return m_size >= earlier.size &&
           Fnv1a(m_head, static_cast<std::size_t>(std::min<std::uint64_t>(earlier.size, kHead))) == earlier.head;
}

std::string DefaultStatePath(const std::string& capture)
{
    return capture + ".watch-state";
}

// Gives neither state nor problem when there is no file, a problem alone when the file cannot be
// used, and a state alone when every line was accepted. One bad line refuses the whole file, so no
// caller gets part of a state.
StateRead ReadWatchState(const std::string& path, const std::function<bool(const std::string&)>& known)
{
    StateRead read;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Comes before the test of `error`, since a missing file may set the error code too and is no
    // problem to report.
    if (status.type() == std::filesystem::file_type::not_found)
        return read;
    if (error) {
        read.problem = path + ": cannot be read (" + error.message() + ")";
        return read;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        read.problem = path + ": is not a regular file";
        return read;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxStateBytes) {
        read.problem = path + (error ? ": cannot be read (" + error.message() + ")" : ": too large for a watch state");
        return read;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        read.problem = path + ": cannot be opened";
        return read;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    int format = 0;
    // The prefix test must come first, or the pointer behind kMagic could lie past the line's end.
    // kMagic ends with a space, so "clamtool watch state 2" gives 2, and a line without a number
    // fails in from_chars.
    if (line.rfind(kMagic, 0) != 0 ||
        std::from_chars(line.data() + std::char_traits<char>::length(kMagic), line.data() + line.size(), format).ec !=
            std::errc()) {
        read.problem = path + ": not a watch state";
        return read;
    }
    if (format != kFormat && format != kFirstFormat) {
        read.problem = path + ": a watch state of format " + std::to_string(format) + ", which this clamtool does not read";
        return read;
    }
    WatchState state;
    bool acquisition = false, lastLine = false;
    // Counting starts at 2 because the first line is already taken. `good` stays false unless a
    // branch accepts the line, so an unknown word, a blank line, a second `acquisition`, `line` or
    // `latch`, or a `latch` in format 1 ends the reading.
    for (int number = 2; std::getline(lines, line); ++number) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        bool good = false;
        if (what == "acquisition" && !acquisition) {
            good = acquisition = ReadNumber(in, state.acquisition.size) && ReadNumber(in, state.acquisition.head, 16) &&
                                 AtEnd(in);
        } else if (what == "line" && !lastLine) {
            good = lastLine = ReadNumber(in, state.lastLine) && AtEnd(in);
        } else if (what == "alarm") {
            StateAlarm alarm;
            good = ReadAlarm(in, known, alarm);
            state.alarms.push_back(alarm);
        } else if (what == "latch" && format >= 2 && !state.latch) {
            LatchedAlarm latch;
            good = ReadLatch(in, latch);
            state.latch = latch;
        } else if (what == "acknowledged" && state.latch && !state.latch->Acknowledged()) {
            // Completes the latch read earlier, so WriteWatchState has to put `latch` before
            // `acknowledged`.
            good = ReadAcknowledged(in, *state.latch);
        }
        if (!good) {
            read.problem = path + ": line " + std::to_string(number) + " is not part of a watch state";
            return read;
        }
    }
    if (!acquisition || !lastLine) {
        read.problem = path + ": incomplete";
        return read;
    }
    read.state = std::move(state);
    return read;
}

void WriteWatchState(const std::string& path, const WatchState& state)
{
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link is refused even when it leads to a
    // regular file. Where nothing exists yet, exists() is false and the writing goes on.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw IoError(path, "is not a regular file, and is left as it is");
    char head[17];
    std::snprintf(head, sizeof head, "%016llx", static_cast<unsigned long long>(state.acquisition.head));
    std::string text = kMagic + std::to_string(kFormat) + "\n";
    text += "acquisition " + std::to_string(state.acquisition.size) + " " + head + "\n";
    text += "line " + std::to_string(state.lastLine) + "\n";
    for (const StateAlarm& alarm : state.alarms)
        text += "alarm " + std::to_string(alarm.startLine) + " " + std::to_string(alarm.clam) + " " +
                (alarm.start.empty() ? "-" : alarm.start) + " " + alarm.name + "\n";
    const auto timeText = [](const std::string& time) { return time.empty() ? std::string("-") : time; };
    if (const std::optional<LatchedAlarm>& latch = state.latch) {
        char animals[5];
        std::snprintf(animals, sizeof animals, "%04x", static_cast<unsigned>(latch->animals));
        text += "latch " + std::to_string(latch->startLine) + " " + timeText(latch->start) + " " + timeText(latch->end) +
                " " + (latch->standing ? "1" : "0") + " " + animals + "\n";
        if (latch->Acknowledged())
            text += "acknowledged " + latch->at + " " + latch->by + "\n";
    }
    OutputFile out(path);
    out.Write(text);
    out.Commit();
}
