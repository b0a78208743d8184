// Fuzz target for the capture reader and the behaviour analysis. The first input byte sets the
// size of the chunks the rest is fed in (as from a file or a live follower). The reader must cut
// the lines the line store cuts, number every LF, keep its clock from going back, and the
// analysis must report events in time order with sane fields, whatever the bytes.
#include "FuzzCheck.h"

#include "analysis/CaptureAnalysis.h"
#include "data/LineStore.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Short windows, so that small inputs reach every state machine.
AnalysisSettings QuickSettings()
{
    AnalysisSettings settings;
    settings.time.period = 1.0;
    settings.behaviour.opening.learnSeconds = 2;
    settings.behaviour.health.flatSeconds = 3;
    settings.behaviour.health.stuckSeconds = 5;
    settings.behaviour.health.outOfRangeClearSeconds = 2;
    settings.behaviour.group.holdSeconds = 2;
    settings.behaviour.group.clearSeconds = 1;
    return settings;
}

std::string WithoutLineEnd(const LineSnapshot& snapshot)
{
    std::string text(snapshot.Text(), snapshot.Length());
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

class Checker : public AnalysisListener
{
public:
    void OnRecord(const CaptureRecord& record, const Behaviour&) override
    {
        FuzzCheck(record.line == lines + 1, "lines are numbered one by one");
        lines = record.line;
        FuzzCheck(record.fieldCount <= ValueFrame::Size(), "no more fields than the frame holds");
        FuzzCheck(record.kind != LineKind::Values || record.fieldCount > 0, "a line with values has fields");
        if (record.kind == LineKind::Values) {
            FuzzCheck(record.clock >= clock, "the clock never goes back");
            clock = record.clock;
        }
        if (record.kind != LineKind::Dropped) {
            FuzzCheck(record.textLength < LineCutter::kMaxLineLength, "a line fits the store");
            lastLine.assign(record.text, record.textLength);
        }
    }
    void OnEvent(const BehaviourEvent& event) override
    {
        FuzzCheck(event.at.clock >= eventClock, "events come in time order");
        eventClock = event.at.clock;
        FuzzCheck(ForClam(event.kind) ? event.clam >= 1 && event.clam <= kClamCount : event.clam == 0,
                  "the clam is named");
        FuzzCheck(event.start.clock <= event.end.clock && event.end.clock <= event.at.clock,
                  "an episode starts before it ends and ends before it is seen");
        FuzzCheck(event.kind == EventKind::ClockStep || event.duration >= 0, "only a clock step has a negative size");
        FuzzCheck(event.kind != EventKind::Closure || event.minOpening >= 0, "opening is not negative");
    }

    std::uint64_t lines = 0;
    double clock = -1e300;
    double eventClock = -1e300;
    std::string lastLine;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] * 3;
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    Checker checker;
    CaptureAnalysis analysis(QuickSettings(), checker);
    auto store = std::make_unique<LineStore>();
    std::size_t lineFeeds = 0;
    for (std::size_t offset = 0; offset < length; offset += chunk) {
        const std::size_t count = std::min(chunk, length - offset);
        analysis.Feed(bytes + offset, count);
        for (std::size_t i = offset; i < offset + count; ++i) {
            store->AppendByte(bytes[i]);
            lineFeeds += bytes[i] == '\n';
        }
        FuzzCheck(analysis.Reader().Counts().lines == lineFeeds, "every LF ends a line");
        FuzzCheck(WithoutLineEnd(store->Snapshot()) == checker.lastLine, "the reader cuts the store's lines");
    }
    analysis.Finish();
    return 0;
}
