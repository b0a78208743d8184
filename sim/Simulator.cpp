/*
 * Runs the simulator, either writing records to a file in one go or serving a pseudo-terminal from
 * a poll loop. Records from the active feed pass through EmitRecord, which applies pending line
 * faults, queues the bytes in m_tx and fires the faults scheduled for that count; the loop flushes
 * the queue as the terminal accepts it. Far-end bytes, control lines and scheduled faults all
 * change the same stream state. A hang-up can replace m_terminal from deep inside these calls, or
 * leave none and set m_exit, so m_exit is tested before the terminal is used again.
 */
#include "sim/Simulator.h"

#include "sim/CaptureWriter.h"
#include "sim/Log.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// Beyond this much unsent output the far end is taken to be not reading (the terminal itself
// holds some 64 KiB before it pushes back).
constexpr std::size_t kStallBytes = 4096;
// A full-speed stream keeps this much queued, so each wake-up has a large write to make.
constexpr std::size_t kFullSpeedQueue = 256 * 1024;
// An echo nobody reads is dropped past this, like bytes into an unread loop-back plug.
constexpr std::size_t kEchoLimit = 1024 * 1024;
// Bytes of one read that are logged one by one; the rest of the read is logged as a count.
constexpr int kBytesLoggedPerRead = 16;

// Global because a signal handler receives nothing but the signal number; the loop polls the read
// end.
int g_signalPipe[2] = {-1, -1};

// Does no more than a write, which is allowed inside a signal handler. The pipe is non-blocking,
// so a full one loses the byte instead of hanging the handler, and the bytes already in it are
// enough to end the loop.
void OnSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

bool InstallSignals(std::string& error)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make the signal pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
    // Writes to a closed log pipe fail instead; a background process gets EIO from its
    // terminal instead of being stopped.
    for (int number : {SIGPIPE, SIGTTIN, SIGTTOU})
        std::signal(number, SIG_IGN);
    return true;
}

// A line of numbered value fields after a time stamp, cut to `length` bytes before its LF, the
// last of them CR: every field a number, so the far end may decode all that it keeps.
std::string OverlongLine(const std::string& stamp, std::size_t length)
{
    std::string line = stamp;
    // With an 8-byte stamp and a length of 29, fields 1 to 10 bring the line to 29 bytes; the cut
    // to 28 turns the 10 into 1, and the CR makes 29 before the LF. The length must be at least 1.
    for (int field = 1; line.size() + 1 < length; ++field)
        line += "," + std::to_string(field);
    line.resize(length - 1);
    return line + "\r\n";
}

}  // namespace

Simulator::Simulator(Options options)
    : m_options(std::move(options)), m_link(m_options.link), m_mode(m_options.mode)
{
}

int Simulator::Run()
{
    if (!m_options.writeFile.empty())
        return Write();
    if (!Setup())
        return 1;
    Loop();
    Log("exiting: sent %llu bytes (%llu records)", static_cast<unsigned long long>(m_tx.BytesSent()),
        static_cast<unsigned long long>(m_recordsSent));
    // The link goes before the terminal closes, so the path never leads to a terminal that is
    // already gone.
    m_link.Remove();
    m_terminal.reset();
    return m_status;
}

bool Simulator::SetupFeeds(std::string& error)
{
    std::random_device entropy;
    const std::uint64_t seed = m_options.seed.value_or((std::uint64_t{entropy()} << 32) | entropy());
    // Garbage bytes draw from their own generator, so a fault does not shift the random sequence
    // behind the records. Deriving its seed from the main one keeps the garbage repeatable under
    // the same seed.
    m_faultRandom.seed(seed ^ 0x9E3779B97F4A7C15ull);
    if (m_options.record) {
        m_instrumentFeed = RecordFeed::Fixed({*m_options.record});
    } else if (!m_options.recordsFile.empty()) {
        m_instrumentFeed = RecordFeed::FixedFromFile(m_options.recordsFile, error);
    } else {
        Log("generating records with seed %llu", static_cast<unsigned long long>(seed));
        GeneratorSettings settings = Settings(seed);
        // Copied before the settings are moved into the feed; ExecuteFault stamps overlong lines
        // with it.
        m_clock = settings.clock;
        m_instrumentFeed = RecordFeed::Generated(seed, std::move(settings));
    }
    // The instrument feed is built even in replay mode, so a later change of mode has its records
    // ready. Skipping the replay after a failure keeps the first reason in `error`.
    if (m_instrumentFeed && m_mode == Mode::Replay)
        m_replayFeed = RecordFeed::Replay(m_options.replayFile, error);
    m_faultDone.assign(m_options.faults.size(), false);
    return m_instrumentFeed && (m_mode != Mode::Replay || m_replayFeed);
}

