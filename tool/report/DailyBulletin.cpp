/*
 * Cuts a run of records and events into calendar days, writing one SVG picture as each day ends
 * and an HTML index at the finish. Records and events both go through Reach first, which closes
 * the current day when a later date arrives. The open day lives in m_day and m_series; closing it
 * draws the series and appends the figures to m_days, from which the index is built. Finish comes
 * last, as it closes the final day.
 */
#include "tool/report/DailyBulletin.h"

#include "analysis/CivilDate.h"
#include "tool/formats/NumberText.h"
#include "tool/platform/Files.h"
#include "tool/report/PictureAxes.h"
#include "tool/report/PictureStyle.h"
#include "tool/report/SvgDocument.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

namespace {

// Holds for 0 to 99 only: 7 gives "07".
std::string Two(int value)
{
    return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

std::string DateText(std::int64_t day)
{
    const CivilDate date = CivilFromDays(day);
    std::string year = std::to_string(date.year);
    // Pads to four digits, 987 becoming "0987"; the size test keeps the unsigned subtraction from
    // wrapping on a longer year.
    year.insert(0, year.size() < 4 ? 4 - year.size() : 0, '0');
    return year + "-" + Two(date.month) + "-" + Two(date.day);
}

double WallSeconds(const Timestamp& time)
{
    return static_cast<double>(time.civilSeconds) + time.micros / 1e6;
}

// Records the day should have held at the period: the first day from the history's first record,
// the last up to its last, every other day from midnight to midnight.
double ExpectedRecords(const BulletinDay& day, bool first, bool last, double period)
{
    const double midnight = static_cast<double>(day.day * kSecondsPerDay);
    const double from = first && day.timed ? day.firstTime : midnight;
    // One period is added because the last record stands for a period itself: at 60 s, records at
    // 0, 60 and 120 make (120 + 60 - 0) / 60 = 3. A full day at that period makes 1440.
    const double to = last && day.timed ? day.lastTime + period : midnight + kSecondsPerDay;
    // At least 1, since DayRow divides by it.
    return std::max(1.0, std::round((to - from) / period));
}

// One day's row: its heading cell, then its figures.
std::string DayRow(const std::string& heading, std::uint64_t present, double expected, const BulletinDay& figures)
{
    // The heading goes in as markup, so the caller passes it ready escaped. With 1368 records
    // present of 1440 expected, the completeness cell reads "95.0 %".
    std::string row = "<tr><th scope=\"row\">" + heading + "</th>";
    for (const std::string& cell :
         {std::to_string(present), FixedText(expected, 0),
          FixedText(static_cast<double>(present) / expected * 100.0, 1) + " %", std::to_string(figures.closures),
          std::to_string(figures.alarms), std::to_string(figures.healthChanges)})
        row += "<td>" + cell + "</td>";
    return row + "</tr>\n";
}

// The index page: self-contained HTML (UTF-8), every text from outside escaped.
std::string BulletinIndex(const std::vector<BulletinDay>& days, const std::string& capture,
                          const std::optional<Timestamp>& firstTime, double recordPeriod)
{
    const std::string name = XmlText(capture);
    const std::string zone = firstTime ? ZoneText(*firstTime) : std::string();
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Daily bulletin: " + name +
        "</title>\n<style>\nbody { font-family: " + kFont + "; color: " + kText + "; margin: 1.5em; }\n"
        "table { border-collapse: collapse; }\n"
        "th, td { border: 1px solid " + kFrame + "; padding: 0.3em 0.7em; text-align: right; }\n"
        "th[scope=row], thead th:first-child { text-align: left; }\n"
        "p { max-width: 50em; }\n</style>\n</head>\n<body>\n<h1>Daily bulletin: " + name + "</h1>\n";
    // Needs at least one day, in ascending order. Finish closes a day before calling, and Reach
    // only ever moves forward.
    const std::int64_t firstDay = days.front().day;
    const std::int64_t lastDay = days.back().day;
    html += "<p>" + std::to_string(lastDay - firstDay + 1) + (lastDay == firstDay ? " day" : " days") + ", " +
            DateText(firstDay) + (lastDay == firstDay ? "" : " to " + DateText(lastDay)) + "; days from midnight to " +
            "midnight of the records' time, " +
            (zone.empty() ? std::string("as the station's clock gave it (no zone)") : "in " + zone) +
            "; record period " + DoubleText(recordPeriod) + " s.</p>\n";
    html += "<table>\n<thead>\n<tr><th scope=\"col\">Day</th><th scope=\"col\">Records</th>"
            "<th scope=\"col\">Expected</th><th scope=\"col\">Completeness</th><th scope=\"col\">Closures</th>"
            "<th scope=\"col\">Group alarms</th><th scope=\"col\">Health changes</th></tr>\n</thead>\n<tbody>\n";
    // Newest first; a day without a record between two with records is listed as such.
    auto listed = days.rbegin();
    // Walks the calendar rather than the list, and `listed` advances only on a match: with days 10
    // and 12 held, the rows are 12, 11 (no record) and 10.
    for (std::int64_t day = lastDay; day >= firstDay; --day) {
        const std::string date = DateText(day);
        if (listed == days.rend() || listed->day != day) {
            BulletinDay empty;
            empty.day = day;
            // A gap lies between two held days, so it is neither first nor last and is expected to
            // hold a full day.
            html += DayRow(date + " (no record)", 0, ExpectedRecords(empty, false, false, recordPeriod), empty);
            continue;
        }
        const BulletinDay& figures = *listed++;
        html += DayRow("<a href=\"" + date + ".svg\">" + date + "</a>", figures.counts.valueLines,
                       ExpectedRecords(figures, day == firstDay, day == lastDay, recordPeriod), figures);
    }
    html += "</tbody>\n</table>\n"
            "<p>Records: the lines with values of the day. Expected: the records the day should hold at the "
            "record period, the first day from the first record on and the last up to the last record. "
            "Completeness: records over expected. Closures and group alarms: those recognised that day, as the "
            "events give them. Health changes: an animal's sensor doubted (flat, stuck open, out of range) or its "
            "data lost, raised or cleared that day. Each day links its picture.</p>\n</body>\n</html>\n";
    return html;
}

} // namespace

DailyBulletin::DailyBulletin(const std::string& folder, const ReportFacts& facts)
    : m_folder(folder), m_facts(facts), m_series(std::make_unique<ReportSeries>())
{
    std::error_code error;
    // Tested apart so that a plain file of that name is reported as "not a directory"; an existing
    // folder passes, and create_directories leaves it as it is.
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        throw IoError(folder, ENOTDIR);
    std::filesystem::create_directories(folder, error);
    if (error)
        throw IoError(folder, error.message());
}

// Must run before anything is counted or drawn, so that the item opening a new day does not land
// in the old one. An item without a time stays with the open day, and so does one dated earlier,
// as only a later day closes it.
void DailyBulletin::Reach(const std::optional<Timestamp>& time)
{
    if (!time)
        return;
    const std::int64_t day = DayOf(time->civilSeconds);
    if (!m_dated) {
        // The day is named without being reset, so whatever came before the first date counts
        // towards it.
        m_day.day = day;
        m_dated = true;
        m_firstTime = time;
    } else if (day > m_day.day) {
        CloseDay();
        m_day = BulletinDay{};
        m_day.day = day;
    }
}

// Lines of every kind reach the series and the counts; only lines with values go on to the
// whole-line count and the day's first and last times, from which the expected records are worked
// out.
void DailyBulletin::OnRecord(const CaptureRecord& record, const Behaviour& behaviour)
{
    Reach(record.time);
    m_series->OnRecord(record, behaviour);
    ReaderCounts& counts = m_day.counts;
    counts.Add(record);
    if (record.kind != LineKind::Values)
        return;
    bool whole = true;
    // A single unusable channel is enough to make the line not whole.
    for (int channel = 0; channel < kChannelCount; ++channel)
        whole = whole && record.Usable(channel);
    counts.wholeLines += whole;
    if (record.time) {
        const double seconds = WallSeconds(*record.time);
        if (!m_day.timed)
            m_day.firstTime = seconds;
        m_day.lastTime = seconds;
        m_day.timed = true;
    }
}

// Closures and alarms count at their beginning only, so one that runs past midnight belongs to the
// day it began. A health change counts at its beginning and again when it ends: raised and cleared
// on one day makes 2.
void DailyBulletin::OnEvent(const BehaviourEvent& event)
{
    Reach(event.at.time);
    m_series->OnEvent(event);
    if (event.phase == EventPhase::Begin && event.kind == EventKind::Closure)
        ++m_day.closures;
    if (event.phase == EventPhase::Begin && event.kind == EventKind::GroupAlarm)
        ++m_day.alarms;
    if (event.phase != EventPhase::Ongoing && IsHealthChange(event.kind))
        ++m_day.healthChanges;
}

std::string DailyBulletin::FilePath(const std::string& name) const
{
    return (std::filesystem::path(m_folder) / name).string();
}

// Leaves m_day as it is: Reach replaces it when another day follows, and after Finish none does.
void DailyBulletin::CloseDay()
{
    // A copy, so that the day's counts stand in for the shared ones in this picture alone.
    ReportFacts facts = m_facts;
    facts.counts = m_day.counts;
    OutputFile picture(FilePath(DateText(m_day.day) + ".svg"));
    picture.Write(ReportSvg(*m_series, facts));
    picture.Commit();
    m_days.push_back(m_day);
    // A fresh series, or the next picture would show this day's data again.
    m_series = std::make_unique<ReportSeries>();
}

void DailyBulletin::Finish(double recordPeriod)
{
    if (!m_dated)
        throw IoError(m_facts.capture, "no record carries a date-time, so there are no days to cut (--start gives "
                                       "the lines times)");
    // Before the index, which needs the last day in m_days and links to its picture.
    CloseDay();
    OutputFile index(FilePath("index.html"));
    index.Write(BulletinIndex(m_days, m_facts.capture, m_firstTime, recordPeriod));
    index.Commit();
}
