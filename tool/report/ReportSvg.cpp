/*
 * Composes the whole report picture as SVG text. ReportSvg returns a short notice when the series
 * has no extent; otherwise a Picture reduces the series to pixel columns, derives their shading
 * and draws from top to bottom, each part handing on the height at which the next begins. Later
 * shapes cover earlier ones, so the order of the drawing calls decides what stays visible. Water
 * and clam rows share the columns, the shading and the time axis, which keeps them aligned.
 */
#include "tool/report/ReportSvg.h"

#include "tool/formats/ChannelColumns.h"
#include "tool/formats/NumberText.h"
#include "tool/formats/Utf8.h"
#include "tool/report/PictureAxes.h"
#include "tool/report/PictureShading.h"
#include "tool/report/PictureStyle.h"
#include "tool/report/PictureTrace.h"
#include "tool/report/ReportAxes.h"
#include "tool/report/SvgDocument.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Only a count of exactly 1 takes the singular, so zero reads "0 closures".
std::string Plural(std::uint64_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Where each character of UTF-8 text begins.
std::vector<std::size_t> CharacterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (!IsUtf8Continuation(text[at]))
            starts.push_back(at);
    return starts;
}

// At most the width of the text in pixels: the sans-serif fonts' widest common glyphs (digits)
// take 0.64 of the size.
double TextWidth(const std::string& text, double size)
{
    return static_cast<double>(Utf8Characters(text)) * 0.64 * size;
}

// A long name keeps its beginning and its end.
std::string Shortened(const std::string& text, std::size_t characters)
{
    const std::vector<std::size_t> starts = CharacterStarts(text);
    if (starts.size() <= characters)
        return text;
    // Cuts fall only where a character begins, so no UTF-8 sequence is split. A limit of 60 gives
    // half = 29, hence 29 characters, the ellipsis and 29 more: 59 in all. The limit must be at
    // least 3, since a half of 0 would index past the end of starts.
    const std::size_t half = (characters - 1) / 2;
    return text.substr(0, starts[half]) + "\xE2\x80\xA6" + text.substr(starts[starts.size() - half]);
}

// Built for one drawing: it keeps references to the series, the facts and the extent, which must
// outlive it, and Draw ends by finishing the document it has been writing into.
class Picture
{
public:
    Picture(const ReportSeries& series, const ReportFacts& facts, const ReportExtent& extent)
        : m_series(series),
          m_facts(facts),
          m_extent(extent),
          m_axis(extent),
          m_columns(series.Columns(kColumns)),
          m_shading(ShadingOf(m_columns)),
          m_svg(kWidth, kFont)
    {
    }

    std::string Draw()
    {
        // From here y is the baseline of the last text drawn; after the 34 pixels added below the
        // legend it becomes the top edge of the first row.
        double y = Title();
        y = Legend(y + 20);
        y += 34;
        // The upper labels leave out the dates, which would run into the rows; the labels under
        // the last row carry both lines.
        m_axis.Labels(m_svg, y - 8, false);
        SectionHeading(y - 8, "Water quality");
        const double rowsTop = y;
        // Each row brings its own gap, so the gap after the last one is taken off again before the
        // 40 pixels that hold the clams' heading and caption.
        const double clamsTop = rowsTop + kWaterChannelCount * (kWaterRow + kWaterGap) - kWaterGap + 40;
        const double rowsBottom = clamsTop + kClamCount * (kClamRow + kClamGap) - kClamGap;
        // The alarm lies behind every row, so that it reads as one band across the picture.
        ForEachRun(m_shading, [](const Shading& column) { return column.alarm; },
             [&](double left, double right, int) { m_svg.Rect(left, rowsTop, right - left, rowsBottom - rowsTop, kAlarmFill); });
        // Painted after the alarm and just as opaque, so it hides the alarm in a column that has
        // both. Both must come before the rows, or they would cover the traces.
        ForEachRun(m_shading, [](const Shading& column) { return column.undetermined; },
             [&](double left, double right, int) {
                 m_svg.Rect(left, rowsTop, right - left, rowsBottom - rowsTop, kUndeterminedFill);
             });
        for (int channel = 0; channel < kWaterChannelCount; ++channel)
            WaterRow(channel, rowsTop + channel * (kWaterRow + kWaterGap));
        SectionHeading(clamsTop - 10, "Clams");
        m_svg.Text(kPlotLeft, clamsTop - 10,
                   "opening in % of each animal's own range: 0 % at its closed reference, 100 % at its open one", 11,
                   SvgDocument::Anchor::Start, kMuted);
        for (int clam = 1; clam <= kClamCount; ++clam)
            ClamRow(clam, clamsTop + (clam - 1) * (kClamRow + kClamGap));
        m_axis.Labels(m_svg, rowsBottom + 16, true);
        m_svg.Text(kPlotLeft + kColumns / 2.0, rowsBottom + 54, AxisCaption(), 12, SvgDocument::Anchor::Middle, kText);
        // The height is known only once everything is laid out; 68 leaves 14 pixels under the
        // caption's baseline.
        return m_svg.Finish(rowsBottom + 68);
    }

private:
    // Only for a wall-clock axis: elapsed seconds would come out as a date in 1970.
    std::string TimeText(double clock) const { return WallClockText(m_axis.Display(clock)); }