GeneratorSettings Simulator::Settings(std::uint64_t seed) const
{
    GeneratorSettings settings;
    settings.separator = m_options.separator;
    settings.rhythm = m_options.rhythm;
    settings.stress = m_options.stress;
    const std::chrono::milliseconds step = m_options.Step();
    if (m_options.SimulatedTime()) {
        const CalendarSeconds start = m_options.start.value_or(LocalNow());
        settings.clock = StampClock::Simulated(start, step);
        Log("records stamped from %s on, %lld ms apart", FormatDateTime(start).c_str(),
            static_cast<long long>(step.count()));
    }
    // Comes after the clock is chosen, because the plans are worked out against that same clock.
    settings.plans = PlanClams(m_options.schedule, step, seed, settings.clock);
    return settings;
}

bool Simulator::Setup()
{
    std::string error;
    if (!SetupFeeds(error) || (!m_options.txLog.empty() && !m_tx.OpenLog(m_options.txLog, error)) ||
        !InstallSignals(error)) {
        Log("%s", error.c_str());
        return false;
    }
    m_controls.push_back(ControlChannel::StandardInput());
    if (!m_options.control.empty()) {
        std::optional<ControlChannel> fifo = ControlChannel::Fifo(m_options.control, error);
        if (!fifo) {
            Log("%s", error.c_str());
            return false;
        }
        m_controls.push_back(std::move(*fifo));
    }
    if (!OpenTerminal())
        return false;
    Log("%s mode, period %lld ms; waiting for 'A'", ModeName(m_mode),
        static_cast<long long>(m_options.period.count()));
    // Must follow OpenTerminal, since a hang-up scheduled at 0 needs a terminal to close. If it
    // ends the run, Setup still returns true and Loop leaves at its first test of m_exit.
    RunScheduledFaults();
    return true;
}

