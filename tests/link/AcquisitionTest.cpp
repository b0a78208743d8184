// The acquisition end to end: "Test" and "Quit" against a pseudo-terminal COM1, with the real
// message boxes answered from another thread and the capture file in a fresh working folder.
#include "link/Acquisition.h"

#include "data/ProcessData.h"

#include "FileContent.h"
#include "HeldFile.h"
#include "MessageBoxAnswerer.h"
#include "NullModem.h"
#include "TemporaryFolder.h"
#include "TestWindows.h"
#include "TextMode.h"

#include "PlatformOverride.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kTimeoutText[] =
    "Timeout on getting Response.Please ensure that\nyou have connected the loop back plug to com1.";
const char kOpenFailedText[] = "Cannot open Communication Port.Please\nquit the application & re-start your PC.";
const DWORD kBoxWaitMs = 5000;
// The reader's read time-out and then some.
const DWORD kStreamEndWaitMs = 8000;
// The read time-out where a test only needs a stream to end (ShortReadTimeout).
const DWORD kShortReadTimeoutMs = 400;

std::string ApplicationName()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string name = path;
    name = name.substr(name.find_last_of("\\/") + 1);
    return name.substr(0, name.rfind('.'));
}


// "test-YYYYMMDD-HHMMSS.txt", perhaps with a copy number before the extension.
bool IsKeptCaptureName(const std::string& name)
{
    return std::regex_match(name, std::regex(R"(test-\d{8}-\d{6}(-\d+)?\.txt)"));
}

std::string LastLine()
{
    const LineSnapshot snapshot = TheLineStore().Snapshot();
    return std::string(snapshot.Text(), snapshot.Length());
}

// A fresh temporary folder as the current directory, where "test.txt" goes.
class WorkingFolder
{
public:
    WorkingFolder()
    {
        char previous[MAX_PATH] = {};
        ::GetCurrentDirectoryA(sizeof previous, previous);
        m_previous = previous;
        ::SetCurrentDirectoryA(m_folder.Path().c_str());
    }
    // Leaves it before it goes.
    ~WorkingFolder() { ::SetCurrentDirectoryA(m_previous.c_str()); }

    // The names in the folder, the capture and the kept ones.
    std::set<std::string> Names() const { return m_folder.Names(); }
    // The one capture kept beside "test.txt", empty when there is not exactly one.
    std::string KeptCapture() const
    {
        std::set<std::string> kept = Names();
        kept.erase("test.txt");
        return kept.size() == 1 ? *kept.begin() : "";
    }

    static bool Exists(const char* name) { return ::GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }
    // "test.txt" with every stream of the runtime written out first: bytes of a capture that was
    // left open are judged too.
    static std::string Capture()
    {
        _flushall();
        return ReadWholeFile("test.txt");
    }
    // "test.txt" as it stands on disk, whatever the runtime still holds in its buffers.
    static std::string CaptureOnDisk() { return ReadWholeFile("test.txt"); }

private:
    std::string m_previous;
    TemporaryFolder m_folder{"linktest"};
};

// Sends bytes from its own thread until it is stopped, as an instrument that keeps streaming.
class Streamer
{
public:
    Streamer(NullModem& farEnd, std::string pattern) : m_pattern(std::move(pattern))
    {
        m_thread = std::thread([this, &farEnd] {
            while (!m_stop) {
                farEnd.Send(m_pattern);
                m_sent += m_pattern;
                ::Sleep(2);
            }
        });
    }
    ~Streamer() { Stop(); }
    // Everything sent.
    const std::string& Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_sent;
    }

