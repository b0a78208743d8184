/*
 * Checks how raw capture bytes are cut into lines and how each line is classified, decoded and
 * timed. Text goes through Feed or Read into a CaptureReader, whose Collector copies each record
 * for the assertions. Rest fills a line up to the instrument's 24 value fields; a line with values
 * but another number of them gets no channels. One test runs random bytes through the reader and a
 * LineStore side by side, the others use lines written by hand.
 */
#include "analysis/CaptureReader.h"
#include "data/LineStore.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// An owned copy of one record, so that it can still be looked at when the reader is gone. An empty
// time means the record had none.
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
        // The values must stand in the order of SeenLine's members. A null text becomes an empty
        // string, which relies on its length being 0.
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

// All bytes go in with one Feed, so a last line without a line feed gives no entry. The collector
// is declared first because the reader refers to it until its own end.
std::vector<SeenLine> Read(const std::string& bytes, const TimeSettings& time = {})
{
    Collector collector;
    CaptureReader reader(time, collector);
    Feed(reader, bytes);
    return collector.lines;
}

// The value fields of a whole instrument line after the first `given` ones: 24 in all.
std::string Rest(int given)
{
    // Each field brings its comma in front: Rest(2) is ",3,4" and so on to ",24", and Rest(0) can
    // follow the leading field directly.
    std::string rest;
    for (int field = given + 1; field <= static_cast<int>(kInstrumentFields); ++field)
        rest += "," + std::to_string(field);
    return rest;
}

// The line as the store holds it, without its line end, as the reader hands it out.
std::string WithoutLineEnd(const LineSnapshot& snapshot)
{
    std::string text(snapshot.Text(), snapshot.Length());
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // One line feed goes, but any number of carriage returns: "ab\r\r\n" becomes "ab".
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
        // The s suffix keeps both bytes; as a plain C string this would end at its zero byte and
        // add nothing.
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
        // Lives across the chunks, since a chunk of a few bytes may finish no line and the store
        // then still shows the one before.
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
            // A dropped line leaves the store's latest line as it was, so it must not become the
            // expected one.
            for (const SeenLine& line : collector.lines)
                if (line.kind != LineKind::Dropped)
                    lastLine = line.text;
            collector.lines.clear();
            ASSERT_EQ(WithoutLineEnd(store->Snapshot()), lastLine) << "round " << round << " at byte " << consumed;
            // Every line feed ends a line that counts, empty and dropped ones included.
            ASSERT_EQ(reader.Counts().lines, lineFeeds);
        }
    }
}

TEST(CaptureReader, LineEndsAndBytesThatAreData)
{
    const std::string text = "t,1,2" + Rest(2);
    for (const char* end : {"\n", "\r\n", "\r\r\n"}) {
        const std::vector<SeenLine> seen = Read(text + end);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, text);
        EXPECT_EQ(seen[0].fieldCount, 24u);
        EXPECT_EQ(seen[0].values[1], 2.0f);
    }
    // 0x1A is no end of file; a zero byte ends what decoding sees, as in the monitor.
    const std::vector<SeenLine> seen = Read("a,1\x1A,2\n\x1A" "b,3\nc,4,\0,5\n"s);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "a,1\x1A,2");
    EXPECT_EQ(seen[0].fieldCount, 2u);
    EXPECT_EQ(seen[1].text, "\x1A" "b,3");
    EXPECT_EQ(seen[2].text, "c,4,\0,5"s);
    // Decoding sees only "c,4," before the zero byte, and nothing after the last comma is no
    // field, so 4 is the only one; the text above still has all its bytes.
    EXPECT_EQ(seen[2].fieldCount, 1u);
}

TEST(CaptureReader, FieldStatesAndKindsOfLines)
{
    const std::string full = "2024-01-01 00:00:00,1,2,3,4,5,6,7,99,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25\r\r\n";
    const std::vector<SeenLine> seen =
        Read(full + "t,abc,,1e39,5" + Rest(3) + " \r\n" + "no comma\n" + ",,,\n" + "t,\r\n" + std::string(500, 'x') +
             "\n" + "t,1\n" + "2024-01-01 00:00:01,1,2" + Rest(3) + "\r\r\n" + "unfinished,1");
    ASSERT_EQ(seen.size(), 8u);

    EXPECT_EQ(seen[0].kind, LineKind::Values);
    EXPECT_EQ(seen[0].time, "2024-01-01T00:00:00");
    EXPECT_EQ(seen[0].fieldCount, 24u);
    for (int channel = 0; channel < kChannelCount; ++channel)
        EXPECT_EQ(seen[0].states[channel], FieldState::Number);
    EXPECT_EQ(seen[0].values[6], 7.0f);
    EXPECT_EQ(seen[0].values[7], 10.0f) << "entry 7 belongs to no channel";
    // Of the 24 fields the eighth, 99, is left out, so the other 23 fill entries 0 to 22 and the
    // last number, 25, ends up here.
    EXPECT_EQ(seen[0].values[22], 25.0f);

    // A field without a number, one that overflows, and a trailing space before the line end.
    EXPECT_EQ(seen[1].fieldCount, 24u);
    // Commas next to each other separate only once: abc, 1e39 and 5 are three fields and Rest(3)
    // adds 21, which makes 24. So 1e39 is entry 1, not 2.
    EXPECT_EQ(seen[1].states[0], FieldState::NotNumber);
    EXPECT_EQ(seen[1].states[1], FieldState::Number);
    // 1e39 is beyond the largest float, about 3.4e38: it becomes infinity but still counts as a
    // number.
    EXPECT_TRUE(std::isinf(seen[1].values[1]));
    EXPECT_EQ(seen[1].states[2], FieldState::Number);
    EXPECT_EQ(seen[1].time, "");

    // No comma at all, nothing but commas, and a leading field with nothing after it.
    for (int k : {2, 3, 4})
        EXPECT_EQ(seen[k].kind, LineKind::NoValues) << seen[k].text;
    EXPECT_EQ(seen[5].kind, LineKind::Dropped);
    EXPECT_EQ(seen[5].number, 6u);
    // Fewer value fields than the instrument sends (23 when the leading field is missing): which
    // channel each belongs to is not known, so none is taken.
    for (int k : {6, 7}) {
        EXPECT_EQ(seen[k].kind, LineKind::OtherFieldCount) << seen[k].text;
        for (int channel = 0; channel < kChannelCount; ++channel)
            EXPECT_EQ(seen[k].states[channel], FieldState::Missing);
    }
    EXPECT_EQ(seen[6].number, 7u);
    EXPECT_EQ(seen[6].text, "t,1");
    EXPECT_EQ(seen[7].fieldCount, 23u);
}

