// HistoryQuery: what the page's range addresses ask (/api/events, /api/series, /table.csv,
// /report.svg) as the command line of this program's own subcommand that answers it, on the
// station's history: the store, or the capture with the copies kept of it beside it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

using QueryList = std::vector<std::pair<std::string, std::string>>;

struct HistoryPlace {
    std::string capture;               // the capture followed
    std::string store;                 // the station store, when there is one: the history then
    std::vector<std::string> analysis; // the time and behaviour options, as "--name=value"
};

// The capture and, in its folder, the copies a new acquisition kept of it ("test-YYYYMMDD-HHMMSS.txt",
// "test-YYYYMMDD-HHMMSS-2.txt", ...), in the order of their names.
std::vector<std::string> CaptureWithKeptCopies(const std::string& capture);

struct RangeCommand {
    std::vector<std::string> arguments;  // when the query makes sense
    std::string error;                   // why not
};

// `command`: the subcommand and its own options (e.g. {"events", "--json"}). The query may give
// from and to (ISO 8601 as --from and --to read them) or last (a duration such as 6h, 7d that
// ends with the last record, `lastRecord`), and every where `withEvery` (the interval of the
// table's rows; `defaultEvery` when not given, none when that is empty). Any other name, or a name
// given twice, is an error; so is a value that could be read as something else than its option's.
RangeCommand RangeCommandFor(const std::vector<std::string>& command, const QueryList& query, bool withEvery,
                             const std::string& defaultEvery, const std::string& lastRecord,
                             const HistoryPlace& place);