private:
    std::string m_pattern;
    std::string m_sent;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct AcquisitionTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(farEnd->Ready()) << farEnd->Error();
        ASSERT_NE(window.hwnd(), nullptr);
        ASSERT_TRUE(mainDialog.Attach(window.hwnd()));
    }

    void TearDown() override
    {
        Acquisition::Quit();
        mainDialog.Detach();
    }

    // The boxes that have appeared since the last call, waiting for count of them.
    std::vector<MessageBoxInfo> NewBoxes(std::size_t count, DWORD timeoutMs = kBoxWaitMs)
    {
        std::vector<MessageBoxInfo> all = boxes.WaitFor(m_boxesTaken + count, timeoutMs);
        std::vector<MessageBoxInfo> fresh(all.begin() + m_boxesTaken, all.end());
        m_boxesTaken = all.size();
        return fresh;
    }

    // Called once every thread that could show a box has returned or ended, so it waits for none.
    void ExpectNoFurtherBox() { EXPECT_EQ(boxes.Seen().size(), m_boxesTaken); }

    // The threads of this process. A reader that began after a look at them is among them at the
    // next look, or has ended, and it ends only once its warning, seen by then, is answered.
    static std::set<DWORD> Threads()
    {
        std::set<DWORD> threads;
        const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return threads;
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
            if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
                threads.insert(entry.th32ThreadID);
        ::CloseHandle(snapshot);
        return threads;
    }

    // No reader was started since the threads were looked at, nor is a box of any thread left.
    void ExpectNoReaderSince(const std::set<DWORD>& threads)
    {
        EXPECT_EQ(Threads(), threads) << "a reader";
        ExpectNoFurtherBox();
    }

    void ExpectOwnedBox(const MessageBoxInfo& box, const std::string& text, const std::string& caption,
                        MessageBoxIcon icon)
    {
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.icon, icon);
        EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
        EXPECT_EQ(box.owner, window.hwnd());
        EXPECT_FALSE(box.wouldBeOwnerEnabled) << "modal to the main window";
        EXPECT_EQ(box.threadId, ::GetCurrentThreadId());
    }

    // Shown by the port itself or by the reader: no owner, the main window stays usable.
    void ExpectUnownedBox(const MessageBoxInfo& box, const std::string& text, const std::string& caption,
                          MessageBoxIcon icon)
    {
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.icon, icon);
        EXPECT_EQ(box.buttonIds, std::vector<int>{IDOK});
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_TRUE(box.wouldBeOwnerEnabled);
    }

    // The reader's warning; the id of the reader's thread, 0 when no warning came.
    DWORD ExpectTimeoutWarning(DWORD timeoutMs = kBoxWaitMs)
    {
        const std::vector<MessageBoxInfo> shown = NewBoxes(1, timeoutMs);
        EXPECT_EQ(shown.size(), 1u) << "the reader's warning";
        if (shown.empty())
            return 0;
        ExpectUnownedBox(shown[0], kTimeoutText, "Timeout", MessageBoxIcon::Warning);
        EXPECT_NE(shown[0].threadId, ::GetCurrentThreadId()) << "shown by the reader thread";
        return shown[0].threadId;
    }

    // Answers the warning held open (boxes.Hold("Timeout")) by the reader on thread readerId and
    // waits for that reader to end: it then reads, writes, closes and shows nothing any more, so
    // what it has not done by then it never does.
    bool ReaderEndsOnceAnswered(DWORD readerId)
    {
        const std::unique_ptr<void, decltype(&::CloseHandle)> reader(::OpenThread(SYNCHRONIZE, FALSE, readerId),
                                                                      &::CloseHandle);
        boxes.Release();
        return reader && ::WaitForSingleObject(reader.get(), kStreamEndWaitMs) == WAIT_OBJECT_0;
    }

    // "Test" that gets as far as the reader: "opened port", then 'A' at the far end.
    HANDLE Start()
    {
        Acquisition::Test(mainDialog, port, "COM1");
        const std::vector<MessageBoxInfo> shown = NewBoxes(1);
        EXPECT_EQ(shown.size(), 1u);
        if (!shown.empty())
            ExpectOwnedBox(shown[0], "opened port", ApplicationName(), MessageBoxIcon::None);
        EXPECT_TRUE(WorkingFolder::Exists("test.txt"));
        EXPECT_EQ(WorkingFolder::Capture(), "");
        EXPECT_EQ(farEnd->Receive(1, 2000), "A");
        return port.m_hComm;
    }

    // "Quit" while the instrument streams: the pending read ends with the next byte, so Quit does
    // not wait for a read time-out. Returns what was streamed meanwhile.
    std::string QuitWhileStreaming(const std::string& pattern = "z")
    {
        Streamer streamer(*farEnd, pattern);
        ::Sleep(20);
        Acquisition::Quit();
        return streamer.Stop();
    }

    static bool WaitForLine(const std::string& line, DWORD timeoutMs = 3000)
    {
        return WaitUntil([&] { return LastLine() == line; }, timeoutMs);
    }

    static bool WaitForCloses(HANDLE handle, int count, DWORD timeoutMs = 3000)
    {
        return WaitUntil([&] { return PlatformOverride::ClosesOf(handle) >= count; }, timeoutMs);
    }

    WorkingFolder folder;
    std::unique_ptr<NullModem> farEnd = std::make_unique<NullModem>();
    TestParentWindow window;
    CWnd mainDialog;
    PlatformOverride platform;
    MessageBoxAnswerer boxes{window.hwnd()};
    CCommPort port;
    std::size_t m_boxesTaken = 0;
};

