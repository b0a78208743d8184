#include "data/LineStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr int kLines = 5000;

// Line number s is fully determined by s: its number, a run of one letter whose length varies
// with s up to the longest line the store holds, the number again and the LF. A torn or mixed copy
// cannot match the line its own number names.
std::string MakeLine(int s)
{
    const std::string number = std::to_string(s);
    const std::size_t fixed = 2 * number.size() + 3;
    const std::size_t run = (static_cast<std::size_t>(s) * 7919) % (LineStore::kMaxLineLength - fixed + 1);
    return number + "," + std::string(run, char('a' + s % 26)) + "," + number + "\n";
}

void Send(LineStore& store, const std::string& bytes)
{
    for (char byte : bytes)
        store.AppendByte(static_cast<std::uint8_t>(byte));
}

TEST(LineStoreThreads, EverySnapshotIsOneWholeLine)
{
    LineStore store;
    std::atomic<bool> readerStarted{false};
    std::atomic<bool> writerDone{false};

    std::thread writer([&] {
        while (!readerStarted)
            std::this_thread::yield();
        for (int s = 0; s < kLines; ++s) {
            const std::string line = MakeLine(s);
            if (s % 13 == 0)
                Send(store, std::string(LineStore::kMaxLineLength + 30, 'Z') + "\n"); // dropped whole
            if (s % 17 == 0) {
                Send(store, line.substr(0, line.size() / 2)); // an acquisition that ends mid-line
                store.RestartAssembly();
            }
            Send(store, line);
        }
        writerDone = true;
    });

    int lastSeen = -1;
    std::set<int> seen;
    bool failed = false;
    while (!failed) {
        const bool finalRound = writerDone;
        const LineSnapshot snapshot = store.Snapshot();
        readerStarted = true;
        if (!snapshot.Empty()) {
            const std::string text(snapshot.Text(), snapshot.Length());
            const int s = std::atoi(text.c_str());
            if (text != MakeLine(s) || s < lastSeen) {
                ADD_FAILURE() << "snapshot after line " << lastSeen << ": " << text;
                failed = true;
            }
            lastSeen = s;
            seen.insert(s);
        }
        if (finalRound)
            break;
    }
    writer.join();

    EXPECT_EQ(lastSeen, kLines - 1);
    EXPECT_GT(seen.size(), 1u) << "the reader never saw the writer at work";
}

} // namespace