// Uses m_tx purely as a buffer, emptied into the file after each EmitRecord. No signal handlers
// are installed here, so an interrupt ends the process in the usual way.
int Simulator::Write()
{
    std::string error;
    std::optional<CaptureWriter> out;
    if (!SetupFeeds(error) || !(out = CaptureWriter::Open(m_options.writeFile, m_options.writeForm, error))) {
        Log("%s", error.c_str());
        return 1;
    }
    // A reader that goes away shows as a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    const Clock::time_point start = Clock::now();
    // What these faults queue stays in m_tx and reaches the file together with the first record.
    RunScheduledFaults();
    while (m_recordsSent < m_options.count && !out->Failed()) {
        EmitRecord();
        out->Write(m_tx.Pending());
        m_tx.Clear();
    }
    if (!out->Finish(error)) {
        Log("%s", error.c_str());
        return 1;
    }
    Log("wrote %llu records (%llu bytes) to %s in %.3f s", static_cast<unsigned long long>(m_recordsSent),
        static_cast<unsigned long long>(out->BytesWritten()), m_options.writeFile.c_str(),
        std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}

bool Simulator::OpenTerminal()
{
    std::string error;
    // Held locally until the link is in place, so m_terminal is only ever set to a terminal the
    // far end can find; on failure the new pair closes on return.
    std::unique_ptr<PseudoTerminal> terminal = PseudoTerminal::Open(error);
    if (!terminal || !m_link.PointAt(terminal->SlavePath(), error)) {
        Log("%s", error.c_str());
        return false;
    }
    m_terminal = std::move(terminal);
    Log("linked %s at %s", m_terminal->SlavePath().c_str(), m_link.Path().c_str());
    return true;
}

void Simulator::Loop()
{
    while (!m_exit) {
        // Filled before the poll set is built, so that the queued bytes make it ask for POLLOUT.
        if (FullSpeed())
            TopUp();
        CheckFlood(Clock::now());
        // Topping up can fire a scheduled hang-up that leaves no terminal, and the poll set below
        // needs its descriptor.
        if (m_exit)
            break;

        std::vector<pollfd> fds;
        fds.push_back({g_signalPipe[0], POLLIN, 0});
        // POLLOUT is asked for only with bytes waiting; an idle terminal is nearly always writable
        // and would make poll return at once, over and over.
        fds.push_back({m_terminal->Master(), static_cast<short>(POLLIN | (m_tx.Queued() ? POLLOUT : 0)), 0});
        for (const ControlChannel& control : m_controls)
            fds.push_back({control.Fd(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), PollTimeout(Clock::now())) < 0) {
            if (errno == EINTR)
                continue;
            Log("poll failed: %s", std::strerror(errno));
            m_status = 1;
            return;
        }
        // Signals come first, so a request to end is not held up by a busy terminal or control
        // channel.
        if (fds[0].revents) {
            unsigned char number = 0;
            const ssize_t ignored = ::read(g_signalPipe[0], &number, 1);
            (void)ignored;
            Log("%s: ending", strsignal(number));
            return;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            Receive();
        if (!m_exit && (fds[1].revents & POLLOUT) && !m_tx.Flush(m_terminal->Master())) {
            Log("cannot write to the terminal: %s", std::strerror(errno));
            Hangup();
        }
        for (std::size_t i = 0; i < m_controls.size() && !m_exit; ++i) {
            // Entries 0 and 1 are the signal pipe and the terminal; controls follow in the order
            // of m_controls, which does not change after Setup.
            if (!fds[2 + i].revents)
                continue;
            for (const std::string& line : m_controls[i].ReadLines()) {
                std::string error;
                if (const std::optional<ControlCommand> command = ParseControlCommand(line, ' ', error))
                    Execute(*command, m_controls[i].Name());
                else
                    Log("%s: %s: %s", m_controls[i].Name().c_str(), line.c_str(), error.c_str());
                if (m_exit)
                    break;
            }
        }
        // Takes the time afresh, so a stream started in this same pass sends its first record now
        // and not after another poll.
        if (!m_exit)
            EmitDue(Clock::now());
    }
}

void Simulator::Receive()
{
    unsigned char bytes[4096];
    const ssize_t count = ::read(m_terminal->Master(), bytes, sizeof bytes);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (count <= 0) {
        // The slave end is held open, so this is no far end closing: the terminal itself broke.
        Log("cannot read the terminal: %s", count == 0 ? "end of file" : std::strerror(errno));
        Hangup();
        return;
    }
    const char* other = m_mode == Mode::Loopback ? "echoed" : m_mode == Mode::Silence ? "silent" : "ignored";
    int logged = 0;
    std::size_t unlogged = 0;
    for (ssize_t i = 0; i < count; ++i) {
        const unsigned char byte = bytes[i];
        const bool command = byte == 'A' || byte == 'Q';
        // Ordinary bytes alone use up the log allowance. A read of 20 x and one A gives 17 single
        // entries and a count of 4, so a command is never hidden in the count.
        if (command && ActsOnCommands())
            Log("received %s: %s", DescribeByte(byte).c_str(), (byte == 'A' ? StartStream() : StopStream()).c_str());
        else if (command || logged++ < kBytesLoggedPerRead)
            Log("received %s: %s", DescribeByte(byte).c_str(), other);
        else
            ++unlogged;
    }
    if (unlogged)
        Log("received %zu more bytes: %s", unlogged, other);
    if (m_mode != Mode::Loopback)
        return;
    // A read is echoed whole or not at all. With 1,048,000 bytes queued, 500 more fit under the
    // limit of 1,048,576, while 1,000 more are all dropped.
    if (m_tx.Queued() + static_cast<std::size_t>(count) > kEchoLimit)
        Log("far end not reading its echo: %zd bytes dropped", count);
    else
        m_tx.Queue(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)));
}

