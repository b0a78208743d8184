// The acquisition's rules between "Test", "Quit", the end of the program and the readers, against a
// port whose every read waits until the test answers it: the test decides when each read returns,
// so each interleaving below happens exactly as written.
#include "link/AcquisitionControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Notice = AcquisitionHost::Notice;
using namespace std::chrono_literals;

// How long a wait for something that is bound to happen may take before the test gives up.
constexpr auto kPatience = 10s;

// Polls a condition that another thread makes true.
template <class Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A serial port whose ReadByte blocks until the test answers it. It records what the
// acquisition did to it, and every write or close issued while a read is in progress: on a
// synchronous handle those would wait for the read (Windows) or pull the handle from under it (Wine).
class LatchPort final : public SerialLink
{
public:
    enum class Refusal { None, Open, GetState, GetTimeouts, SetTimeouts };
    Refusal refusal = Refusal::None;

    int Open(const char* name) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_openedAs = name;
        if (refusal == Refusal::Open || m_open)
            return 0;
        m_open = true;
        return 1;
    }
    int Configure(std::uint32_t baud, std::uint8_t byteSize, int parityCheck, std::uint8_t parity,
                  std::uint8_t stopBits) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_line = {baud, byteSize, static_cast<std::uint32_t>(parityCheck), parity, stopBits};
        if (refusal != Refusal::GetState)
            return 1;
        CloseLocked();
        return 0;
    }
    int SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier, std::uint32_t readTotalConstant,
                    std::uint32_t writeTotalMultiplier, std::uint32_t writeTotalConstant) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (refusal == Refusal::GetTimeouts)
            return 0;   // the port stays open
        m_timeouts = {readInterval, readTotalMultiplier, readTotalConstant, writeTotalMultiplier, writeTotalConstant};
        if (refusal != Refusal::SetTimeouts)
            return 1;
        CloseLocked();
        return 0;
    }
    int WriteByte(std::uint8_t value) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_reading)
            m_faults.push_back(std::string("wrote '") + static_cast<char>(value) + "' during a read");
        if (!m_open)
            m_faults.push_back("wrote to a closed port");
        m_written.push_back(static_cast<char>(value));
        return 1;
    }
    int ReadByte(std::uint8_t& value) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        value = 0;
        if (!m_open)
            m_faults.push_back("read from a closed port");
        ++m_reads;
        m_reading = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_answer.has_value() || m_failAll; });
        m_reading = false;
        const std::optional<int> answer = m_failAll ? std::optional<int>() : m_answer;
        m_answer.reset();
        m_changed.notify_all();
        if (!answer || *answer < 0)
            return 0;
        value = static_cast<std::uint8_t>(*answer);
        return 1;
    }
    int Close() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_reading)
            m_faults.push_back("closed during a read");
        return CloseLocked();
    }
    bool IsOpen() const override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_open;
    }

    // The test's side. A read must be in progress (WaitForRead) before it is answered.
    bool WaitForRead()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kPatience, [this] { return m_reading && !m_answer; });
    }
    bool Answer(std::uint8_t byte) { return AnswerWith(byte); }
    // The read fails, as on a silent line after its time-out.
    bool AnswerTimeout() { return AnswerWith(-1); }
    // Each byte answers one read; returns once the reader has taken the last and reads again.
    bool Feed(const std::string& bytes)
    {
        for (char c : bytes)
            if (!Answer(static_cast<std::uint8_t>(c)))
                return false;
        return WaitForRead();
    }
    // From now on every read fails at once, pending ones included.
    void FailAll()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_failAll = true;
        m_changed.notify_all();
    }

    bool Reading() const { return Get(m_reading); }
    int Reads() const { return Get(m_reads); }
    int Closes() const { return Get(m_closes); }
    std::string Written() const { return Get(m_written); }
    std::string OpenedAs() const { return Get(m_openedAs); }
    std::vector<std::uint32_t> Line() const { return Get(m_line); }
    std::vector<std::uint32_t> Timeouts() const { return Get(m_timeouts); }
    std::vector<std::string> Faults() const { return Get(m_faults); }

