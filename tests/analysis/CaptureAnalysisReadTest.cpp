// CaptureAnalysis::Read: the reading on a thread of its own must change nothing the listener sees.
#include "analysis/CaptureAnalysis.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the listener saw, one entry per call, on which thread.
class Log : public AnalysisListener
{
public:
    void OnRecord(const CaptureRecord& record, const Behaviour& behaviour) override
    {
        Note("record " + std::to_string(record.capture) + ":" + std::to_string(record.line) + " kind " +
             std::to_string(static_cast<int>(record.kind)) + " clock " + std::to_string(record.clock) + " open " +
             std::to_string(behaviour.Clam(1).Valve() == ValveState::Open) + " after gap " +
             std::to_string(behaviour.AfterGap()) + " [" +
             std::string(record.text ? record.text : "", record.textLength) + "]");
        // Thrown only after the entry is noted, so a failed run's log ends with the failing
        // record.
        if (failAt != 0 && record.line == failAt)
            throw std::runtime_error("listener failed");
    }
    void OnEvent(const BehaviourEvent& event) override
    {
        Note("event " + std::to_string(static_cast<int>(event.kind)) + " " +
             std::to_string(static_cast<int>(event.phase)) + " clam " + std::to_string(event.clam) + " at " +
             std::to_string(event.at.line));
    }

    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    // The line number to fail at, in whichever capture reaches it first; 0 never fails.
    std::uint64_t failAt = 0;

private:
    void Note(std::string entry)
    {
        seen.push_back(std::move(entry));
        // One id per entry, so threads[i] is the thread that made seen[i].
        threads.push_back(std::this_thread::get_id());
    }
};

// A capture of one record a second with clam 1 closing every few minutes, a line without values
// every so often and a gap of ten minutes halfway; `shift` moves it in time.
std::string Capture(int lines, int shift)
{
    std::string bytes;
    for (int t = 0; t < lines; ++t) {
        // The second half comes 600 s later: of 2500 lines, t = 1249 is at second 1249 and t =
        // 1250 at 1850.
        const int second = shift + t + (t >= lines / 2 ? 600 : 0);
        if (t % 97 == 5) {
            bytes += "no values here\r\n";
            continue;
        }
        bytes += FormatTimestamp(ParseTimestamp("2024-01-01 00:00:00")->Plus(second));
        // The running number t is the eighth value, which the reader gives to no channel, so it
        // shows in the record's text but not in its channels.
        bytes += ",12.5,45.1,9.2,-30.0,7.8,2.1,1.5," + std::to_string(t);
        // Clam 1 reads 100 for t from 200 to 399, 600 to 799 and so on; every other reading lies
        // between 1450 and 1550, as the remainder is 0 to 100.
        for (int clam = 1; clam <= kClamCount; ++clam)
            bytes += clam == 1 && (t / 200) % 2 == 1 ? ",100" : "," + std::to_string(1450 + (t * 7 + clam * 13) % 101);
        bytes += "\r\n";
    }
    return bytes;
}

// Two captures, the first ending mid-line, fed in pieces that cut lines anywhere.
void History(HistoryTarget& target)
{
    // The tail has no line feed, so it never becomes a record: the two captures give 2500 + 1800 =
    // 4300 lines and one unfinished one.
    const std::string first = Capture(2500, 0) + "2024-01-01 05:00:00,1,2";
    const std::string second = Capture(1800, 20000);
    const auto feed = [&](const std::string& bytes, std::size_t piece) {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            target.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                        std::min(piece, bytes.size() - at));
    };
    target.BeginCapture(0, 1);
    feed(first, 777);
    target.BeginCapture(1, 1);
    feed(second, 4096);
}

// The reference run, all on the caller's thread. When the listener throws, the error leaves before
// Finish, and what was seen stays in the caller's log.
std::vector<std::string> Fed(Log& log)
{
    CaptureAnalysis analysis(AnalysisSettings{}, log);
    History(analysis);
    analysis.Finish();
    return log.seen;
}

TEST(CaptureAnalysisRead, ShowsTheListenerWhatFeedShowsOnTheCallersThread)
{
    Log fed;
    const std::vector<std::string> expected = Fed(fed);
    // One entry per line makes 4300; more than that means events were noted as well.
    ASSERT_GT(expected.size(), 4300u);

    Log read;
    CaptureAnalysis analysis(AnalysisSettings{}, read);
    analysis.Read(History);
    analysis.Finish();
    EXPECT_EQ(read.seen, expected);
    EXPECT_EQ(read.threads, std::vector<std::thread::id>(read.threads.size(), std::this_thread::get_id()));
    EXPECT_EQ(analysis.Reader().Counts().lines, 4300u);
    EXPECT_EQ(analysis.Reader().Counts().unfinishedLines, 1u);
}

TEST(CaptureAnalysisRead, GivesEachRecordToTheReadingSinkFirstOnTheReadingThread)
{
    // Filled on the reading thread and looked at here without a lock, which relies on Read
    // returning only when that thread is done with the sink.
    struct Reading : RecordSink
    {
        void OnRecord(const CaptureRecord& record) override
        {
            lines.push_back(record.line);
            threads.push_back(std::this_thread::get_id());
        }
        std::vector<std::uint64_t> lines;
        std::vector<std::thread::id> threads;
    } reading;
    Log log;
    CaptureAnalysis analysis(AnalysisSettings{}, log);
    analysis.Read(History, &reading);
    ASSERT_EQ(reading.lines.size(), 4300u);
    // Entry 2500 is the first after the 2500 lines of the first capture; line numbers start again
    // at 1 there.
    EXPECT_EQ(reading.lines[2500], 1u);
    EXPECT_NE(reading.threads.front(), std::this_thread::get_id());
    EXPECT_EQ(reading.threads, std::vector<std::thread::id>(reading.threads.size(), reading.threads.front()));
}

TEST(CaptureAnalysisRead, EmptyInputShowsNothing)
{
    Log log;
    CaptureAnalysis analysis(AnalysisSettings{}, log);
    analysis.Read([](HistoryTarget&) {});
    analysis.Finish();
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(analysis.Reader().Counts().lines, 0u);
}

// Either side failing ends both: the error comes out of Read, after what the listener saw of
// the records read before it, as with Feed.
TEST(CaptureAnalysisRead, AFailureOnEitherSideEndsTheReading)
{
    Log fed;
    fed.failAt = 1500;
    EXPECT_THROW(Fed(fed), std::runtime_error);

    Log listenerFails;
    listenerFails.failAt = 1500;
    CaptureAnalysis failing(AnalysisSettings{}, listenerFails);
    EXPECT_THROW(failing.Read(History), std::runtime_error);
    // The reading may be ahead of the listener when it fails, yet nothing after record 1500 may
    // show.
    EXPECT_EQ(listenerFails.seen, fed.seen);

    Log readerFails;
    CaptureAnalysis read(AnalysisSettings{}, readerFails);
    const auto failingFeed = [](HistoryTarget& target) {
        const std::string bytes = Capture(1200, 0);
        target.BeginCapture(0, 1);
        target.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        throw std::invalid_argument("source failed");
    };
    // std::invalid_argument is no std::runtime_error, so this also checks that the source's error
    // keeps its type.
    EXPECT_THROW(read.Read(failingFeed), std::invalid_argument);
    Log whole;
    CaptureAnalysis analysis(AnalysisSettings{}, whole);
    const std::string bytes = Capture(1200, 0);
    analysis.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(readerFails.seen, whole.seen);
}

} // namespace
