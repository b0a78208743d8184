/*
 * Turns a web query into the argument list of a subcommand, or into an error text. RangeCommandFor
 * checks names and values, converts `last` into a from and a to, and then adds either the store or
 * the files that CaptureWithKeptCopies finds. The arguments are filled in only after all checks,
 * so they are empty whenever there is an error.
 */
#include "tool/web/HistoryQuery.h"

#include "analysis/Timestamp.h"
#include "tool/commands/AnalysisOptions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace {

constexpr std::size_t kLongestValue = 40;
constexpr double kLongestLast = 400.0 * 86400.0;

bool Digits(const std::string& text, std::size_t at, std::size_t count)
{
    // A count of 0 passes as digits, so callers that need at least one must check that themselves.
    if (at + count > text.size())
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + count),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// "<stem>-YYYYMMDD-HHMMSS<ext>" or "<stem>-YYYYMMDD-HHMMSS-N<ext>".
bool KeptCopyOf(const std::string& name, const std::string& stem, const std::string& extension)
{
    // The 16 is a hyphen, 8 digits, a hyphen and 6 digits. Testing the length first keeps the
    // indexing below inside the name and the stem from overlapping the extension.
    if (name.size() < stem.size() + 16 + extension.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    const std::size_t at = stem.size();
    if (name[at] != '-' || !Digits(name, at + 1, 8) || name[at + 9] != '-' || !Digits(name, at + 10, 6))
        return false;
    const std::size_t rest = at + 16;
    const std::size_t end = name.size() - extension.size();
    // For "test-YYYYMMDD-HHMMSS-2.txt" `rest` is 20 and `end` is 22, so the one character at 21
    // must be a digit. A hyphen with nothing after it is refused.
    return rest == end || (name[rest] == '-' && end > rest + 1 && Digits(name, rest + 1, end - rest - 1));
}

// Only what the options read: digits, letters, and the marks of times and durations.
bool PlainValue(const std::string& value)
{
    // Empty values are refused here, so RangeCommandFor can take an empty string to mean that a
    // name was not given.
    return !value.empty() && value.size() <= kLongestValue && value[0] != '-' &&
           std::all_of(value.begin(), value.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '-' || c == '+' || c == '.' ||
                      c == ' ' || c == ',';
           });
}

}  // namespace

std::vector<std::string> CaptureWithKeptCopies(const std::string& capture)
{
    const std::filesystem::path path(capture);
    const std::string stem = path.stem().string();
    const std::string extension = path.extension().string();
    std::vector<std::string> kept;
    std::error_code error;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // A folder that cannot be read gives no copies and no error; the capture itself is still
    // returned.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (KeptCopyOf(name, stem, extension) && entry->is_regular_file(error))
            kept.push_back((path.has_parent_path() ? folder / name : std::filesystem::path(name)).string());
    }
    // Directory order is unspecified. The fixed-width digits make the order of names follow the
    // time stamps, and the followed capture goes last.
    std::sort(kept.begin(), kept.end());
    kept.push_back(capture);
    return kept;
}

RangeCommand RangeCommandFor(const std::vector<std::string>& command, const QueryList& query, bool withEvery,
                             const std::string& defaultEvery, const std::string& lastRecord,
                             const HistoryPlace& place)
{
    RangeCommand made;
    std::set<std::string> seen;
    // `every` starts with the default, which a value in the query replaces.
    std::string from, to, last, every = withEvery ? defaultEvery : std::string();
    for (const auto& [name, value] : query) {
        if (!seen.insert(name).second) {
            made.error = "'" + name + "' is given twice";
            return made;
        }
        std::string* slot = name == "from" ? &from : name == "to" ? &to : name == "last" ? &last
                          : name == "every" && withEvery ? &every : nullptr;
        if (!slot) {
            made.error = "'" + name + "' is not asked for here";
            return made;
        }
        if (!PlainValue(value)) {
            made.error = "'" + name + "' wants a time or a duration";
            return made;
        }
        *slot = value;
    }
    if (!last.empty()) {
        if (!from.empty() || !to.empty()) {
            made.error = "'last' goes without 'from' and 'to'";
            return made;
        }
        const std::optional<double> span = ParseDuration(last);
        if (!span || *span <= 0 || *span > kLongestLast) {
            made.error = "'last' wants a duration such as 6h, 24h or 7d";
            return made;
        }
        // The range hangs on the last record's time and not on the machine's clock, so a capture
        // that stopped long ago still gives its final hours.
        const std::optional<Timestamp> end = ParseTimestamp(lastRecord);
        if (!end) {
            made.error = "no record with a time has come yet";
            return made;
        }
        Timestamp start = *end;
        // The cast drops any fraction of a second. With last=6h the start lies 21600 seconds
        // before the last record.
        start.civilSeconds -= static_cast<std::int64_t>(*span);
        from = FormatTimestamp(start);
        // The range ends before its `to`: the last record is in it.
        to = FormatTimestamp(end->Plus(1.0));
    }
    made.arguments = command;
    // Name and value form one argument, so the value cannot be taken for an option of its own.
    if (!from.empty())
        made.arguments.push_back("--from=" + from);
    if (!to.empty())
        made.arguments.push_back("--to=" + to);
    if (!every.empty())
        made.arguments.push_back("--every=" + every);
    made.arguments.insert(made.arguments.end(), place.analysis.begin(), place.analysis.end());
    // A store takes the place of the files; the capture and its copies are not listed beside it.
    if (!place.store.empty()) {
        made.arguments.push_back("--db=" + place.store);
    } else {
        // By the usual convention this ends the options, so a file name that starts with a hyphen
        // is still read as a file.
        made.arguments.push_back("--");
        for (const std::string& file : CaptureWithKeptCopies(place.capture))
            made.arguments.push_back(file);
    }
    return made;
}
