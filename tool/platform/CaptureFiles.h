// The captures a command reads as one history: files, the captures of a folder, or a pattern the
// shell left unexpanded (as Windows' does), put in the order of their first record's time.
#pragma once

#include "analysis/History.h"
#include "analysis/RecordClock.h"

#include <string>
#include <vector>

// Each argument as a capture: "-" (standard input, only alone), a file, a folder (its "*.txt"
// files) or a name whose last part holds '*' or '?' and names no file (the files of its folder
// that match). Throws IoError for a pattern that matches nothing, a folder without captures or
// one that cannot be read.
std::vector<std::string> ExpandCaptures(const std::vector<std::string>& arguments);

// "*" any run of characters, "?" any one; the rest as it stands.
bool MatchesPattern(const std::string& name, const std::string& pattern);

class CaptureFiles : public HistorySource
{
public:
    // The captures in the order of their first record's own time, or in the order given when some
    // carry none; a capture whose records all lie outside the range is left out, read no further
    // than its first and last records. `time` is what the records' times are read with.
    CaptureFiles(std::vector<std::string> paths, const TimeSettings& time);

    const std::vector<std::string>& Names() const override { return m_paths; }
    void Feed(HistoryTarget& target) override;

private:
    std::vector<std::string> m_paths;
};