    // Writes the headline and the counts beneath it, and returns the baseline of the lowest line,
    // 54 or 72, from which the legend is placed.
    double Title()
    {
        const ReaderCounts& counts = m_facts.counts;
        // The share of all lines read that were whole, for example 950 of 1000 as 95.0 %. Without
        // lines it is 0 rather than a division by zero.
        const double whole = counts.lines > 0 ? static_cast<double>(counts.wholeLines) / counts.lines * 100.0 : 0.0;
        const double span = m_extent.last.clock - m_extent.first.clock;
        std::string title;
        std::string timeNote;
        if (m_axis.Kind() == TimeAxisKind::WallClock) {
            const std::string first = TimeText(m_extent.first.clock);
            const std::string last = TimeText(m_extent.last.clock);
            // The closing date is dropped when both readings share their first 10 characters, so a
            // picture within one day reads "YYYY-MM-DD 00:00:10 to 23:59:50".
            title = first + " to " + (last.compare(0, 10, first, 0, 10) == 0 ? last.substr(11) : last);
            // The wall-clock kind is set only when the extent has a dated record, so timed can be
            // dereferenced in this branch.
            const std::string zone = ZoneText(*m_extent.timed->time);
            if (!zone.empty())
                title += " " + zone;
            timeNote = zone.empty() ? "times as the station's clock gave them (no zone)" : "times in " + zone;
        } else {
            title = "Lines " + std::to_string(m_extent.first.line) + " to " + std::to_string(m_extent.last.line);
            timeNote = "no date-time in the lines: time counted from line " + std::to_string(m_extent.first.line) +
                       " at " + DoubleText(m_facts.linePeriod) + " s per line (--period; --start gives dates)";
        }
        title += "  \xC2\xB7  " + DurationText(span) + "  \xC2\xB7  completeness " + FixedText(whole, 1) + " %";
        m_svg.Text(kMargin, 32, title, 20, SvgDocument::Anchor::Start, kText, true);

        std::uint64_t closures = 0;
        // Counted per animal; the title gives their sum, while each clam row shows its own.
        for (std::uint64_t count : m_series.Counts().closures)
            closures += count;
        std::string lines = Shortened(m_facts.capture, 60) + ": " + Plural(counts.lines, "line", "lines") + ", " +
                            std::to_string(counts.valueLines) + " with values, " + std::to_string(counts.wholeLines) +
                            " whole";
        if (counts.noValueLines > 0)
            lines += ", " + std::to_string(counts.noValueLines) + " without values";
        if (counts.droppedLines > 0)
            lines += ", " + std::to_string(counts.droppedLines) + " dropped as overlong";
        lines += "  \xC2\xB7  " + Plural(m_series.Counts().alarms, "group alarm", "group alarms") + ", " +
                 Plural(closures, "closure", "closures");
        constexpr double kSize = 12.5;
        const std::string oneLine = lines + "  \xC2\xB7  " + timeNote;
        // At size 12.5 a character is reckoned at 8 pixels and 1372 are available, so up to 171
        // characters stay on one line. Beyond that the time note moves down to a second one.
        if (TextWidth(oneLine, kSize) <= kWidth - 2 * kMargin) {
            m_svg.Text(kMargin, 54, oneLine, kSize, SvgDocument::Anchor::Start, kMuted);
            return 54;
        }
        m_svg.Text(kMargin, 54, lines, kSize, SvgDocument::Anchor::Start, kMuted);
        m_svg.Text(kMargin, 72, timeNote, kSize, SvgDocument::Anchor::Start, kMuted);
        return 72;
    }