// The capture holds the text-mode image of expected, then only bytes of the stream that ran
// while "Quit" was on its way.
void ExpectCapture(const std::string& expected, char streamedByte)
{
    const std::string captured = WorkingFolder::Capture();
    const std::string image = AsTextMode(expected);
    ASSERT_GE(captured.size(), image.size());
    EXPECT_EQ(captured.substr(0, image.size()), image);
    EXPECT_EQ(captured.find_first_not_of(streamedByte, image.size()), std::string::npos);
}

TEST_F(AcquisitionTest, NormalStartCapturesEveryByteAndQuitStopsEverything)
{
    const HANDLE handle = Start();
    ASSERT_TRUE(farEnd->Send("1,2\r\n3"));
    EXPECT_TRUE(WaitForLine("1,2\r\n")) << LastLine();
    // The line reached the file at its line feed, before the line store had it; the line under
    // way is still in the runtime's buffer.
    EXPECT_EQ(WorkingFolder::CaptureOnDisk(), "1,2\r\r\n");

    boxes.Hold("Timeout");
    QuitWhileStreaming();
    const DWORD reader = ExpectTimeoutWarning();
    ExpectCapture("1,2\r\n3", 'z');
    EXPECT_EQ(PlatformOverride::ClosesOf(handle), 1);

    // Nothing reaches the capture or the line store after "Quit", and nothing more is sent or
    // closed, up to the end of the reader.
    const std::string captured = WorkingFolder::Capture();
    ASSERT_TRUE(farEnd->Send("3,4\n"));
    ASSERT_TRUE(ReaderEndsOnceAnswered(reader));
    EXPECT_EQ(farEnd->SentUntilNow(), "Q") << "the stop command, once";
    EXPECT_EQ(WorkingFolder::Capture(), captured);
    EXPECT_EQ(LastLine(), "1,2\r\n");
    EXPECT_EQ(PlatformOverride::ClosesOf(handle), 1);
    ExpectNoFurtherBox();
}

TEST_F(AcquisitionTest, LoopBackPlugCapturesTheStartCommandAndTimesOutAfterFiveSeconds)
{
    farEnd.reset();
    farEnd = std::make_unique<NullModem>(NullModem::Kind::LoopBack);
    ASSERT_TRUE(farEnd->Ready()) << farEnd->Error();
    const std::string lineBefore = LastLine();

    Acquisition::Test(mainDialog, port, "COM1");
    const DWORD started = ::GetTickCount();
    const HANDLE handle = port.m_hComm;
    ASSERT_EQ(NewBoxes(1).size(), 1u);
    ExpectTimeoutWarning(kStreamEndWaitMs);
    const DWORD waited = ::GetTickCount() - started;
    EXPECT_GE(waited, 4500u);
    EXPECT_LT(waited, 7500u);
    EXPECT_EQ(LastLine(), lineBefore) << "no line completes";

    EXPECT_TRUE(WaitForCloses(handle, 1)) << "the reader closes the port after the warning";
    EXPECT_EQ(WorkingFolder::CaptureOnDisk(), "") << "the capture stays open, its byte still buffered";
    EXPECT_EQ(WorkingFolder::Capture(), "A");
    Acquisition::Quit();
    EXPECT_EQ(WorkingFolder::CaptureOnDisk(), "A");
    EXPECT_EQ(PlatformOverride::ClosesOf(handle), 1);
}