private:
    bool AnswerWith(int answer)
    {
        if (!WaitForRead())
            return false;
        std::lock_guard<std::mutex> lock(m_lock);
        m_answer = answer;
        m_changed.notify_all();
        return true;
    }
    int CloseLocked()
    {
        if (!m_open)
            return 0;
        m_open = false;
        ++m_closes;
        return 1;
    }
    template <class T>
    T Get(const T& field) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return field;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_reading = false;
    bool m_failAll = false;
    std::optional<int> m_answer;   // a byte, or -1 for a failed read
    int m_reads = 0;
    int m_closes = 0;
    std::string m_written;
    std::string m_openedAs;
    std::vector<std::uint32_t> m_line;
    std::vector<std::uint32_t> m_timeouts;
    std::vector<std::string> m_faults;
};

// A call made on a thread of its own, such as a "Quit" that waits for a read. Should the test stop
// early, every read is failed so that the call can return.
class Background
{
public:
    Background(LatchPort& port, std::function<void()> call)
        : m_port(port), m_done(std::async(std::launch::async, std::move(call)))
    {
    }
    ~Background()
    {
        if (!Done())
            m_port.FailAll();
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool Done() const { return m_done.wait_for(0s) == std::future_status::ready; }
    bool Finish() const { return m_done.wait_for(kPatience) == std::future_status::ready; }

private:
    LatchPort& m_port;
    std::future<void> m_done;
};

// The capture file as the system holds it: bytes put go into the stream's buffer and reach the
// file when the stream is flushed or closed. Opening empties the file.
class Disk
{
public:
    bool refuse = false;

    std::unique_ptr<CaptureSink> Open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (refuse)
            return nullptr;
        m_file.clear();
        ++m_opens;
        return std::make_unique<Stream>(*this);
    }
    std::string File() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_file;
    }
    // Every byte put into any stream, written out or not.
    std::string Put() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_put;
    }
    int Opens() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_opens;
    }

private:
    class Stream final : public CaptureSink
    {
    public:
        explicit Stream(Disk& disk) : m_disk(disk) {}
        ~Stream() override
        {
            std::lock_guard<std::mutex> lock(m_disk.m_lock);
            m_disk.m_file += m_buffer;
        }
        void Put(std::uint8_t byte) override
        {
            std::lock_guard<std::mutex> lock(m_disk.m_lock);
            m_buffer.push_back(static_cast<char>(byte));
            m_disk.m_put.push_back(static_cast<char>(byte));
        }
        void Flush() override
        {
            std::lock_guard<std::mutex> lock(m_disk.m_lock);
            m_disk.m_file += m_buffer;
            m_buffer.clear();
        }

    private:
        Disk& m_disk;
        std::string m_buffer;
    };

    mutable std::mutex m_lock;
    std::string m_file;
    std::string m_put;
    int m_opens = 0;
};

// A reader thread as the program runs one; its warning stays open until the test dismisses it.
class Reader
{
public:
    explicit Reader(AcquisitionControl& control) : m_control(control) {}
    ~Reader()
    {
        Dismiss();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Begin()
    {
        m_thread = std::thread([this] {
            m_control.RunReader([this] {
                std::unique_lock<std::mutex> lock(m_lock);
                m_warned = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_dismissed; });
            });
            std::lock_guard<std::mutex> lock(m_lock);
            m_ended = true;
            m_changed.notify_all();
        });
    }
    bool WaitForWarning() { return WaitFor(m_warned); }
    void Dismiss()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_dismissed = true;
        m_changed.notify_all();
    }
    bool WaitForEnd() { return WaitFor(m_ended); }
    bool Warned()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_warned;
    }

private:
    bool WaitFor(const bool& flag)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kPatience, [&] { return flag; });
    }

    AcquisitionControl& m_control;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_warned = false;
    bool m_dismissed = false;
    bool m_ended = false;
    std::thread m_thread;
};

// The program around the acquisition: the boxes "Test" shows, the capture file, the reader threads.
class Host final : public AcquisitionHost
{
public:
    Host(AcquisitionControl& control, Disk& disk) : m_control(control), m_disk(disk) {}

    bool refuseThread = false;
    bool deferReaders = false;   // readers begin when the test says so

