// A series drawn as a band from each pixel column's lowest to its highest value, with its mean as
// a line over it; broken where a gap in the data lies between two columns with values, and where
// an animal gave no data.
#pragma once

#include "analysis/ReportSeries.h"
#include "tool/report/PictureStyle.h"
#include "tool/report/SvgDocument.h"

#include <vector>

void DrawTrace(SvgDocument& svg, const std::vector<ReportSpan>& columns, int series, double top, double height, double low,
               double high, const TraceColours& colours);
