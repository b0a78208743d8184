// RecordCheck: the simulator's records as the monitor splits them, checked against the record format.
#pragma once

#include <string>
#include <vector>

// The 24 value fields of one record as sent (its CR LF included), each checked to be a number
// inside its chart's scale; failures are reported as test failures.
std::vector<double> CheckedValues(const std::string& line);

// The pieces of `text` up to and including each LF, and what follows the last LF.
std::vector<std::string> SplitLines(const std::string& text);