    void Tell(Notice notice) override { told.push_back(notice); }
    std::unique_ptr<CaptureSink> OpenCapture() override { return m_disk.Open(); }
    bool StartReader() override
    {
        if (refuseThread)
            return false;
        readers.emplace_back(m_control);
        if (!deferReaders)
            readers.back().Begin();
        return true;
    }

    // What "Test" has told since the last call.
    std::vector<Notice> Told()
    {
        std::vector<Notice> fresh;
        fresh.swap(told);
        return fresh;
    }

    std::vector<Notice> told;
    std::list<Reader> readers;

private:
    AcquisitionControl& m_control;
    Disk& m_disk;
};

struct AcquisitionControlTest : ::testing::Test
{
    void TearDown() override
    {
        port.FailAll();
        for (Reader& reader : host.readers)
            reader.Dismiss();
        host.readers.clear();
        EXPECT_EQ(port.Faults(), std::vector<std::string>{});
    }

    // "Test" that gets as far as a reader waiting for its first byte.
    Reader& Start()
    {
        control.Test(port, "COM1", host);
        EXPECT_EQ(host.Told(), std::vector<Notice>{Notice::PortOpened});
        EXPECT_TRUE(port.WaitForRead()) << "the reader reads";
        return host.readers.back();
    }

    // "Quit" while a read is in progress: it begins, stops the reader and waits for the read,
    // which the test then answers (a byte, or nothing on a silent line). Quit has written and
    // closed nothing until then.
    void QuitDuringRead(std::optional<std::uint8_t> lastByte)
    {
        ASSERT_TRUE(port.WaitForRead());
        const int reads = port.Reads();
        const int closes = port.Closes();
        const std::string written = port.Written();
        const Background quit(port, [this] { control.Quit(); });
        ASSERT_TRUE(Eventually([&] { return control.Look().stopping || quit.Done(); }));
        EXPECT_FALSE(quit.Done()) << "Quit waits for the read in progress";
        EXPECT_EQ(port.Written(), written) << "nothing is sent while the read is in progress";
        EXPECT_EQ(port.Closes(), closes);
        ASSERT_TRUE(lastByte ? port.Answer(*lastByte) : port.AnswerTimeout());
        ASSERT_TRUE(quit.Finish());
        EXPECT_EQ(port.Written(), written + "Q");
        EXPECT_EQ(port.Reads(), reads) << "no read after the one in progress";
        EXPECT_EQ(port.Closes(), closes + 1);
    }

    std::string LastLine() const
    {
        const LineSnapshot snapshot = lines.Snapshot();
        return std::string(snapshot.Text(), snapshot.Length());
    }

    LineStore lines;
    AcquisitionControl control{lines};
    LatchPort port;
    Disk disk;
    Host host{control, disk};
};

TEST_F(AcquisitionControlTest, ReadsEveryByteIntoTheCaptureAndTheLineStoreUntilQuit)
{
    Reader& reader = Start();
    EXPECT_EQ(port.OpenedAs(), "COM1");
    EXPECT_EQ(port.Line(), (std::vector<std::uint32_t>{19200, 8, 0, 0, 0}));
    EXPECT_EQ(port.Timeouts(), (std::vector<std::uint32_t>{0, 5000, 0, 0, 0}));
    EXPECT_EQ(port.Written(), "A");
    EXPECT_EQ(disk.Opens(), 1);
    EXPECT_EQ(disk.File(), "");

    std::string stream = "1,2\r\n";
    for (int value = 0; value < 256; ++value)
        stream.push_back(static_cast<char>(value));
    stream += "3,4\n";
    ASSERT_TRUE(port.Feed(stream));
    EXPECT_EQ(LastLine(), stream.substr(stream.find('\n', 5) + 1)) << "from the LF among the values on";
    EXPECT_EQ(disk.Put(), stream);

    QuitDuringRead('z');
    EXPECT_EQ(disk.File(), stream + "z") << "the capture is closed, the last byte of the read in it";
    EXPECT_FALSE(control.Look().capturing);
    ASSERT_TRUE(reader.WaitForWarning());
    reader.Dismiss();
    ASSERT_TRUE(reader.WaitForEnd());
    EXPECT_EQ(port.Closes(), 1) << "closed by Quit only";
    EXPECT_EQ(port.Written(), "AQ");
}

