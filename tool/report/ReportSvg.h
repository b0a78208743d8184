// The report picture: the seven water-quality channels and the sixteen animals' opening over time,
// closures, group alarms, doubted sensors and gaps shaded, with a title giving the capture's time
// span and completeness. Drawn from a capture's reduced series, so its size does not depend on
// the capture's.
#pragma once

#include "analysis/BehaviourSettings.h"
#include "analysis/CaptureReader.h"
#include "analysis/ReportSeries.h"

#include <optional>
#include <string>

struct ReportFacts
{
    std::string capture; // the name the title gives
    ReaderCounts counts;
    // Seconds per line for lines without a date-time (--period, else one).
    double linePeriod = 1.0;
    ClosureSettings closure;
};

// An SVG document (UTF-8). A capture without a line of values gives a picture that says so; one
// whose lines carry no date-time (and no --start) is drawn over the time since its first line.
std::string ReportSvg(const ReportSeries& series, const ReportFacts& facts);