std::string Simulator::StartStream()
{
    // Returning here keeps a repeated start from rewinding a replay or extending a running flood.
    if (m_streaming)
        return "already streaming";
    m_streaming = true;
    m_stalled = false;
    // Due at once, so the first record does not wait a full period.
    m_nextRecord = Clock::now();
    if (m_mode == Mode::Replay)
        m_replayFeed->Rewind();
    if (!m_options.flood)
        return "streaming started";
    m_flood.running = true;
    m_flood.start = Clock::now();
    m_flood.deadline = m_flood.start + *m_options.flood;
    // The counters run for the whole life of the process; the flood report subtracts these
    // starting values.
    m_flood.startBytes = m_tx.BytesSent();
    m_flood.startRecords = m_recordsSent;
    return "streaming started, flooding for " + std::to_string(m_options.flood->count()) + " ms";
}

std::string Simulator::StopStream()
{
    if (!m_streaming)
        return "not streaming";
    EndStream();
    m_tx.FinishLine();
    return "streaming stopped";
}

// Common to every way a stream ends. It leaves queued bytes alone, and a running flood only
// becomes due for its report, which CheckFlood gives once the queue is empty.
void Simulator::EndStream()
{
    m_streaming = false;
    if (m_flood.running) {
        m_flood.running = false;
        m_flood.reportDue = true;
    }
}

void Simulator::Execute(const ControlCommand& command, const std::string& source)
{
    const char* text = command.text.c_str();
    // Scheduled faults come through here too, so the refusal applies to them as it does to typed
    // ones.
    if (IsFault(command) && !ActsOnCommands()) {
        Log("%s: %s: refused in %s mode", source.c_str(), text, ModeName(m_mode));
        return;
    }
    switch (command.kind) {
    case ControlCommand::Kind::Start:
    case ControlCommand::Kind::Stop:
        if (!ActsOnCommands())
            Log("%s: %s: ignored in %s mode", source.c_str(), text, ModeName(m_mode));
        else
            Log("%s: %s: %s", source.c_str(), text,
                (command.kind == ControlCommand::Kind::Start ? StartStream() : StopStream()).c_str());
        return;
    case ControlCommand::Kind::Mode:
        Log("%s: %s: %s", source.c_str(), text, SetMode(command.mode, command.file).c_str());
        return;
    case ControlCommand::Kind::Hangup:
        Log("%s: %s: closing the terminal", source.c_str(), text);
        Hangup();
        return;
    default:
        Log("%s: %s: %s", source.c_str(), text, ExecuteFault(command).c_str());
        return;
    }
}

std::string Simulator::ExecuteFault(const ControlCommand& command)
{
    switch (command.kind) {
    case ControlCommand::Kind::Garbage: {
        // Draws 255 values and steps over LF: 0 to 9 stay, 10 becomes 11 and 254 becomes 255. Each
        // byte but LF is equally likely, and the garbage cannot end a line by itself.
        std::uniform_int_distribution<int> anyButLf(0, 254);
        std::string garbage(command.count, '\0');
        for (char& byte : garbage) {
            const int value = anyButLf(m_faultRandom);
            byte = static_cast<char>(value >= '\n' ? value + 1 : value);
        }
        m_tx.Queue(garbage);
        return "queued " + std::to_string(command.count) + " random bytes";
    }
    case ControlCommand::Kind::Zeros:
        // Requests add up until a record goes out: 3 zeros and then 5 put 8 into the same record.
        m_pendingZeros += command.count;
        return "the next record carries " + std::to_string(m_pendingZeros) + " zero bytes";
    case ControlCommand::Kind::Overlong:
        m_tx.Queue(OverlongLine(m_clock.Stamp(m_recordsSent), command.count));
        return "queued a line of " + std::to_string(command.count) + " bytes before its LF";
    case ControlCommand::Kind::NoLf:
        m_pendingNoLf = true;
        return "the next record goes without its LF";
    default: {
        std::size_t queued = 0;
        // Works whether or not a stream is running. EmitRecord may fire scheduled faults that end
        // the program, and a replay may run out, so fewer records than asked for can be queued.
        while (queued < command.count && !m_exit && EmitRecord())
            ++queued;
        return "queued " + std::to_string(queued) + " records";
    }
    }
}