// Once the read in progress ends, the reader and Quit both want the lock; which of them gets it
// first is the scheduler's choice. Each round gives the reader another chance to begin a read,
// which Quit would then wait for with the line still flowing.
TEST_F(AcquisitionControlTest, QuitWhileBytesFlowLetsTheReaderBeginNoFurtherRead)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Reader& reader = Start();
        ASSERT_TRUE(port.Feed("1,2\n"));
        QuitDuringRead('x');
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(reader.WaitForWarning());
        reader.Dismiss();
        ASSERT_TRUE(reader.WaitForEnd());
    }
}

TEST_F(AcquisitionControlTest, QuitOnASilentLineReturnsOnlyWhenTheReadTimesOut)
{
    Reader& reader = Start();
    ASSERT_TRUE(port.Feed("7\n"));
    QuitDuringRead(std::nullopt);
    EXPECT_EQ(disk.File(), "7\n");
    EXPECT_EQ(LastLine(), "7\n");
    ASSERT_TRUE(reader.WaitForWarning());
    reader.Dismiss();
    ASSERT_TRUE(reader.WaitForEnd());
    EXPECT_EQ(port.Closes(), 1);

    // A second "Quit" sends and closes nothing.
    control.Quit();
    EXPECT_EQ(port.Written(), "AQ");
    EXPECT_EQ(port.Closes(), 1);
}

// Each line reaches the file as soon as its line feed is in the capture, its bytes unchanged; a
// carriage return ends no line.
TEST_F(AcquisitionControlTest, EachLineReachesTheFileAtItsLineFeed)
{
    Start();
    ASSERT_TRUE(port.Feed("1,2\r"));
    EXPECT_EQ(disk.File(), "");
    ASSERT_TRUE(port.Feed("\n3"));
    EXPECT_EQ(disk.File(), "1,2\r\n");
    ASSERT_TRUE(port.Feed(std::string(",4\0\n\n", 5)));
    EXPECT_EQ(disk.File(), std::string("1,2\r\n3,4\0\n\n", 11));
    ASSERT_TRUE(port.Feed("5"));
    EXPECT_EQ(disk.File(), std::string("1,2\r\n3,4\0\n\n", 11));
    QuitDuringRead(std::nullopt);
    EXPECT_EQ(disk.File(), std::string("1,2\r\n3,4\0\n\n5", 12));
}

TEST_F(AcquisitionControlTest, QuitWithNothingOpenSendsAndClosesNothing)
{
    control.Quit();
    EXPECT_EQ(port.Written(), "");
    EXPECT_EQ(port.Closes(), 0);
    EXPECT_EQ(disk.Opens(), 0);
}

// The stream ends by itself: the reader warns while the port is still held, so "Test" cannot open
// it; once the warning is dismissed the reader closes the port, and "Quit" has only the capture left.
TEST_F(AcquisitionControlTest, StreamEndedByItselfHoldsThePortUntilItsWarningIsDismissed)
{
    Reader& reader = Start();
    ASSERT_TRUE(port.Feed("1,2\r\n3"));
    ASSERT_TRUE(port.AnswerTimeout());
    ASSERT_TRUE(reader.WaitForWarning());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Reads(), 7);

    control.Test(port, "COM1", host);
    EXPECT_EQ(host.Told(), std::vector<Notice>{Notice::OpenFailed});
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(host.readers.size(), 1u);

    reader.Dismiss();
    ASSERT_TRUE(reader.WaitForEnd());
    EXPECT_EQ(port.Closes(), 1);
    EXPECT_EQ(disk.File(), "1,2\r\n") << "the capture stays open, the unfinished line still buffered";
    control.Quit();
    EXPECT_EQ(port.Written(), "A");
    EXPECT_EQ(disk.File(), "1,2\r\n3");
    EXPECT_EQ(port.Closes(), 1);
}

// "Quit" while the warning of a stream that ended by itself is open: 'Q' goes out and Quit closes
// the port, so the reader, once dismissed, closes nothing.
TEST_F(AcquisitionControlTest, QuitWhileTheWarningIsOpenClosesThePortInsteadOfTheReader)
{
    Reader& reader = Start();
    ASSERT_TRUE(port.AnswerTimeout());
    ASSERT_TRUE(reader.WaitForWarning());
    control.Quit();
    EXPECT_EQ(port.Written(), "AQ");
    EXPECT_EQ(port.Closes(), 1);
    reader.Dismiss();
    ASSERT_TRUE(reader.WaitForEnd());
    EXPECT_EQ(port.Closes(), 1);
}

