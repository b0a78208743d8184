#include "tool/report/ReportSvg.h"

#include "tool/formats/ChannelColumns.h"
#include "tool/formats/NumberText.h"
#include "tool/report/ReportAxes.h"
#include "tool/report/SvgDocument.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kWidth = 1400;
constexpr double kMargin = 14;
constexpr double kPlotLeft = 190;
constexpr int kColumns = 1170;
constexpr double kPlotRight = kPlotLeft + kColumns;
constexpr double kWaterRow = 60;
constexpr double kWaterGap = 12;
constexpr double kClamRow = 36;
constexpr double kClamGap = 8;
// Time labels need this much room each (a date is the widest).
constexpr double kTimeLabelSpacing = 100;
// Clam rows show the opening from -10 % to 110 %, so that 0 % and 100 % lie inside.
constexpr double kOpeningLow = -10;
constexpr double kOpeningHigh = 110;

const char kFont[] = "DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif";
const char kText[] = "#222222";
const char kMuted[] = "#666666";
const char kFrame[] = "#8c8c8c";
const char kGrid[] = "#d4d4d4";
// Each trace: the band from lowest to highest value per column, and the mean as a line over it.
struct TraceColours
{
    const char* band;
    const char* mean;
};
// The band is translucent, so that the shading behind it shows through.
constexpr TraceColours kWaterTrace{"#5b86c0", "#1f4e8c"};
constexpr TraceColours kClamTrace{"#5f7f7f", "#2f4f4f"};
constexpr double kBandOpacity = 0.4;
// Closures are shaded in steps of opacity by the share of a column's records the animal was closed.
constexpr int kClosedLevels = 4;
const char kClosedFill[] = "#f6b26b";
const char kAlarmFill[] = "#f4c7c3";
const char kDoubtedFill[] = "#d9d2e9";
const char kNoDataFill[] = "#cfe2f3";
const char kUndeterminedFill[] = "#fff2cc";
const char kUnjudgedFill[] = "#e6edf4";
const char kGapFill[] = "#d9d9d9";

std::string Plural(std::uint64_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Where each character of UTF-8 text begins.
std::vector<std::size_t> CharacterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            starts.push_back(at);
    return starts;
}

// At most the width of the text in pixels: the sans-serif fonts' widest common glyphs (digits)
// take 0.64 of the size.
double TextWidth(const std::string& text, double size)
{
    return static_cast<double>(CharacterStarts(text).size()) * 0.64 * size;
}

// A long name keeps its beginning and its end.
std::string Shortened(const std::string& text, std::size_t characters)
{
    const std::vector<std::size_t> starts = CharacterStarts(text);
    if (starts.size() <= characters)
        return text;
    const std::size_t half = (characters - 1) / 2;
    return text.substr(0, starts[half]) + "\xE2\x80\xA6" + text.substr(starts[starts.size() - half]);
}

// Seconds on the axis: a wall clock (shifted to the first record's zone) or the time since the
// first record.
class TimeFrame
{
public:
    explicit TimeFrame(const ReportExtent& extent) : m_first(extent.first.clock)
    {
        m_kind = extent.timed ? TimeAxisKind::WallClock : TimeAxisKind::Elapsed;
        if (extent.timed) {
            // The clock runs on where the station's clock stepped: the axis follows the clock from
            // the first record's own time.
            const Timestamp& time = *extent.timed->time;
            m_shift = time.Instant() - extent.timed->clock;
            if (time.zone == Timestamp::Zone::Offset)
                m_shift += time.offsetMinutes * 60.0;
        }
        m_span = std::max(extent.last.clock - extent.first.clock, 1e-3);
    }

    TimeAxisKind Kind() const { return m_kind; }
    double Display(double clock) const { return m_kind == TimeAxisKind::WallClock ? clock + m_shift : clock - m_first; }
    double X(double display) const
    {
        return kPlotLeft + (display - Display(m_first)) / m_span * kColumns;
    }
    std::vector<AxisTick> Ticks() const
    {
        const double from = Display(m_first);
        return TimeTicks(m_kind, from, from + m_span, kColumns, kTimeLabelSpacing);
    }

private:
    TimeAxisKind m_kind;
    double m_first;
    double m_shift = 0;
    double m_span;
};

