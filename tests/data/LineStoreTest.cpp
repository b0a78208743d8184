/*
 * Feeds bytes one at a time into a LineStore and checks which line a snapshot then shows. A line
 * becomes visible when its line feed arrives and stays so until a later line completes; unfinished
 * and overlong lines leave it alone. Table rows replay steps on a fresh store and look at the
 * result once, after the last step.
 */
#include "data/LineStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// One step of the reader: bytes to append, or a restart of the assembly.
struct Step
{
    std::string bytes;
    bool restart = false;
};

const Step kRestart{"", true};

// Building the string from the length keeps zero bytes inside a line, which reading up to the
// terminator would cut off. The terminator is checked separately, just past the counted bytes.
std::string Snapshot(const LineStore& store)
{
    const LineSnapshot snapshot = store.Snapshot();
    EXPECT_EQ(snapshot.Text()[snapshot.Length()], '\0');
    return std::string(snapshot.Text(), snapshot.Length());
}

struct StoreCase
{
    const char* name;
    std::vector<Step> steps;
    std::string expected;
};

const std::string kPrevious = "p,1\n";

// The limit is 399 bytes with the line feed: 398 and a line feed are kept, 399 without one are
// dropped. In the row ending in "yyy", dropping must last until the line feed, or "yyy" would
// replace the previous line.
const StoreCase kCases[] = {
    {"nothing completed yet", {{"a,1,2"}}, ""},
    {"bytes stored as received", {{"a,\r\x80\xff\0,1\r\n"s}}, "a,\r\x80\xff\0,1\r\n"s},
    {"line under assembly unseen", {{"a,1\nb,2"}}, "a,1\n"},
    {"latest complete line wins", {{"a,1\nb,2\n"}}, "b,2\n"},
    {"398 bytes and LF fill the store", {{std::string(398, 'x') + "\n"}}, std::string(398, 'x') + "\n"},
    {"399 bytes without LF dropped up to its LF",
     {{kPrevious + std::string(399, 'x') + "yyy\n"}},
     kPrevious},
    {"LF right after 399 bytes still ends the dropped line",
     {{kPrevious + std::string(399, 'x') + "\n"}},
     kPrevious},
    {"line after a dropped one assembles from the start",
     {{kPrevious + std::string(5000, 'x') + "\nn,2\n"}},
     "n,2\n"},
    {"restart drops the unfinished line", {{"a,1\nb,2"}, kRestart, {"c,3\n"}}, "c,3\n"},
    {"restart keeps the last complete line", {{kPrevious + "b,2"}, kRestart}, kPrevious},
    {"restart ends dropping an overlong line",
     {{kPrevious + std::string(450, 'x')}, kRestart, {"c,3\n"}},
     "c,3\n"},
};

TEST(LineStore, AssemblyTable)
{
    for (const StoreCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // On the heap, so that a write past the store's end is caught by the address sanitizer.
        auto store = std::make_unique<LineStore>();
        for (const Step& step : c.steps) {
            // Within a step the restart comes before the bytes.
            if (step.restart)
                store->RestartAssembly();
            for (char byte : step.bytes)
                store->AppendByte(static_cast<std::uint8_t>(byte));
        }
        EXPECT_EQ(Snapshot(*store), c.expected);
    }
}

TEST(LineStore, SnapshotIsAPrivateCopy)
{
    LineStore store;
    // The s suffix matters: looping over a plain literal would also append its terminating zero.
    for (char byte : "a,1\n"s)
        store.AppendByte(static_cast<std::uint8_t>(byte));
    const LineSnapshot snapshot = store.Snapshot();
    for (char byte : "b,22\n"s)
        store.AppendByte(static_cast<std::uint8_t>(byte));
    // The second line is longer and differs from the first byte on, so a snapshot sharing the
    // store's memory would show it here.
    EXPECT_EQ(std::string(snapshot.Text()), "a,1\n");
    EXPECT_EQ(Snapshot(store), "b,22\n");
}

} // namespace