    // Places the items from left to right, starting a new line when the next would pass the
    // margin, and returns the baseline of the last line so that the rows move down with it.
    double Legend(double y)
    {
        const ClosureSettings& closure = m_facts.closure;
        // The closing and reopening limits come from the facts, so the legend states the settings
        // the report was given. Only the trace has a line colour; a null one marks a plain shade.
        const struct
        {
            const char* fill;
            const char* line;
            std::string text;
        } items[] = {
            {kWaterTrace.band, kWaterTrace.mean, "values in each pixel column: lowest to highest, and mean"},
            {kClosedFill, nullptr,
             "closed (opening below " + DoubleText(closure.closeBelow) + " %, until above " +
                 DoubleText(closure.reopenAbove) + " %); paler: for part of the column"},
            {kAlarmFill, nullptr, "group alarm standing"},
            {kUndeterminedFill, nullptr, "group undetermined (no healthy animal)"},
            {kDoubtedFill, nullptr, "sensor doubted (flat, stuck open or out of range)"},
            {kNoDataFill, nullptr, "no data from the animal (gape missing or not a number)"},
            {kUnjudgedFill, nullptr, "opening not judged yet (references being learnt)"},
            {kGapFill, nullptr, "gap in the data"},
        };
        double x = kMargin;
        for (const auto& item : items) {
            // 18 pixels for the swatch and its space, and 16 before the next item. "group alarm
            // standing" has 20 characters: 18 + 153.6 + 16 = 187.6 pixels.
            const double width = 18 + TextWidth(item.text, 12) + 16;
            if (x + width > kWidth - kMargin) {
                x = kMargin;
                y += 20;
            }
            // The trace's swatch takes the band's own opacity, so that its colour matches the
            // rows; the others are opaque.
            m_svg.Rect(x, y - 10, 12, 12, item.fill,
                       std::string("stroke=\"") + kFrame + "\" stroke-width=\"0.5\"" +
                           (item.line ? " fill-opacity=\"" + FixedText(kBandOpacity, 2) + "\"" : ""));
            if (item.line)
                m_svg.Line(x, y - 4, x + 12, y - 4, item.line, 1.2);
            m_svg.Text(x + 18, y, item.text, 12, SvgDocument::Anchor::Start, kText);
            x += width;
        }
        return y;
    }

    void SectionHeading(double y, const std::string& text)
    {
        m_svg.Text(kMargin, y, text, 13, SvgDocument::Anchor::Start, kText, true);
    }

    std::string AxisCaption() const
    {
        if (m_axis.Kind() == TimeAxisKind::Elapsed)
            return "time since line " + std::to_string(m_extent.first.line) + " (hours:minutes)";
        const std::string zone = ZoneText(*m_extent.timed->time);
        return zone.empty() ? "date and time (station clock)" : "date and time (" + zone + ")";
    }

    void RowLabels(double top, int channel, const std::string& below)
    {
        m_svg.Text(kMargin, top + 15, kChannels[channel].title, 12, SvgDocument::Anchor::Start, kText, true);
        if (!below.empty())
            m_svg.Text(kMargin, top + 30, below, 11, SvgDocument::Anchor::Start, kMuted);
    }

    // Drawn last in a row, over shading and trace, and therefore without a fill. The id carries
    // the channel's index, so each row can be found in the finished SVG.
    void Frame(int channel, double top, double height)
    {
        m_svg.Rect(kPlotLeft, top, kColumns, height, "none",
                   "id=\"channel-" + std::to_string(channel) + "\" stroke=\"" + kFrame + "\" stroke-width=\"1\"");
    }

    void NoValues(double top, double height, const std::string& text)
    {
        m_svg.Text(kPlotLeft + kColumns / 2.0, top + height / 2 + 4, text, 11, SvgDocument::Anchor::Middle, kMuted);
    }

    void Gaps(double top, double height)
    {
        // The flag converts to level 0 or 1, and with the default of one level a gap is drawn
        // opaque.
        Shade(m_svg, m_shading, top, height, [](const Shading& column) { return column.noData; }, kGapFill);
    }

    // Scales the row to its own data. Gaps and grid go in first, then the value lines, the trace
    // and the frame, so that the trace is never hidden by the background.
    void WaterRow(int channel, double top)
    {
        RowLabels(top, channel, ChannelUnit(channel));
        Gaps(top, kWaterRow);
        m_axis.Grid(m_svg, top, kWaterRow);
        double lowest = 0;
        double highest = 0;
        bool any = false;
        for (const ReportSpan& column : m_columns) {
            if (!column.Has(channel))
                continue;
            // The first column with values sets both ends. Without that the starting 0 would
            // stretch a range of 7.9 to 8.2 down to zero.
            lowest = any ? std::min<double>(lowest, column.low[channel]) : column.low[channel];
            highest = any ? std::max<double>(highest, column.high[channel]) : column.high[channel];
            any = true;
        }
        if (!any) {
            NoValues(top, kWaterRow, "no values");
        } else {
            // Value lines and trace must use the same low and high, or the labels would not fit
            // the curve. The top of the row is axis.high: on a scale from 6.91 to 8.59 a tick at
            // 8.0 lies 0.59 / 1.68 * 60 = 21 pixels below it.
            const ValueAxis axis = ValueTicks(lowest, highest, 3);
            for (const AxisTick& tick : axis.ticks) {
                const double y = top + (axis.high - tick.at) / (axis.high - axis.low) * kWaterRow;
                m_svg.Line(kPlotLeft, y, kPlotRight, y, kGrid, 1);
                m_svg.Text(kPlotLeft - 6, y + 3.5, tick.label, 10, SvgDocument::Anchor::End, kText);
            }
            DrawTrace(m_svg, m_columns, channel, top, kWaterRow, axis.low, axis.high, kWaterTrace);
        }
        Frame(channel, top, kWaterRow);
    }