std::string Simulator::SetMode(Mode mode, const std::string& file)
{
    if (mode == Mode::Replay) {
        std::string error;
        // Loaded before anything is changed: a file that cannot be read leaves the present mode,
        // stream and replay untouched.
        std::optional<RecordFeed> feed = RecordFeed::Replay(file, error);
        if (!feed)
            return "refused: " + error;
        m_replayFeed = std::move(feed);
    }
    EndStream();
    m_tx.FinishLine();
    // Line faults still waiting belong to the old mode and must not hit the first record of the
    // new one. The stream has ended as well, so records need a new start.
    m_pendingZeros = 0;
    m_pendingNoLf = false;
    m_mode = mode;
    if (mode == Mode::Replay)
        return "now in replay mode, " + std::to_string(m_replayFeed->LineCount()) + " lines of " + file;
    return std::string("now in ") + ModeName(mode) + " mode";
}

void Simulator::Hangup()
{
    EndStream();
    // What the terminal takes now reaches a far end that is reading; the rest is lost.
    m_tx.Flush(m_terminal->Master());
    // Without this, bytes meant for the old terminal would come out on the new one.
    m_tx.Clear();
    // Blocks the whole loop for up to a second.
    m_terminal->WaitUntilRead(std::chrono::seconds(1));
    m_pendingZeros = 0;
    m_pendingNoLf = false;
    // A copy, because the terminal that owns the path is gone by the time it is logged.
    const std::string oldPath = m_terminal->SlavePath();
    if (m_options.afterHangup == AfterHangup::Exit) {
        m_link.Remove();
        m_terminal.reset();
        Log("hung up %s: ending", oldPath.c_str());
        m_exit = true;
        return;
    }
    // The new terminal is linked before the old one closes: whoever reopens the port after the
    // hang-up finds the new one.
    std::unique_ptr<PseudoTerminal> old = std::move(m_terminal);
    // On failure m_terminal stays empty and the old terminal closes on return, so m_exit has to
    // stop the loop before it polls again.
    if (!OpenTerminal()) {
        m_status = 1;
        m_exit = true;
        return;
    }
    old.reset();
    Log("hung up %s; reopened as %s", oldPath.c_str(), m_terminal->SlavePath().c_str());
}

// A flood ignores the period, so it runs at full speed even with a period of 1000 ms.
bool Simulator::FullSpeed() const
{
    return m_streaming && (m_options.period.count() == 0 || m_flood.running);
}

void Simulator::TopUp()
{
    // Everything is tested again for each record, because a scheduled fault inside EmitRecord can
    // stop the stream or hang up. The limit is checked before adding, so the queue may end a
    // little above it.
    while (FullSpeed() && !m_exit && m_tx.Queued() < kFullSpeedQueue && EmitRecord()) {
    }
}

