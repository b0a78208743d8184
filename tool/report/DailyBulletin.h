// The daily bulletin: a history cut into days at the midnights of the records' time as written,
// one report picture per day (FOLDER/YYYY-MM-DD.svg) and FOLDER/index.html listing the days, newest
// first, with each day's closures, group alarms, health changes and completeness.
//
// It listens to one analysis running through the whole history, so that what an animal was doing
// at midnight carries over into the next day. A day's picture is written as soon as a record of a
// later day arrives and its series is then let go: memory stays that of one picture whatever the
// number of days. A record whose time goes back to an earlier date stays in the day under way, so
// every day is written once.
#pragma once

#include "analysis/CaptureAnalysis.h"
#include "analysis/ReportSeries.h"
#include "tool/report/ReportSvg.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the index says of one day.
struct BulletinDay
{
    std::int64_t day = 0;   // days since 1970-01-01 of the records' wall clock
    ReaderCounts counts;    // its lines as the picture's title counts them
    double firstTime = 0.0; // wall-clock seconds of its first and last record with values and a time
    double lastTime = 0.0;
    bool timed = false;
    std::uint64_t closures = 0;      // closures recognised that day
    std::uint64_t alarms = 0;        // group alarms raised
    std::uint64_t healthChanges = 0; // health conditions raised or cleared
};

class DailyBulletin : public AnalysisListener
{
public:
    // The folder is created when missing; anything else in its place is an IoError. facts: the
    // capture's name and the settings every picture states (its counts are each day's own).
    DailyBulletin(const std::string& folder, const ReportFacts& facts);

    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override;
    void OnEvent(const BehaviourEvent& event) override;

    // Once the analysis has finished: the last day's picture and the index. recordPeriod: seconds
    // between records, for the records each day should have held. An IoError (with the capture's
    // name) when no record carried a date-time, since there are no days then.
    void Finish(double recordPeriod);

private:
    // A record or an event at this time: a later date ends the day under way.
    void Reach(const std::optional<Timestamp>& time);
    void CloseDay();
    std::string FilePath(const std::string& name) const;

    std::string m_folder;
    ReportFacts m_facts;
    std::optional<Timestamp> m_firstTime; // its zone is said in the index
    bool m_dated = false;                 // m_day has its date
    BulletinDay m_day;
    std::unique_ptr<ReportSeries> m_series;
    std::vector<BulletinDay> m_days;
};
