/*
 * Draws one series as a translucent band with its mean line on top. Columns with values collect in
 * a segment; a break in the data, or the end of the picture, flushes the segment as two paths and
 * empties it. Columns without values that are no break are bridged by a straight line.
 */
#include "tool/report/PictureTrace.h"

#include "tool/formats/NumberText.h"

#include <algorithm>
#include <string>

void DrawTrace(SvgDocument& svg, const std::vector<ReportSpan>& columns, int series, double top, double height, double low,
           double high, const TraceColours& colours)
{
    const auto y = [&](double value) {
        // Values beyond the scale are held at the row's edge: on a scale of -10 to 110 an opening
        // of 130 is drawn at the top.
        return std::clamp(top + (high - value) / (high - low) * height, top, top + height);
    };
    std::vector<int> segment;
    const auto flush = [&] {
        if (segment.empty())
            return;
        // A lone column is drawn a pixel wide, so that it shows.
        const double widen = segment.size() == 1 ? 0.6 : 0.0;
        const auto x = [&](int column, double side) { return kPlotLeft + column + 0.5 + side * widen; };
        const ReportSpan& first = columns[segment.front()];
        const ReportSpan& last = columns[segment.back()];
        svg.BeginPath();
        svg.MoveTo(x(segment.front(), -1), y(first.high[series]));
        for (int column : segment)
            svg.LineTo(x(column, 1), y(columns[column].high[series]));
        // The outline returns along the lowest values from right to left, so that the two edges
        // enclose the band.
        for (auto it = segment.rbegin(); it != segment.rend(); ++it)
            svg.LineTo(x(*it, 1), y(columns[*it].low[series]));
        svg.LineTo(x(segment.front(), -1), y(first.low[series]));
        svg.Close();
        svg.EndPath(std::string("fill=\"") + colours.band + "\" stroke=\"" + colours.band +
                      "\" stroke-width=\"1\" stroke-linejoin=\"round\" opacity=\"" + FixedText(kBandOpacity, 2) +
                      "\"");
        svg.BeginPath();
        svg.MoveTo(x(segment.front(), -1), y(first.Mean(series)));
        for (int column : segment)
            svg.LineTo(x(column, 1), y(columns[column].Mean(series)));
        svg.LineTo(x(segment.back(), 1), y(last.Mean(series)));
        svg.EndPath(std::string("fill=\"none\" stroke=\"") + colours.mean +
                      "\" stroke-width=\"1.2\" stroke-linejoin=\"round\"");
        segment.clear();
    };
    bool gapSince = false; // every column since the last with a value lies in a gap
    for (int column = 0; column < kColumns; ++column) {
        const ReportSpan& span = columns[column];
        if (!span.Has(series)) {
            // Nothing is drawn across a stretch in which the animal gave no data.
            if (series >= kFirstClamChannel && (span.noData >> (series - kFirstClamChannel) & 1) != 0)
                flush();
            // One column outside the gap is enough to clear this. With values in columns 5 and 8,
            // the trace breaks only if 5, 6, 7 and 8 are all marked as gap.
            gapSince = gapSince && span.gap;
            continue;
        }
        if (gapSince && span.gap)
            flush();
        segment.push_back(column);
        gapSince = span.gap;
    }
    flush();
}