void Simulator::EmitDue(Clock::time_point now)
{
    if (!m_streaming || FullSpeed() || now < m_nextRecord)
        return;
    // Counts from the due time, not from now, so small delays do not add up: with a period of 1000
    // ms, a record due at 5000 and sent at 5003 is followed at 6000. Woken only at 7200, the next
    // is due at 8200 and the missed ones are not made up.
    m_nextRecord += m_options.period;
    if (m_nextRecord <= now)
        m_nextRecord = now + m_options.period;
    // The due time has already moved on, so a stalled far end is looked at once a period instead
    // of keeping the loop spinning.
    if (m_tx.Queued() > kStallBytes) {
        if (!m_stalled)
            Log("far end not reading: records paused");
        m_stalled = true;
        ++m_stalledPeriods;
        return;
    }
    if (m_stalled) {
        Log("far end reading again: records resume after %llu periods",
            static_cast<unsigned long long>(m_stalledPeriods));
        m_stalled = false;
        m_stalledPeriods = 0;
    }
    EmitRecord();
}

bool Simulator::EmitRecord()
{
    std::optional<std::string> line = (m_mode == Mode::Replay ? *m_replayFeed : *m_instrumentFeed).Next();
    if (!line) {
        // Only a replay gets here; the instrument feed does not run out.
        EndStream();
        Log("replay finished: streaming stopped");
        return false;
    }
    ApplyLineFaults(*line);
    m_tx.Queue(*line);
    // Counts records queued, not yet written. It must rise before the scheduled faults run, as
    // they are matched against it.
    ++m_recordsSent;
    RunScheduledFaults();
    return true;
}

void Simulator::ApplyLineFaults(std::string& line)
{
    if (m_pendingZeros) {
        // At a field boundary near the middle, so the far end sees part of a record.
        std::size_t at = line.find(',', line.size() / 2);
        // In 12,345,678 plus CR LF, 12 bytes, the search starts at 6 and finds the second comma,
        // so the zeros go in front of 678. Without a comma they go in at the middle byte.
        at = at == std::string::npos ? line.size() / 2 : at + 1;
        line.insert(at, m_pendingZeros, '\0');
        m_pendingZeros = 0;
    }
    // A line that has no LF, such as the last of a replay, leaves the request waiting for the next
    // one.
    if (m_pendingNoLf && !line.empty() && line.back() == '\n') {
        line.pop_back();
        m_pendingNoLf = false;
    }
}

void Simulator::RunScheduledFaults()
{
    for (std::size_t i = 0; i < m_options.faults.size() && !m_exit; ++i) {
        if (m_faultDone[i] || m_options.faults[i].afterRecord != m_recordsSent)
            continue;
        // Marked before it runs, because a fault that emits records comes back into this method
        // through EmitRecord.
        m_faultDone[i] = true;
        Execute(m_options.faults[i].command, "after record " + std::to_string(m_recordsSent));
    }
}

void Simulator::CheckFlood(Clock::time_point now)
{
    if (m_flood.running && now >= m_flood.deadline) {
        EndStream();
        Log("flood time over: streaming stopped");
    }
    // Waits for the queue to drain, so the time includes the sending of what was still queued at
    // the deadline. A 500 ms flood of 80,000 bytes that drains after 0.8 s is reported as 100,000
    // bytes/s.
    if (!m_flood.reportDue || m_tx.Queued() > 0)
        return;
    m_flood.reportDue = false;
    const double seconds = std::chrono::duration<double>(now - m_flood.start).count();
    const std::uint64_t bytes = m_tx.BytesSent() - m_flood.startBytes;
    Log("flood ended: sent %llu bytes (%llu records) in %.3f s, %.0f bytes/s",
        static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(m_recordsSent - m_flood.startRecords),
        seconds, seconds > 0 ? bytes / seconds : 0.0);
}

int Simulator::PollTimeout(Clock::time_point now) const
{
    std::optional<Clock::time_point> wake;
    // Record times play no part in a flood; its deadline alone has to wake the loop.
    if (m_flood.running)
        wake = m_flood.deadline;
    else if (m_streaming && !FullSpeed())
        wake = m_nextRecord;
    // Nothing is timed, so poll waits for a descriptor. A full-speed stream without a flood also
    // ends up here and is woken by POLLOUT.
    if (!wake)
        return -1;
    if (*wake <= now)
        return 0;
    // Rounded up, so a wake-up never comes a little early and spins.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count());
}