// The earlier capture, still open with buffered bytes, is closed before the new one empties the
// file: none of its bytes lands in the new capture.
TEST_F(AcquisitionControlTest, TestAfterTheStreamEndedClosesTheEarlierCaptureFirst)
{
    Reader& first = Start();
    ASSERT_TRUE(port.Feed("old,1\nold"));
    ASSERT_TRUE(port.AnswerTimeout());
    ASSERT_TRUE(first.WaitForWarning());
    first.Dismiss();
    ASSERT_TRUE(first.WaitForEnd());

    Start();
    EXPECT_EQ(disk.Opens(), 2);
    EXPECT_EQ(disk.File(), "") << "the new capture starts empty";
    ASSERT_TRUE(port.Feed("new,2\n"));
    EXPECT_EQ(LastLine(), "new,2\n");
    QuitDuringRead(std::nullopt);
    EXPECT_EQ(disk.File(), "new,2\n");
}

// A new acquisition assembles its first line from the store's first position: the unfinished
// line of the earlier one is dropped, its last complete line kept until a new one completes.
TEST_F(AcquisitionControlTest, ANewAcquisitionStartsItsFirstLineAfresh)
{
    Reader& first = Start();
    ASSERT_TRUE(port.Feed("9\n12"));
    ASSERT_TRUE(port.AnswerTimeout());
    ASSERT_TRUE(first.WaitForWarning());
    first.Dismiss();
    ASSERT_TRUE(first.WaitForEnd());

    Start();
    EXPECT_EQ(LastLine(), "9\n");
    ASSERT_TRUE(port.Feed("3\n"));
    EXPECT_EQ(LastLine(), "3\n");
    QuitDuringRead(std::nullopt);
}

TEST_F(AcquisitionControlTest, TestDuringAnAcquisitionFailsToOpenAndLeavesItRunning)
{
    Start();
    control.Test(port, "COM1", host);
    EXPECT_EQ(host.Told(), std::vector<Notice>{Notice::OpenFailed});
    EXPECT_EQ(port.Written(), "A") << "no second start command";
    EXPECT_EQ(disk.Opens(), 1);
    ASSERT_TRUE(port.Feed("5,6\n"));
    EXPECT_EQ(LastLine(), "5,6\n");
    QuitDuringRead(std::nullopt);
    EXPECT_EQ(disk.File(), "5,6\n");
    EXPECT_EQ(port.Closes(), 1);
}

