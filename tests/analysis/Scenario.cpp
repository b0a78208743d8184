#include "Scenario.h"

const double kEpoch = ParseTimestamp("2024-01-01 00:00:00")->Instant();

double Moving(int clam, int t)
{
    return kOpen + ((t * 7 + clam * 13) % 101) - 50;
}

std::string IsoTime(int t)
{
    return FormatTimestamp(ParseTimestamp("2024-01-01 00:00:00")->Plus(t));
}

namespace {

std::string Line(const std::string& time, int t, const std::vector<double>& gapes)
{
    std::string line = time + ",12.5,45.1,9.2,-30.0,7.8,2.1,1.5," + std::to_string(t);
    for (double gape : gapes)
        line += gape == kNotNumber ? std::string(",ERR") : "," + std::to_string(static_cast<long>(gape));
    return line + "\r\r\n";
}

class Recorder : public AnalysisListener
{
public:
    explicit Recorder(Analysed& result) : m_result(result) {}
    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override
    {
        m_result.summary.OnRecord(record, behaviour);
    }
    void OnEvent(const BehaviourEvent& event) override
    {
        m_result.events.push_back(event);
        m_result.summary.OnEvent(event);
    }

private:
    Analysed& m_result;
};

void Feed(CaptureAnalysis& analysis, const std::string& bytes)
{
    analysis.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

Analysed Analyse(const Capture& capture, const BehaviourSettings& settings)
{
    Analysed result;
    Recorder recorder(result);
    AnalysisSettings all;
    all.behaviour = settings;
    CaptureAnalysis analysis(all, recorder);
    Feed(analysis, capture.before);
    for (int t = 0; t < capture.seconds; ++t) {
        std::vector<double> gapes;
        for (int clam = 1; clam <= kClamCount; ++clam)
            gapes.push_back(capture.gapes(clam, t));
        if (gapes[0] != gapes[0])
            continue;
        Feed(analysis, Line(capture.time(t), t, gapes));
    }
    analysis.Finish();
    result.counts = analysis.Reader().Counts();
    const RecordClock& clock = analysis.Reader().Clock();
    result.clockSteps = clock.Steps();
    result.untimed = clock.Untimed();
    result.firstUntimedLine = clock.FirstUntimed().line;
    return result;
}

std::vector<BehaviourEvent> Analyse(int seconds, const Scenario& scenario, const BehaviourSettings& settings)
{
    Capture capture;
    capture.seconds = seconds;
    capture.gapes = scenario;
    return Analyse(capture, settings).events;
}

std::vector<BehaviourEvent> Only(const std::vector<BehaviourEvent>& events, EventKind kind, int clam)
{
    std::vector<BehaviourEvent> chosen;
    for (const BehaviourEvent& event : events)
        if (event.kind == kind && (clam == 0 || event.clam == clam))
            chosen.push_back(event);
    return chosen;
}

double At(const EventMoment& moment)
{
    return moment.clock - kEpoch;
}