// Boxes of two threads are open at once here. Under Wine 8 that needs the program started inside
// its virtual desktop (run-in-desktop.sh says why): joined to it otherwise, the error box closing
// on this thread deadlocks from time to time with the reader's warning painting on its own.
TEST_F(AcquisitionTest, StreamEndedByItselfHoldsThePortUntilItsWarningIsAnswered)
{
    const ShortReadTimeout shortReads(kShortReadTimeoutMs);
    const HANDLE handle = Start();
    boxes.Hold("Timeout");
    ASSERT_TRUE(farEnd->Send("1,2\r\n"));
    const DWORD reader = ExpectTimeoutWarning();
    EXPECT_EQ(LastLine(), "1,2\r\n");

    // While the warning is open the port is still held: "Test" cannot open it, the stream's
    // port is left alone.
    Acquisition::Test(mainDialog, port, "COM1");
    std::vector<MessageBoxInfo> shown = NewBoxes(1);
    ASSERT_EQ(shown.size(), 1u);
    ExpectOwnedBox(shown[0], kOpenFailedText, "Error", MessageBoxIcon::Error);
    EXPECT_EQ(port.m_hComm, handle);
    EXPECT_EQ(PlatformOverride::ClosesOf(handle), 0);

    ASSERT_TRUE(ReaderEndsOnceAnswered(reader));
    EXPECT_EQ(PlatformOverride::ClosesOf(handle), 1) << "the reader closed the port";
    // After the warning only the capture is left to close: nothing is sent.
    Acquisition::Quit();
    EXPECT_EQ(farEnd->SentUntilNow(), "");
    EXPECT_EQ(WorkingFolder::Capture(), "1,2\r\r\n");
    EXPECT_EQ(PlatformOverride::ClosesOf(handle), 1);
    ExpectNoFurtherBox();
}

TEST_F(AcquisitionTest, TestAfterTheStreamEndedStartsAFreshCapture)
{
    HANDLE first = nullptr;
    {
        const ShortReadTimeout shortReads(kShortReadTimeoutMs);
        first = Start();
        ASSERT_TRUE(farEnd->Send("old,1\nold,2"));
        ExpectTimeoutWarning();
        ASSERT_TRUE(WaitForCloses(first, 1));
    }

    // The earlier capture is still open; "Test" closes it before keeping and emptying the file, so
    // the kept capture is whole and none of its buffered bytes can land in the new capture.
    const HANDLE second = Start();
    const std::string kept = folder.KeptCapture();
    EXPECT_TRUE(IsKeptCaptureName(kept)) << "\"" << kept << "\"";
    EXPECT_EQ(ReadWholeFile(kept), "old,1\r\nold,2");
    ASSERT_TRUE(farEnd->Send("new,2\n"));
    EXPECT_TRUE(WaitForLine("new,2\n"));
    QuitWhileStreaming();
    EXPECT_EQ(farEnd->SentUntilNow(), "Q");
    ExpectTimeoutWarning();
    ExpectCapture("new,2\n", 'z');
    EXPECT_TRUE(WaitForCloses(second, second == first ? 2 : 1));
}