    // Clams are numbered from 1, but bits, counts and levels from 0: clam 3 uses bit value 4,
    // closures[2] and the third clam channel.
    void ClamRow(int clam, double top)
    {
        const int channel = kFirstClamChannel + clam - 1;
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << (clam - 1));
        RowLabels(top, channel, Plural(m_series.Counts().closures[clam - 1], "closure", "closures"));
        // The order ranks the states: no data covers doubted, which covers unjudged. Closures
        // follow and, when paler than full, let the state beneath show through; gaps come last and
        // cover them all.
        Shade(m_svg, m_shading, top, kClamRow, [bit](const Shading& column) { return (column.unjudged & bit) != 0; }, kUnjudgedFill);
        Shade(m_svg, m_shading, top, kClamRow, [bit](const Shading& column) { return (column.doubted & bit) != 0; }, kDoubtedFill);
        Shade(m_svg, m_shading, top, kClamRow, [bit](const Shading& column) { return (column.clamNoData & bit) != 0; }, kNoDataFill);
        Shade(m_svg, m_shading, top, kClamRow, [clam](const Shading& column) { return column.closedLevel[clam - 1]; }, kClosedFill,
              kClosedLevels);
        Gaps(top, kClamRow);
        m_axis.Grid(m_svg, top, kClamRow);
        // The scale is fixed, so animals can be compared: in a row of 36 pixels, 100 % lies 3
        // below the top, 50 % at 18 and 0 % at 33. The middle line has no label.
        for (const double percent : {0.0, 50.0, 100.0}) {
            const double y = top + (kOpeningHigh - percent) / (kOpeningHigh - kOpeningLow) * kClamRow;
            m_svg.Line(kPlotLeft, y, kPlotRight, y, kGrid, 1);
            if (percent != 50.0)
                m_svg.Text(kPlotLeft - 6, y + 3.5, FixedText(percent, 0), 10, SvgDocument::Anchor::End, kText);
        }
        bool any = false;
        bool learning = false;
        for (const ReportSpan& column : m_columns) {
            any = any || column.Has(channel);
            // Collected over the whole picture, but used only when no column has an opening, to
            // tell references still being learnt from an animal without values.
            learning = learning || (column.unjudged & bit) != 0;
        }
        if (any)
            DrawTrace(m_svg, m_columns, channel, top, kClamRow, kOpeningLow, kOpeningHigh, kClamTrace);
        else
            NoValues(top, kClamRow, learning ? "gapes, but no opening yet: the references are still being learnt" : "no values");
        Frame(channel, top, kClamRow);
    }

    const ReportSeries& m_series;
    const ReportFacts& m_facts;
    const ReportExtent& m_extent;
    TimeAxis m_axis;
    // Members are initialised in the order declared here: the shading is computed from the columns
    // and must stay below them.
    std::vector<ReportSpan> m_columns;
    std::vector<Shading> m_shading;
    SvgDocument m_svg;
};

// Used when the series has no extent, and so nothing to build a time axis from. It still gives the
// counts, so that a reader sees whether lines were read at all.
std::string EmptyPicture(const ReportFacts& facts)
{
    SvgDocument svg(kWidth, kFont);
    svg.Text(kMargin, 32, facts.capture + ": no line with values", 20, SvgDocument::Anchor::Start, kText, true);
    const ReaderCounts& counts = facts.counts;
    std::string detail = Plural(counts.lines, "line", "lines") + " read";
    if (counts.noValueLines > 0)
        detail += ", " + std::to_string(counts.noValueLines) + " without values";
    if (counts.droppedLines > 0)
        detail += ", " + std::to_string(counts.droppedLines) + " dropped as overlong";
    svg.Text(kMargin, 58, detail + ": nothing to draw.", 12.5, SvgDocument::Anchor::Start, kMuted);
    return svg.Finish(80);
}

} // namespace

std::string ReportSvg(const ReportSeries& series, const ReportFacts& facts)
{
    if (!series.Extent())
        return EmptyPicture(facts);
    // The Picture lives only for this expression, and so do the references it holds; Draw returns
    // the finished text by value.
    return Picture(series, facts, *series.Extent()).Draw();
}