TEST(CaptureReader, CountsAndTheUnfinishedLine)
{
    Collector collector;
    CaptureReader reader(TimeSettings{}, collector);
    const std::string whole = "t,1" + Rest(1) + "\n";
    Feed(reader, whole + "\nx\n" + std::string(450, 'y') + "\nt,1,2\n" + whole + "half a li");
    // A reference, not a copy: the check of the bytes at the end sees what the second Feed added.
    const ReaderCounts& counts = reader.Counts();
    EXPECT_EQ(counts.lines, 6u);
    EXPECT_EQ(counts.valueLines, 2u);
    EXPECT_EQ(counts.noValueLines, 2u);
    EXPECT_EQ(counts.droppedLines, 1u);
    EXPECT_EQ(counts.otherFieldCountLines, 1u);
    EXPECT_EQ(counts.firstOtherFieldCount.line, 5u);
    EXPECT_EQ(reader.Unfinished(), 9u);
    // The rest of the line arrives later, as from a capture still being written.
    Feed(reader, "ne" + Rest(0) + "\n");
    EXPECT_EQ(reader.Unfinished(), 0u);
    EXPECT_EQ(collector.lines.back().text, "half a line" + Rest(0));
    EXPECT_EQ(collector.lines.back().kind, LineKind::Values);
    EXPECT_EQ(counts.bytes, 2 * whole.size() + 1 + 2 + 451 + 6 + 9 + 2 + Rest(0).size() + 1);
}

TEST(CaptureReader, TimesFromStartAndPeriodForEveryLine)
{
    TimeSettings time;
    time.start = ParseTimestamp("2024-05-01T08:00:00Z");
    time.period = 0.5;
    const std::vector<SeenLine> seen =
        Read("a,1" + Rest(1) + "\n\nb,2" + Rest(1) + "\n2024-05-01 09:00:00,3" + Rest(1) + "\n", time);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].time, "2024-05-01T08:00:00Z");
    EXPECT_EQ(seen[1].time, "2024-05-01T08:00:00.500Z");
    EXPECT_EQ(seen[2].time, "2024-05-01T08:00:01Z");
    // A time in the line itself wins over the 08:00:01.500Z its number would give, and has no Z
    // because the text has none.
    EXPECT_EQ(seen[3].time, "2024-05-01T09:00:00");
}

} // namespace

// Leading fields in the instrument's fixed form one after another: each line has the time its own
// text gives, whatever the line before gave; a text that is no time gives none (no start is set).
TEST(CaptureReader, OwnTimesOfLinesOneAfterAnother)
{
    // The order matters: neighbours differ in a few characters, so a time wrongly carried over
    // from the line before would show. Among those that give none are second 60, a letter for a
    // digit, 29 February in a year without one, and two texts with a space that are 19 characters
    // long like a whole time. The last line goes back ten seconds and must still get its own time.
    const struct
    {
        const char* leading;
        const char* time;
    } cases[] = {
        {"2024-05-01 09:00:58", "2024-05-01T09:00:58"}, {"2024-05-01 09:00:59", "2024-05-01T09:00:59"},
        {"2024-05-01 09:00:60", ""},                    {"2024-05-01 09:01:00", "2024-05-01T09:01:00"},
        {"2024-05-01 09:01:0a", ""},                    {"2024-05-01T09:01:07", "2024-05-01T09:01:07"},
        {"2024-05-01 09:01:07", "2024-05-01T09:01:07"}, {"2024-05-01 09:01:5 ", ""},
        {" 2024-05-01 09:01:5", ""},                    {"2024-05-01 09:01:09", "2024-05-01T09:01:09"},
        {"2024-05-01 09:01:9", ""},                     {"2024-05-01 09:01:10Z", "2024-05-01T09:01:10Z"},
        {"2024-05-01 09:01:11", "2024-05-01T09:01:11"}, {"2025-02-29 09:01:11", ""},
        {"2025-02-28 09:01:12", "2025-02-28T09:01:12"}, {"2025-02-28 09:01:02", "2025-02-28T09:01:02"},
    };
    std::string capture;
    for (const auto& line : cases)
        capture += std::string(line.leading) + ",1" + Rest(1) + "\r\n";
    const std::vector<SeenLine> seen = Read(capture);
    // Must stop the test when it fails, as the loop uses the same index for both lists.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(cases[k].leading);
        EXPECT_EQ(seen[k].time, cases[k].time);
    }
}