// "Quit" on a silent line waits for the reader's pending read, as the platform's synchronous
// handle would; only then does 'Q' go out and the port close. A "Test" right after it gets the
// port afresh, perhaps under the same handle value, and the earlier reader, still showing its
// warning, never touches it.
TEST_F(AcquisitionTest, QuitWhileTheReaderWaitsThenTestWhileItsWarningIsOpen)
{
    HANDLE first = nullptr;
    {
        const ShortReadTimeout shortReads(kShortReadTimeoutMs);
        first = Start();
        ASSERT_TRUE(farEnd->Send("7\n"));
        ASSERT_TRUE(WaitForLine("7\n"));
        boxes.Hold("Timeout");

        const DWORD quitStart = ::GetTickCount();
        Acquisition::Quit();
        EXPECT_LT(::GetTickCount() - quitStart, kShortReadTimeoutMs + 1000) << "at most one read time-out";
    }
    EXPECT_EQ(farEnd->SentUntilNow(), "Q");
    EXPECT_EQ(WorkingFolder::Capture(), "7\r\n");
    EXPECT_EQ(PlatformOverride::ClosesOf(first), 1);
    const DWORD earlierReader = ExpectTimeoutWarning();

    const HANDLE second = Start();
    RecordProperty("handle_value_reused", second == first ? "yes" : "no");
    ASSERT_TRUE(farEnd->Send("8\n"));
    EXPECT_TRUE(WaitForLine("8\n"));

    ASSERT_TRUE(ReaderEndsOnceAnswered(earlierReader));
    EXPECT_EQ(PlatformOverride::ClosesOf(second), second == first ? 1 : 0) << "the new port stays open";
    ASSERT_TRUE(farEnd->Send("9\n"));
    EXPECT_TRUE(WaitForLine("9\n")) << "the new reader goes on";

    boxes.Hold("Timeout");
    QuitWhileStreaming();
    EXPECT_EQ(farEnd->SentUntilNow(), "Q");
    const DWORD reader = ExpectTimeoutWarning();
    ExpectCapture("8\n9\n", 'z');
    ASSERT_TRUE(ReaderEndsOnceAnswered(reader));
    ASSERT_EQ(PlatformOverride::ClosesOf(second), second == first ? 2 : 1);

    // A second "Quit" sends and closes nothing.
    const std::string captured = WorkingFolder::Capture();
    Acquisition::Quit();
    EXPECT_EQ(farEnd->SentUntilNow(), "");
    EXPECT_EQ(PlatformOverride::ClosesOf(second), second == first ? 2 : 1);
    EXPECT_EQ(WorkingFolder::Capture(), captured);
    ExpectNoFurtherBox();
}

TEST_F(AcquisitionTest, QuitWithNothingOpenSendsAndClosesNothing)
{
    Acquisition::Quit();
    EXPECT_EQ(farEnd->SentUntilNow(), "");
    EXPECT_FALSE(WorkingFolder::Exists("test.txt"));
    ExpectNoFurtherBox();
}

TEST_F(AcquisitionTest, TestDuringAnAcquisitionFailsToOpenAndLeavesItRunning)
{
    const HANDLE handle = Start();
    Acquisition::Test(mainDialog, port, "COM1");
    const std::vector<MessageBoxInfo> shown = NewBoxes(1);
    ASSERT_EQ(shown.size(), 1u);
    ExpectOwnedBox(shown[0], kOpenFailedText, "Error", MessageBoxIcon::Error);
    EXPECT_EQ(port.m_hComm, handle);
    EXPECT_EQ(farEnd->SentUntilNow(), "") << "no second start command";

    ASSERT_TRUE(farEnd->Send("5,6\n"));
    EXPECT_TRUE(WaitForLine("5,6\n"));
    QuitWhileStreaming();
    EXPECT_EQ(farEnd->SentUntilNow(), "Q");
    ExpectTimeoutWarning();
    ExpectCapture("5,6\n", 'z');
    EXPECT_TRUE(WaitForCloses(handle, 1));
}

TEST_F(AcquisitionTest, AbsentPortShowsTheOpenErrorOnly)
{
    farEnd.reset();
    AbsentPorts absent;
    ASSERT_TRUE(absent.Ready()) << absent.Error();

    const std::set<DWORD> threads = Threads();
    Acquisition::Test(mainDialog, port, "COM1");
    const std::vector<MessageBoxInfo> shown = NewBoxes(1);
    ASSERT_EQ(shown.size(), 1u);
    ExpectOwnedBox(shown[0], kOpenFailedText, "Error", MessageBoxIcon::Error);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(WorkingFolder::Exists("test.txt"));
    ExpectNoReaderSince(threads);
    Acquisition::Quit();
    EXPECT_FALSE(WorkingFolder::Exists("test.txt"));
}