// "UTC", "UTC+01:00"; empty for a station clock without zone.
std::string ZoneText(const Timestamp& time)
{
    if (time.zone == Timestamp::Zone::None)
        return {};
    const std::string text = FormatTimestamp(time);
    if (time.zone == Timestamp::Zone::Utc)
        return "UTC";
    return "UTC" + text.substr(text.size() - 6);
}

// What a column is shaded with: the states at its own records, or, in a column without records
// that no gap crosses, the state the last record before it left.
struct Shading
{
    std::array<int, kClamCount> closedLevel{}; // 0 to kClosedLevels
    std::uint16_t doubted = 0;
    std::uint16_t clamNoData = 0; // animals without data
    std::uint16_t unjudged = 0;
    bool alarm = false;
    bool undetermined = false;
    bool noData = false; // in a gap, without records
};

std::vector<Shading> ShadingOf(const std::vector<ReportSpan>& columns)
{
    std::vector<Shading> shading(columns.size());
    const ReportSpan* last = nullptr;
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const ReportSpan& column = columns[index];
        Shading& shade = shading[index];
        if (column.records > 0) {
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

class Picture
{
public:
    Picture(const ReportSeries& series, const ReportFacts& facts, const ReportExtent& extent)
        : m_series(series),
          m_facts(facts),
          m_extent(extent),
          m_frame(extent),
          m_ticks(m_frame.Ticks()),
          m_columns(series.Columns(kColumns)),
          m_shading(ShadingOf(m_columns)),
          m_svg(kWidth, kFont)
    {
    }

    std::string Draw()
    {
        double y = Title();
        y = Legend(y + 20);
        y += 34;
        TimeLabels(y - 8, false);
        SectionHeading(y - 8, "Water quality");
        const double rowsTop = y;
        const double clamsTop = rowsTop + kWaterChannelCount * (kWaterRow + kWaterGap) - kWaterGap + 40;
        const double rowsBottom = clamsTop + kClamCount * (kClamRow + kClamGap) - kClamGap;
        // The alarm lies behind every row, so that it reads as one band across the picture.
        Runs([](const Shading& column) { return column.alarm; },
             [&](double left, double right, int) { m_svg.Rect(left, rowsTop, right - left, rowsBottom - rowsTop, kAlarmFill); });
        Runs([](const Shading& column) { return column.undetermined; },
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
        TimeLabels(rowsBottom + 16, true);
        m_svg.Text(kPlotLeft + kColumns / 2.0, rowsBottom + 54, AxisCaption(), 12, SvgDocument::Anchor::Middle, kText);
        return m_svg.Finish(rowsBottom + 68);
    }

private:
    // Calls draw(left, right, level) for each run of neighbouring columns of the same level above 0.
    void Runs(const std::function<int(const Shading&)>& level, const std::function<void(double, double, int)>& draw) const
    {
        for (int column = 0; column < kColumns;) {
            const int at = level(m_shading[column]);
            const int first = column;
            while (column < kColumns && level(m_shading[column]) == at)
                ++column;
            if (at > 0)
                draw(kPlotLeft + first, kPlotLeft + column, at);
        }
    }

    std::string TimeText(double clock) const { return WallClockText(m_frame.Display(clock)); }

    double Title()
    {
        const ReaderCounts& counts = m_facts.counts;
        const double whole = counts.lines > 0 ? static_cast<double>(counts.wholeLines) / counts.lines * 100.0 : 0.0;
        const double span = m_extent.last.clock - m_extent.first.clock;
        std::string title;
        std::string timeNote;
        if (m_frame.Kind() == TimeAxisKind::WallClock) {
            const std::string first = TimeText(m_extent.first.clock);
            const std::string last = TimeText(m_extent.last.clock);
            title = first + " to " + (last.compare(0, 10, first, 0, 10) == 0 ? last.substr(11) : last);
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
        if (TextWidth(oneLine, kSize) <= kWidth - 2 * kMargin) {
            m_svg.Text(kMargin, 54, oneLine, kSize, SvgDocument::Anchor::Start, kMuted);
            return 54;
        }
        m_svg.Text(kMargin, 54, lines, kSize, SvgDocument::Anchor::Start, kMuted);
        m_svg.Text(kMargin, 72, timeNote, kSize, SvgDocument::Anchor::Start, kMuted);
        return 72;
    }

    double Legend(double y)
    {
        const ClosureSettings& closure = m_facts.closure;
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
            const double width = 18 + TextWidth(item.text, 12) + 16;
            if (x + width > kWidth - kMargin) {
                x = kMargin;
                y += 20;
            }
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

    void TimeLabels(double y, bool bothLines)
    {
        for (const AxisTick& tick : m_ticks) {
            const double x = m_frame.X(tick.at);
            // Labels at the right end keep inside the picture.
            const bool atEnd = x > kPlotRight - 30;
            const SvgDocument::Anchor anchor = atEnd ? SvgDocument::Anchor::End : SvgDocument::Anchor::Middle;
            const double at = atEnd ? std::min(x + 10, kWidth - 4.0) : x;
            m_svg.Text(at, y, tick.label, 11, anchor, kText);
            if (bothLines && !tick.second.empty())
                m_svg.Text(at, y + 14, tick.second, 11, anchor, kMuted);
        }
    }

    std::string AxisCaption() const
    {
        if (m_frame.Kind() == TimeAxisKind::Elapsed)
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

    void TimeGrid(double top, double height)
    {
        for (const AxisTick& tick : m_ticks) {
            const double x = m_frame.X(tick.at);
            m_svg.Line(x, top, x, top + height, kGrid, 1);
        }
    }

    void Shade(double top, double height, const std::function<int(const Shading&)>& in, const char* fill,
               int levels = 1)
    {
        Runs(in, [&](double left, double right, int level) {
            m_svg.Rect(left, top, right - left, height, fill,
                       level == levels ? std::string() : "fill-opacity=\"" + FixedText(double(level) / levels, 2) + "\"");
        });
    }

    void Frame(int channel, double top, double height)
    {
        m_svg.Rect(kPlotLeft, top, kColumns, height, "none",
                   "id=\"channel-" + std::to_string(channel) + "\" stroke=\"" + kFrame + "\" stroke-width=\"1\"");
    }

    // The series as a band from each column's lowest to its highest value with its mean as a line
    // over it; broken where a gap in the data lies between two columns with values.
    void Trace(int series, double top, double height, double low, double high, const TraceColours& colours)
    {
        const auto y = [&](double value) {
            return std::clamp(top + (high - value) / (high - low) * height, top, top + height);
        };
        std::vector<int> segment;
        const auto flush = [&] {
            if (segment.empty())
                return;
            // A lone column is drawn a pixel wide, so that it shows.
            const double widen = segment.size() == 1 ? 0.6 : 0.0;
            const auto x = [&](int column, double side) { return kPlotLeft + column + 0.5 + side * widen; };
            const ReportSpan& first = m_columns[segment.front()];
            const ReportSpan& last = m_columns[segment.back()];
            m_svg.BeginPath();
            m_svg.MoveTo(x(segment.front(), -1), y(first.high[series]));
            for (int column : segment)
                m_svg.LineTo(x(column, 1), y(m_columns[column].high[series]));
            for (auto it = segment.rbegin(); it != segment.rend(); ++it)
                m_svg.LineTo(x(*it, 1), y(m_columns[*it].low[series]));
            m_svg.LineTo(x(segment.front(), -1), y(first.low[series]));
            m_svg.Close();
            m_svg.EndPath(std::string("fill=\"") + colours.band + "\" stroke=\"" + colours.band +
                          "\" stroke-width=\"1\" stroke-linejoin=\"round\" opacity=\"" + FixedText(kBandOpacity, 2) +
                          "\"");
            m_svg.BeginPath();
            m_svg.MoveTo(x(segment.front(), -1), y(first.Mean(series)));
            for (int column : segment)
                m_svg.LineTo(x(column, 1), y(m_columns[column].Mean(series)));
            m_svg.LineTo(x(segment.back(), 1), y(last.Mean(series)));
            m_svg.EndPath(std::string("fill=\"none\" stroke=\"") + colours.mean +
                          "\" stroke-width=\"1.2\" stroke-linejoin=\"round\"");
            segment.clear();
        };
        bool gapSince = false; // every column since the last with a value lies in a gap
        for (int column = 0; column < kColumns; ++column) {
            const ReportSpan& span = m_columns[column];
            if (!span.Has(series)) {
                // Nothing is drawn across a stretch in which the animal gave no data.
                if (series >= kFirstClamChannel && (span.noData >> (series - kFirstClamChannel) & 1) != 0)
                    flush();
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

    void NoValues(double top, double height, const std::string& text)
    {
        m_svg.Text(kPlotLeft + kColumns / 2.0, top + height / 2 + 4, text, 11, SvgDocument::Anchor::Middle, kMuted);
    }

    void Gaps(double top, double height)
    {
        Shade(top, height, [](const Shading& column) { return column.noData; }, kGapFill);
    }

    void WaterRow(int channel, double top)
    {
        RowLabels(top, channel, ChannelUnit(channel));
        Gaps(top, kWaterRow);
        TimeGrid(top, kWaterRow);
        double lowest = 0;
        double highest = 0;
        bool any = false;
        for (const ReportSpan& column : m_columns) {
            if (!column.Has(channel))
                continue;
            lowest = any ? std::min<double>(lowest, column.low[channel]) : column.low[channel];
            highest = any ? std::max<double>(highest, column.high[channel]) : column.high[channel];
            any = true;
        }
        if (!any) {
            NoValues(top, kWaterRow, "no values");
        } else {
            const ValueAxis axis = ValueTicks(lowest, highest, 3);
            for (const AxisTick& tick : axis.ticks) {
                const double y = top + (axis.high - tick.at) / (axis.high - axis.low) * kWaterRow;
                m_svg.Line(kPlotLeft, y, kPlotRight, y, kGrid, 1);
                m_svg.Text(kPlotLeft - 6, y + 3.5, tick.label, 10, SvgDocument::Anchor::End, kText);
            }
            Trace(channel, top, kWaterRow, axis.low, axis.high, kWaterTrace);
        }
        Frame(channel, top, kWaterRow);
    }

    void ClamRow(int clam, double top)
    {
        const int channel = kFirstClamChannel + clam - 1;
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << (clam - 1));
        RowLabels(top, channel, Plural(m_series.Counts().closures[clam - 1], "closure", "closures"));
        Shade(top, kClamRow, [bit](const Shading& column) { return (column.unjudged & bit) != 0; }, kUnjudgedFill);
        Shade(top, kClamRow, [bit](const Shading& column) { return (column.doubted & bit) != 0; }, kDoubtedFill);
        Shade(top, kClamRow, [bit](const Shading& column) { return (column.clamNoData & bit) != 0; }, kNoDataFill);
        Shade(top, kClamRow, [clam](const Shading& column) { return column.closedLevel[clam - 1]; }, kClosedFill,
              kClosedLevels);
        Gaps(top, kClamRow);
        TimeGrid(top, kClamRow);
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
            learning = learning || (column.unjudged & bit) != 0;
        }
        if (any)
            Trace(channel, top, kClamRow, kOpeningLow, kOpeningHigh, kClamTrace);
        else
            NoValues(top, kClamRow, learning ? "gapes, but no opening yet: the references are still being learnt" : "no values");
        Frame(channel, top, kClamRow);
    }

    const ReportSeries& m_series;
    const ReportFacts& m_facts;
    const ReportExtent& m_extent;
    TimeFrame m_frame;
    std::vector<AxisTick> m_ticks;
    std::vector<ReportSpan> m_columns;
    std::vector<Shading> m_shading;
    SvgDocument m_svg;
};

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
    return Picture(series, facts, *series.Extent()).Draw();
}
