#include "analysis/CaptureAnalysis.h"

namespace {

// The clock tells a gap from a step of the station's clock by the gap rule's own periods.
AnalysisSettings WithClockGapRule(AnalysisSettings settings)
{
    settings.time.gapPeriods = settings.behaviour.gap.periods;
    return settings;
}

} // namespace

CaptureAnalysis::CaptureAnalysis(const AnalysisSettings& settings, AnalysisListener& listener)
    : m_settings(WithClockGapRule(settings)),
      m_listener(listener),
      m_reader(m_settings.time, *this),
      m_behaviour(std::make_unique<Behaviour>(m_settings.behaviour))
{
}

void CaptureAnalysis::Feed(const std::uint8_t* data, std::size_t size, std::optional<double> arrival)
{
    m_reader.Feed(data, size, arrival);
}

void CaptureAnalysis::BeginCapture(std::uint32_t capture, std::uint64_t firstLine)
{
    m_reader.BeginCapture(capture, firstLine);
}

void CaptureAnalysis::Finish()
{
    m_behaviour->Finish(*this);
}

void CaptureAnalysis::Restart()
{
    m_reader.Restart();
    m_behaviour = std::make_unique<Behaviour>(m_settings.behaviour);
}

void CaptureAnalysis::OnRecord(const CaptureRecord& record)
{
    if (record.kind == LineKind::Values)
        m_behaviour->Observe(record, m_reader.Clock().Period(), *this);
    m_listener.OnRecord(record, *m_behaviour);
}

void CaptureAnalysis::OnEvent(const BehaviourEvent& event)
{
    m_listener.OnEvent(event);
}