// A reader of the earlier capture that does not share delete access: the capture cannot be kept,
// so it is not emptied either, and "Test" ends as when the file cannot be opened.
TEST_F(AcquisitionTest, EarlierCaptureThatCannotBeKeptStaysWholeAndClosesThePort)
{
    const std::string earlier = "old,1\r\r\nold,2";
    std::FILE* file = std::fopen("test.txt", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(earlier.c_str(), file);
    std::fclose(file);
    const HeldFile reader("test.txt", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(reader.Held());

    const std::set<DWORD> threads = Threads();
    Acquisition::Test(mainDialog, port, "COM1");
    const std::vector<MessageBoxInfo> shown = NewBoxes(2);
    ASSERT_EQ(shown.size(), 2u);
    ExpectOwnedBox(shown[0], "opened port", ApplicationName(), MessageBoxIcon::None);
    ExpectOwnedBox(shown[1], "Cannot Write to Port", ApplicationName(), MessageBoxIcon::None);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(PlatformOverride::TotalCloses(), 1);
    EXPECT_EQ(farEnd->SentUntilNow(), "");
    ExpectNoReaderSince(threads);
    EXPECT_EQ(WorkingFolder::CaptureOnDisk(), earlier);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"test.txt"});
}

TEST_F(AcquisitionTest, UnwritableCaptureClosesThePortAndSendsNothing)
{
    ASSERT_TRUE(::CreateDirectoryA("test.txt", nullptr));   // fopen cannot open a folder for writing

    const std::set<DWORD> threads = Threads();
    Acquisition::Test(mainDialog, port, "COM1");
    const std::vector<MessageBoxInfo> shown = NewBoxes(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(PlatformOverride::TotalCloses(), 1);
    ExpectOwnedBox(shown[0], "opened port", ApplicationName(), MessageBoxIcon::None);
    ExpectOwnedBox(shown[1], "Cannot Write to Port", ApplicationName(), MessageBoxIcon::None);
    EXPECT_EQ(farEnd->SentUntilNow(), "");
    ExpectNoReaderSince(threads);
}

struct SetupFailure
{
    const char* name;
    CommPortPlatform calls;   // null entries stay the real ones
    std::vector<std::pair<std::string, std::string>> portBoxes;   // text, caption
    const char* testBox;
};

TEST_F(AcquisitionTest, LineOrTimeoutSetupFailuresCloseThePortOnce)
{
    using P = PlatformOverride;
    const SetupFailure cases[] = {
        {"GetCommState", {&P::FailState, nullptr, nullptr, nullptr, nullptr},
         {{"GetCommState Error", "Error"}}, "Cannot Configure Communication Port"},
        {"SetCommState", {nullptr, &P::FailState, nullptr, nullptr, nullptr},
         {{"SetCommState Error", "Error"}}, "Cannot Configure Communication Port"},
        {"GetCommTimeouts", {nullptr, nullptr, &P::FailTimeouts, nullptr, nullptr},
         {}, "Cannot Configure Communication Timeouts"},
        {"SetCommTimeouts", {nullptr, nullptr, nullptr, &P::FailTimeouts, nullptr},
         {{"StCommTimeouts function failed", "Com Port Error"}}, "Cannot Configure Communication Timeouts"},
    };
    const CommPortPlatform real = TheCommPortPlatform();
    for (const SetupFailure& c : cases) {
        SCOPED_TRACE(c.name);
        CommPortPlatform& calls = TheCommPortPlatform();
        calls.getCommState = c.calls.getCommState ? c.calls.getCommState : real.getCommState;
        calls.setCommState = c.calls.setCommState ? c.calls.setCommState : real.setCommState;
        calls.getCommTimeouts = c.calls.getCommTimeouts ? c.calls.getCommTimeouts : real.getCommTimeouts;
        calls.setCommTimeouts = c.calls.setCommTimeouts ? c.calls.setCommTimeouts : real.setCommTimeouts;

        const int closesBefore = PlatformOverride::TotalCloses();
        const std::set<DWORD> threads = Threads();
        Acquisition::Test(mainDialog, port, "COM1");
        const std::vector<MessageBoxInfo> shown = NewBoxes(2 + c.portBoxes.size());
        ASSERT_EQ(shown.size(), 2 + c.portBoxes.size());
        ExpectOwnedBox(shown[0], "opened port", ApplicationName(), MessageBoxIcon::None);
        for (std::size_t i = 0; i < c.portBoxes.size(); ++i)
            ExpectUnownedBox(shown[1 + i], c.portBoxes[i].first, c.portBoxes[i].second, MessageBoxIcon::Error);
        ExpectOwnedBox(shown.back(), c.testBox, "Error", MessageBoxIcon::Error);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(PlatformOverride::TotalCloses() - closesBefore, 1);
        EXPECT_FALSE(WorkingFolder::Exists("test.txt"));
        EXPECT_EQ(farEnd->SentUntilNow(), "") << "nothing sent";
        ExpectNoReaderSince(threads);
    }
}

// A long stream of random bytes, every value among them and many line feeds: the capture is
// the stream byte for byte with each LF as CR LF, and the line store ends on the last line.
TEST_F(AcquisitionTest, CaptureEqualsTheStreamWithEachLineFeedStoredAsCarriageReturnLineFeed)
{
    std::mt19937 random(20261222);
    std::string stream;
    for (int value = 0; value < 256; ++value)
        stream.push_back(static_cast<char>(value));
    while (stream.size() < 64 * 1024) {
        std::string line(std::uniform_int_distribution<int>(0, 120)(random), '\0');
        for (char& c : line)
            c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        stream += line + "\n";
    }
    const std::string lastLine = "last,1.5,2.5\r\n";
    stream += lastLine;

    const HANDLE handle = Start();
    for (std::size_t sent = 0; sent < stream.size(); sent += 4096)
        ASSERT_TRUE(farEnd->Send(stream.substr(sent, 4096)));
    EXPECT_TRUE(WaitForLine(lastLine, 20000)) << "the whole stream is read";
    QuitWhileStreaming();
    ExpectTimeoutWarning();
    ExpectCapture(stream, 'z');
    EXPECT_EQ(LastLine(), lastLine);
    EXPECT_TRUE(WaitForCloses(handle, 1));
}

// "Quit" in the middle of a stream of lines, again and again: the capture is always the image of
// a prefix of the stream, never a byte lost, doubled or written after the close.
TEST_F(AcquisitionTest, QuitInTheMiddleOfAStreamKeepsTheCaptureWhole)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A fresh pair: the bytes that were still on their way when the port closed would go to
        // the next acquisition.
        farEnd.reset();
        farEnd = std::make_unique<NullModem>();
        ASSERT_TRUE(farEnd->Ready()) << farEnd->Error();
        Start();
        const std::string streamed = QuitWhileStreaming("12.5,7,\r\n");
        EXPECT_EQ(farEnd->SentUntilNow(), "Q");
        ExpectTimeoutWarning();
        const std::string captured = WorkingFolder::Capture();
        const std::string received = FromTextMode(captured);
        EXPECT_EQ(AsTextMode(received), captured);
        EXPECT_EQ(streamed.compare(0, received.size(), received), 0) << "a prefix of what was streamed";
        ASSERT_TRUE(WaitUntil([&] { return !port.IsOpen(); }, 3000));
    }
}

