/*
 * Reduces each pixel column's records to the states it is shaded with, then draws neighbouring
 * columns of equal level as one rectangle. ShadingOf walks the columns from left to right,
 * carrying the last record's end state over empty columns; Shade passes its fill through
 * ForEachRun, which does the merging.
 */
#include "tool/report/PictureShading.h"

#include "tool/formats/NumberText.h"
#include "tool/report/PictureStyle.h"

#include <cmath>

std::vector<Shading> ShadingOf(const std::vector<ReportSpan>& columns)
{
    std::vector<Shading> shading(columns.size());
    const ReportSpan* last = nullptr;
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const ReportSpan& column = columns[index];
        Shading& shade = shading[index];
        if (column.records > 0) {
            // Rounded up, so that a brief closure still shows: with four levels a share of 0.1
            // gives 1, 0.5 gives 2 and 1.0 gives 4. The 1e-9 stops rounding error from adding a
            // level.
            for (int clam = 1; clam <= kClamCount; ++clam)
                shade.closedLevel[clam - 1] =
                    static_cast<int>(std::ceil(column.ClosedShare(clam) * kClosedLevels - 1e-9));
            shade.doubted = column.doubted;
            shade.clamNoData = column.noData;
            shade.unjudged = column.unjudged;
            shade.alarm = column.alarm;
            shade.undetermined = column.undetermined;
            last = &column;
        } else if (column.gap) {
            shade.noData = true;
            // Nothing is known after a gap: later empty columns stay unshaded until one has
            // records again.
            last = nullptr;
        } else if (last != nullptr) {
            for (int clam = 1; clam <= kClamCount; ++clam)
                shade.closedLevel[clam - 1] = (last->closedAtEnd >> (clam - 1) & 1) != 0 ? kClosedLevels : 0;
            shade.doubted = last->doubtedAtEnd;
            shade.clamNoData = last->noDataAtEnd;
            shade.unjudged = last->unjudgedAtEnd;
            shade.alarm = last->alarmAtEnd;
            shade.undetermined = last->undeterminedAtEnd;
        }
    }
    return shading;
}


void ForEachRun(const std::vector<Shading>& shading, const ShadeLevel& level,
                const std::function<void(double, double, int)>& draw)
{
    const int columns = static_cast<int>(shading.size());
    for (int column = 0; column < columns;) {
        // Level 0 also forms a run, which is stepped over without drawing.
        const int at = level(shading[column]);
        const int first = column;
        while (column < columns && level(shading[column]) == at)
            ++column;
        if (at > 0)
            draw(kPlotLeft + first, kPlotLeft + column, at);
    }
}

void Shade(SvgDocument& svg, const std::vector<Shading>& shading, double top, double height, const ShadeLevel& level,
           const char* fill, int levels)
{
    // Level 2 of 4 is drawn at opacity 0.50; the full level needs no attribute.
    ForEachRun(shading, level, [&](double left, double right, int at) {
        svg.Rect(left, top, right - left, height, fill,
                 at == levels ? std::string() : "fill-opacity=\"" + FixedText(double(at) / levels, 2) + "\"");
    });
}