// Each failing step of "Test": its notices, the port closed once where it had been opened,
// nothing sent, no capture and no reader.
TEST_F(AcquisitionControlTest, FailedStepsOfTestCloseThePortOnceAndStartNothing)
{
    using R = LatchPort::Refusal;
    const struct
    {
        const char* name;
        R refusal;
        bool refuseCapture;
        std::vector<Notice> told;
        int closes;
    } cases[] = {
        {"open", R::Open, false, {Notice::OpenFailed}, 0},
        {"line settings", R::GetState, false, {Notice::PortOpened, Notice::LineRefused}, 1},
        {"read of the time-outs", R::GetTimeouts, false, {Notice::PortOpened, Notice::TimeoutsRefused}, 1},
        {"write of the time-outs", R::SetTimeouts, false, {Notice::PortOpened, Notice::TimeoutsRefused}, 1},
        {"capture", R::None, true, {Notice::PortOpened, Notice::CaptureRefused}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LatchPort failing;
        failing.refusal = c.refusal;
        disk.refuse = c.refuseCapture;
        control.Test(failing, "COM1", host);
        EXPECT_EQ(host.Told(), c.told);
        EXPECT_FALSE(failing.IsOpen());
        EXPECT_EQ(failing.Closes(), c.closes);
        EXPECT_EQ(failing.Written(), "");
        EXPECT_FALSE(control.Look().capturing);
        EXPECT_TRUE(host.readers.empty());
        control.Quit();
        EXPECT_EQ(failing.Written(), "");
        EXPECT_EQ(failing.Closes(), c.closes);
    }
}

// A reader that cannot be started: the port and the capture stay open until "Quit".
TEST_F(AcquisitionControlTest, AFailedReaderStartLeavesPortAndCaptureToQuit)
{
    host.refuseThread = true;
    control.Test(port, "COM1", host);
    EXPECT_EQ(host.Told(), std::vector<Notice>{Notice::PortOpened});
    EXPECT_EQ(port.Written(), "A");
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(control.Look().capturing);
    EXPECT_EQ(control.Look().readersNotBegun, 0u);
    control.Quit();
    EXPECT_EQ(port.Written(), "AQ");
    EXPECT_EQ(port.Closes(), 1);
    EXPECT_FALSE(control.Look().capturing);
}

// A reader whose thread begins only after its acquisition was quit and a new one started takes
// its own, ended acquisition: it reads nothing and leaves the new one's port alone, and the new
// acquisition's own reader reads.
TEST_F(AcquisitionControlTest, EachReaderTakesItsOwnAcquisition)
{
    host.deferReaders = true;
    control.Test(port, "COM1", host);
    control.Quit();
    EXPECT_EQ(port.Closes(), 1);
    control.Test(port, "COM1", host);
    EXPECT_EQ(host.Told(), (std::vector<Notice>{Notice::PortOpened, Notice::PortOpened}));
    ASSERT_EQ(host.readers.size(), 2u);
    EXPECT_EQ(control.Look().readersNotBegun, 2u);

    Reader& late = host.readers.front();
    late.Begin();
    ASSERT_TRUE(Eventually([&] { return late.Warned() || port.Reading(); }));
    EXPECT_TRUE(late.Warned()) << "the late reader's acquisition has ended";
    EXPECT_EQ(port.Reads(), 0);
    late.Dismiss();
    ASSERT_TRUE(late.WaitForEnd());
    EXPECT_TRUE(port.IsOpen()) << "the new acquisition's port stays open";

    host.readers.back().Begin();
    ASSERT_TRUE(port.Feed("8\n"));
    EXPECT_EQ(LastLine(), "8\n");
    QuitDuringRead(std::nullopt);
    EXPECT_EQ(disk.File(), "8\n");
    EXPECT_EQ(port.Closes(), 2);
}

// The end of the program while a read is in progress: Abandon keeps the port object until the
// read has returned, and nothing is sent or closed.
TEST_F(AcquisitionControlTest, AbandonWaitsForTheReadInProgress)
{
    Reader& reader = Start();
    const Background abandon(port, [this] { control.Abandon(); });
    ASSERT_TRUE(Eventually([&] { return control.Look().current == 0; }));
    EXPECT_EQ(control.Look().port, &port) << "the port object is still in use";
    EXPECT_FALSE(abandon.Done());

    ASSERT_TRUE(port.Answer('x'));
    ASSERT_TRUE(abandon.Finish());
    EXPECT_EQ(control.Look().port, nullptr);
    EXPECT_FALSE(port.Reading());
    ASSERT_TRUE(reader.WaitForWarning());
    reader.Dismiss();
    ASSERT_TRUE(reader.WaitForEnd());
    EXPECT_EQ(port.Written(), "A");
    EXPECT_EQ(port.Closes(), 0);
    EXPECT_EQ(port.Reads(), 1);
}

// The byte of a read that returns after its acquisition has ended goes neither into the capture
// nor into the line store.
TEST_F(AcquisitionControlTest, AStaleReadersByteIsDropped)
{
    Reader& reader = Start();
    ASSERT_TRUE(port.Feed("4,4\n5"));
    const Background abandon(port, [this] { control.Abandon(); });
    ASSERT_TRUE(Eventually([&] { return control.Look().current == 0; }));
    ASSERT_TRUE(port.Answer('\n'));
    ASSERT_TRUE(abandon.Finish());
    ASSERT_TRUE(reader.WaitForWarning());
    EXPECT_EQ(disk.Put(), "4,4\n5");
    EXPECT_EQ(LastLine(), "4,4\n");
    EXPECT_TRUE(control.Look().capturing) << "left open for the end of the process";
}

}  // namespace
