#include "analysis/CaptureReader.h"
#include "data/LineStore.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

struct SeenLine
{
    std::uint64_t number;
    LineKind kind;
    std::string text;
    std::size_t fieldCount;
    std::vector<FieldState> states;
    std::vector<float> values;
    std::string time;
};

class Collector : public RecordSink
{
public:
    void OnRecord(const CaptureRecord& record) override
    {
        SeenLine seen{record.line, record.kind, std::string(record.text ? record.text : "", record.textLength),
                      record.fieldCount, {}, {}, record.time ? FormatTimestamp(*record.time) : ""};
        seen.states.assign(record.state.begin(), record.state.end());
        seen.values.assign(record.value.begin(), record.value.end());
        lines.push_back(seen);
    }
    std::vector<SeenLine> lines;
};

void Feed(CaptureReader& reader, const std::string& bytes)
{
    reader.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::vector<SeenLine> Read(const std::string& bytes, const TimeSettings& time = {})
{
    Collector collector;
    CaptureReader reader(time, collector);
    Feed(reader, bytes);
    return collector.lines;
}

// The line as the store holds it, without its line end, as the reader hands it out.
std::string WithoutLineEnd(const LineSnapshot& snapshot)
{
    std::string text(snapshot.Text(), snapshot.Length());
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// Random bytes rich in what matters to line cutting: LFs, CRs, zero bytes, 0x1A, and lines around
// the longest the store keeps.
std::string RandomCapture(std::mt19937& random)
{
    std::string bytes;
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> anyByte(0, 255);
    while (bytes.size() < 20000) {
        switch (kind(random)) {
        case 0: bytes += '\n'; break;
        case 1: bytes += "\r\r\n"; break;
        case 2: bytes += std::string(std::uniform_int_distribution<int>(395, 402)(random), 'x'); break;
        case 3: bytes += "\0\x1A"s; break;
        case 4: bytes += "2024-01-01 00:00:00,1,2,3\r\n"; break;
        default: bytes += static_cast<char>(anyByte(random)); break;
        }
    }
    return bytes;
}

TEST(CaptureReader, CutsTheSameLinesAsTheLineStore)
{
    std::mt19937 random(20240601);
    for (int round = 0; round < 20; ++round) {
        const std::string bytes = RandomCapture(random);
        Collector collector;
        CaptureReader reader(TimeSettings{}, collector);
        auto store = std::make_unique<LineStore>();
        std::string lastLine;
        std::size_t consumed = 0;
        std::size_t lineFeeds = 0;
        std::uniform_int_distribution<std::size_t> chunk(1, 700);
        while (consumed < bytes.size()) {
            const std::size_t size = std::min(chunk(random), bytes.size() - consumed);
            reader.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + consumed), size);
            for (std::size_t i = consumed; i < consumed + size; ++i) {
                store->AppendByte(static_cast<std::uint8_t>(bytes[i]));
                lineFeeds += bytes[i] == '\n';
            }
            consumed += size;
            for (const SeenLine& line : collector.lines)
                if (line.kind != LineKind::Dropped)
                    lastLine = line.text;
            collector.lines.clear();
            ASSERT_EQ(WithoutLineEnd(store->Snapshot()), lastLine) << "round " << round << " at byte " << consumed;
            ASSERT_EQ(reader.Counts().lines, lineFeeds);
        }
    }
}

TEST(CaptureReader, LineEndsAndBytesThatAreData)
{
    const std::string lf = "t,1,2\n";
    const std::string crlf = "t,1,2\r\n";
    const std::string crcrlf = "t,1,2\r\r\n";
    for (const std::string& line : {lf, crlf, crcrlf}) {
        const std::vector<SeenLine> seen = Read(line);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, "t,1,2");
        EXPECT_EQ(seen[0].fieldCount, 2u);
        EXPECT_EQ(seen[0].values[1], 2.0f);
    }
    // 0x1A is no end of file; a zero byte ends what decoding sees, as in the monitor.
    const std::vector<SeenLine> seen = Read("a,1\x1A,2\n\x1A" "b,3\nc,4,\0,5\n"s);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "a,1\x1A,2");
    EXPECT_EQ(seen[0].fieldCount, 2u);
    EXPECT_EQ(seen[1].text, "\x1A" "b,3");
    EXPECT_EQ(seen[2].text, "c,4,\0,5"s);
    EXPECT_EQ(seen[2].fieldCount, 1u);
}

