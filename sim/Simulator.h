// Simulator: the instrument's behaviour on its terminal: commands in, records out, faults on demand.
#pragma once

#include "sim/ControlChannel.h"
#include "sim/Options.h"
#include "sim/PortLink.h"
#include "sim/PseudoTerminal.h"
#include "sim/RecordFeed.h"
#include "sim/Transmitter.h"

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

class Simulator {
public:
    explicit Simulator(Options options);

    // Sets up the terminal, its link and the inputs, then runs until a signal ends it (or a
    // hang-up, with --after-hangup exit); with --write, writes the records instead. Returns the
    // exit status.
    int Run();

private:
    using Clock = std::chrono::steady_clock;

    struct Flood {
        bool running = false;
        bool reportDue = false;
        Clock::time_point start;
        Clock::time_point deadline;
        std::uint64_t startBytes = 0;
        std::uint64_t startRecords = 0;
    };

    bool SetupFeeds(std::string& error);
    GeneratorSettings Settings(std::uint64_t seed) const;
    bool Setup();
    int Write();
    bool OpenTerminal();
    void Loop();
    void Receive();
    std::string StartStream();
    std::string StopStream();
    void EndStream();
    void Execute(const ControlCommand& command, const std::string& source);
    std::string ExecuteFault(const ControlCommand& command);
    std::string SetMode(Mode mode, const std::string& file);
    void Hangup();
    bool FullSpeed() const;
    void TopUp();
    void EmitDue(Clock::time_point now);
    bool EmitRecord();
    void ApplyLineFaults(std::string& line);
    void RunScheduledFaults();
    void CheckFlood(Clock::time_point now);
    int PollTimeout(Clock::time_point now) const;
    // Instrument and replay act on 'A', 'Q' and faults; loopback and silence do not.
    bool ActsOnCommands() const { return m_mode == Mode::Instrument || m_mode == Mode::Replay; }

    Options m_options;
    std::unique_ptr<PseudoTerminal> m_terminal;
    PortLink m_link;
    Transmitter m_tx;
    std::optional<RecordFeed> m_instrumentFeed;
    std::optional<RecordFeed> m_replayFeed;
    std::mt19937_64 m_faultRandom;
    StampClock m_clock = StampClock::Wall();  // stamps the lines that faults make
    std::vector<ControlChannel> m_controls;
    std::vector<bool> m_faultDone;

    Mode m_mode;
    bool m_streaming = false;
    Clock::time_point m_nextRecord;
    std::uint64_t m_recordsSent = 0;
    std::size_t m_pendingZeros = 0;
    bool m_pendingNoLf = false;
    bool m_stalled = false;
    std::uint64_t m_stalledPeriods = 0;
    Flood m_flood;
    bool m_exit = false;
    int m_status = 0;
};