// The end of the application while a reader reads: the port object goes, and the reader neither
// uses it nor writes the capture again; nothing is sent and nothing is closed.
TEST_F(AcquisitionTest, AbandonedAcquisitionIsNeverTouchedAgain)
{
    alignas(CCommPort) unsigned char storage[sizeof(CCommPort)];
    CCommPort* abandoned = new (storage) CCommPort;
    Acquisition::Test(mainDialog, *abandoned, "COM1");
    ASSERT_EQ(NewBoxes(1).size(), 1u);
    ASSERT_EQ(farEnd->Receive(1, 2000), "A");
    const HANDLE handle = abandoned->m_hComm;

    Streamer streamer(*farEnd, "4,4\n");
    ASSERT_TRUE(WaitForLine("4,4\n"));
    boxes.Hold("Timeout");
    const DWORD start = ::GetTickCount();
    Acquisition::Abandon();
    EXPECT_LT(::GetTickCount() - start, 1000u) << "bytes flow, so the pending read ends at once";
    abandoned->~CCommPort();
    std::memset(storage, 0xA5, sizeof storage);

    const std::string captured = WorkingFolder::Capture();
    ASSERT_TRUE(ReaderEndsOnceAnswered(ExpectTimeoutWarning()));
    EXPECT_EQ(WorkingFolder::Capture(), captured);
    streamer.Stop();
    EXPECT_EQ(farEnd->SentUntilNow(), "") << "no stop command";
    EXPECT_EQ(PlatformOverride::ClosesOf(handle), 0);
    ::CloseHandle(handle);   // what the end of the process would release
}

}  // namespace