TEST(CaptureReader, FieldStatesAndKindsOfLines)
{
    const std::string full = "2024-01-01 00:00:00,1,2,3,4,5,6,7,99,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25\r\r\n";
    const std::vector<SeenLine> seen = Read(full + "t,abc,,1e39,5 \r\n" + "no comma\n" + ",,,\n" + "t,\r\n" +
                                            std::string(500, 'x') + "\n" + "t,1\n" + "unfinished,1");
    ASSERT_EQ(seen.size(), 7u);

    EXPECT_EQ(seen[0].kind, LineKind::Values);
    EXPECT_EQ(seen[0].time, "2024-01-01T00:00:00");
    EXPECT_EQ(seen[0].fieldCount, 24u);
    for (int channel = 0; channel < kChannelCount; ++channel)
        EXPECT_EQ(seen[0].states[channel], FieldState::Number);
    EXPECT_EQ(seen[0].values[6], 7.0f);
    EXPECT_EQ(seen[0].values[7], 10.0f) << "entry 7 belongs to no channel";
    EXPECT_EQ(seen[0].values[22], 25.0f);

    // A field without a number, one that overflows, and a trailing space before the line end.
    EXPECT_EQ(seen[1].fieldCount, 3u);
    EXPECT_EQ(seen[1].states[0], FieldState::NotNumber);
    EXPECT_EQ(seen[1].states[1], FieldState::Number);
    EXPECT_TRUE(std::isinf(seen[1].values[1]));
    EXPECT_EQ(seen[1].states[2], FieldState::Number);
    EXPECT_EQ(seen[1].states[3], FieldState::Missing);
    EXPECT_EQ(seen[1].time, "");

    for (int k : {2, 3, 4})
        EXPECT_EQ(seen[k].kind, LineKind::NoValues) << seen[k].text;
    EXPECT_EQ(seen[5].kind, LineKind::Dropped);
    EXPECT_EQ(seen[5].number, 6u);
    EXPECT_EQ(seen[6].number, 7u);
    EXPECT_EQ(seen[6].text, "t,1");
}

TEST(CaptureReader, CountsAndTheUnfinishedLine)
{
    Collector collector;
    CaptureReader reader(TimeSettings{}, collector);
    Feed(reader, "t,1\n\nx\n" + std::string(450, 'y') + "\nt,1,2\nhalf a li");
    const ReaderCounts& counts = reader.Counts();
    EXPECT_EQ(counts.lines, 5u);
    EXPECT_EQ(counts.valueLines, 2u);
    EXPECT_EQ(counts.noValueLines, 2u);
    EXPECT_EQ(counts.droppedLines, 1u);
    EXPECT_EQ(reader.Unfinished(), 9u);
    // The rest of the line arrives later, as from a capture still being written.
    Feed(reader, "ne,7\n");
    EXPECT_EQ(reader.Unfinished(), 0u);
    EXPECT_EQ(collector.lines.back().text, "half a line,7");
    EXPECT_EQ(counts.bytes, 4u + 1 + 2 + 451 + 6 + 9 + 5);
}

TEST(CaptureReader, TimesFromStartAndPeriodForEveryLine)
{
    TimeSettings time;
    time.start = ParseTimestamp("2024-05-01T08:00:00Z");
    time.period = 0.5;
    const std::vector<SeenLine> seen = Read("a,1\n\nb,2\n2024-05-01 09:00:00,3\n", time);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].time, "2024-05-01T08:00:00Z");
    EXPECT_EQ(seen[1].time, "2024-05-01T08:00:00.500Z");
    EXPECT_EQ(seen[2].time, "2024-05-01T08:00:01Z");
    EXPECT_EQ(seen[3].time, "2024-05-01T09:00:00");
}

} // namespace
