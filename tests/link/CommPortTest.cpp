// CCommPort against a pseudo-terminal COM1, and its failure paths through the platform seam.
#include "link/CommPort.h"
#include "link/DcbFlags.h"

#include "MessageBoxWatcher.h"
#include "NullModem.h"
#include "TestWindows.h"

#include "PlatformOverride.h"
#include "WineDeviation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests on this fixture start with the far end ready and COM1 open. Should either assertion in
// SetUp fail, GoogleTest skips the test body but still runs TearDown, so Close may meet a port
// that never opened. farEnd is declared before port and is therefore destroyed after it.
struct CommPortOnPty : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(farEnd.Ready()) << farEnd.Error();
        ASSERT_TRUE(port.Open("COM1"));
    }
    void TearDown() override { port.Close(); }

    NullModem farEnd;
    CCommPort port;
};

TEST(CommPort, OpenOfAnAbsentPortFailsAndLeavesTheHandleInvalid)
{
    // Has to stay in scope until the last check, since the failed Open below relies on it.
    AbsentPorts absent;
    ASSERT_TRUE(absent.Ready()) << absent.Error();
    CCommPort port;
    EXPECT_FALSE(port.Open("COM1"));
    EXPECT_EQ(port.m_hComm, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Close()) << "nothing to close";
}

TEST_F(CommPortOnPty, ASecondOpenRefusesAndKeepsTheHandle)
{
    // Copied before the second Open, so the comparison is with the handle from SetUp.
    const HANDLE held = port.m_hComm;
    EXPECT_FALSE(port.Open("COM1"));
    EXPECT_EQ(port.m_hComm, held);

    // Windows refuses a second open of a port opened with share mode 0; Wine 8 hands out another
    // handle, so the refusal above is the port's own.
    const HANDLE second = ::CreateFileA("//./COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(AsOnWindows(second == INVALID_HANDLE_VALUE, "second_open",
                            "a second open of COM1 succeeds while the first handle is open"));
    // Where the system did grant a second handle, the test owns it and releases it here.
    if (second != INVALID_HANDLE_VALUE)
        ::CloseHandle(second);

    ASSERT_TRUE(port.WriteByte('x')) << "the held handle still works";
    EXPECT_EQ(farEnd.Receive(1, 2000), "x");
}

TEST_F(CommPortOnPty, CloseClosesOnceAndTheObjectOpensAgain)
{
    PlatformOverride platform;
    // Kept because the closes are looked up by handle value after the port has let go of it. The
    // count is read before the port opens again, as the system may hand out the same value a
    // second time.
    const HANDLE held = port.m_hComm;
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Close());
    EXPECT_EQ(PlatformOverride::ClosesOf(held), 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.Open("COM1"));
}

// Configure rewrites the flag word of the DCB that the port reports, whatever the port had set.
TEST_F(CommPortOnPty, ConfigureRewritesTheFlagWordOfTheReportedState)
{
    // Starts from the opposite of what Configure is asked for: 9600 baud, 7 data bits, even parity
    // and two stop bits, with flow control on. A pass therefore cannot come from settings the port
    // already had.
    DCB dirty = {};
    dirty.DCBlength = sizeof dirty;
    ASSERT_TRUE(::GetCommState(port.m_hComm, &dirty));
    dirty.BaudRate = 9600;
    dirty.ByteSize = 7;
    dirty.Parity = EVENPARITY;
    dirty.StopBits = TWOSTOPBITS;
    dirty.fOutxCtsFlow = 1;
    dirty.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dirty.fOutX = 1;
    dirty.fInX = 1;
    dirty.fTXContinueOnXoff = 1;
    ASSERT_TRUE(::SetCommState(port.m_hComm, &dirty));

    // Only the lowest bit of the argument may count: 2 gives fParity 0 and 3 gives 1. The values
    // above 1 would also show a higher bit spilling into the neighbouring flag, fOutxCtsFlow.
    for (int parityCheck : {0, 1, 2, 3}) {
        SCOPED_TRACE("parity check " + std::to_string(parityCheck));
        // Read afresh in each pass, as the fields Configure must keep are compared with it. Only
        // the first pass sees the dirty state; later ones see what the previous Configure left.
        DCB before = {};
        before.DCBlength = sizeof before;
        ASSERT_TRUE(::GetCommState(port.m_hComm, &before));

        ASSERT_TRUE(port.Configure(19200, 8, parityCheck, NOPARITY, ONESTOPBIT));
        EXPECT_TRUE(port.m_lastResult);
        // Compares the whole flag word first; the checks by field below then name the flag that
        // differs.
        EXPECT_EQ(DcbFlagWord(port.m_dcb), ConfiguredDcbFlagWord(DcbFlagWord(before), parityCheck));
        const DCB& written = port.m_dcb;
        EXPECT_EQ(written.fBinary, 1u);
        EXPECT_EQ(written.fParity, static_cast<DWORD>(parityCheck & 1));
        EXPECT_EQ(written.fOutxCtsFlow, 0u);
        EXPECT_EQ(written.fOutxDsrFlow, 0u);
        EXPECT_EQ(written.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
        EXPECT_EQ(written.fDsrSensitivity, 0u);
        EXPECT_EQ(written.fTXContinueOnXoff, before.fTXContinueOnXoff);
        EXPECT_EQ(written.fOutX, 0u);
        EXPECT_EQ(written.fInX, 0u);
        EXPECT_EQ(written.fErrorChar, before.fErrorChar);
        EXPECT_EQ(written.fNull, 0u);
        EXPECT_EQ(written.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
        EXPECT_EQ(written.fAbortOnError, 1u);
        EXPECT_EQ(written.fDummy2, before.fDummy2);
        EXPECT_EQ(written.XonLim, before.XonLim);
        EXPECT_EQ(written.XoffLim, before.XoffLim);
        EXPECT_EQ(written.XonChar, before.XonChar);
        EXPECT_EQ(written.XoffChar, before.XoffChar);
        EXPECT_EQ(written.ErrorChar, before.ErrorChar);
        EXPECT_EQ(written.EofChar, before.EofChar);
        EXPECT_EQ(written.EvtChar, before.EvtChar);

        // m_dcb shows only what the port meant to write, so the state is read back from the system
        // as well.
        DCB after = {};
        after.DCBlength = sizeof after;
        ASSERT_TRUE(::GetCommState(port.m_hComm, &after));
        EXPECT_EQ(after.BaudRate, 19200u);
        EXPECT_EQ(after.ByteSize, 8);
        EXPECT_EQ(after.Parity, NOPARITY);
        EXPECT_EQ(after.StopBits, ONESTOPBIT);
        EXPECT_EQ(after.fOutxCtsFlow, 0u);
        EXPECT_EQ(after.fOutX, 0u);
        EXPECT_EQ(after.fInX, 0u);
        // A pseudo-terminal has no modem lines: Wine 8 reports DTR and RTS enabled and
        // abort-on-error off whatever was written, and parity checking off with no parity.
        EXPECT_TRUE(AsOnWindows(after.fParity == static_cast<DWORD>(parityCheck & 1), "parity_check",
                                "the DCB read back has parity checking off although it was written on"));
        EXPECT_TRUE(AsOnWindows(after.fDtrControl == DTR_CONTROL_DISABLE, "dtr_control",
                                "the DCB read back has DTR enabled although it was written disabled"));
        EXPECT_TRUE(AsOnWindows(after.fRtsControl == RTS_CONTROL_DISABLE, "rts_control",
                                "the DCB read back has RTS enabled although it was written disabled"));
        EXPECT_TRUE(AsOnWindows(after.fAbortOnError == 1, "abort_on_error",
                                "the DCB read back has abort-on-error off although it was written on"));
    }
}

TEST_F(CommPortOnPty, SetTimeoutsWritesAllFiveAndASilentLineTimesOut)
{
    // With a multiplier of 300 and a constant of 0, a one-byte read waits 300 * 1 + 0 = 300 ms.
    ASSERT_TRUE(port.SetTimeouts(0, 300, 0, 0, 0));
    EXPECT_TRUE(port.m_lastResult);
    COMMTIMEOUTS applied = {};
    ASSERT_TRUE(::GetCommTimeouts(port.m_hComm, &applied));
    EXPECT_EQ(applied.ReadIntervalTimeout, 0u);
    EXPECT_EQ(applied.ReadTotalTimeoutMultiplier, 300u);
    EXPECT_EQ(applied.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(applied.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(applied.WriteTotalTimeoutConstant, 0u);

    // Not zero beforehand, so the check below proves that a timed-out ReadByte sets the value to
    // 0.
    BYTE value = 0x55;
    const DWORD start = ::GetTickCount();
    EXPECT_FALSE(port.ReadByte(value));
    const DWORD waited = ::GetTickCount() - start;
    EXPECT_EQ(value, 0);
    // The lower bound sits 50 ms under the 300 ms timeout because GetTickCount advances in coarse
    // steps; the upper one leaves room for a busy machine.
    EXPECT_GE(waited, 250u);
    EXPECT_LT(waited, 2000u);

    ASSERT_TRUE(farEnd.Send("z"));
    const DWORD sent = ::GetTickCount();
    EXPECT_TRUE(port.ReadByte(value));
    EXPECT_EQ(value, 'z');
    // Less than the 300 ms timeout, so the read ended because of the byte and not because time ran
    // out.
    EXPECT_LT(::GetTickCount() - sent, 250u) << "a waiting byte is returned at once";
}

TEST_F(CommPortOnPty, EveryByteValuePassesBothWays)
{
    // Eight data bits with XON/XOFF and null stripping off, otherwise values such as 0x00, 0x11
    // and 0x13 could be lost on the way.
    ASSERT_TRUE(port.Configure(19200, 8, 0, NOPARITY, ONESTOPBIT));
    ASSERT_TRUE(port.SetTimeouts(0, 2000, 0, 0, 0));
    std::string all;
    for (int value = 0; value < 256; ++value)
        all.push_back(static_cast<char>(value));

    for (int value = 0; value < 256; ++value) {
        ASSERT_TRUE(port.WriteByte(static_cast<BYTE>(value)));
        // The count is that of the last write alone, not a running total.
        EXPECT_EQ(port.m_bytesWritten, 1u);
    }
    EXPECT_EQ(farEnd.Receive(all.size(), 5000), all);

    ASSERT_TRUE(farEnd.Send(all));
    std::string received;
    BYTE value = 0;
    // The size is tested first, so no extra read waits out the 2000 ms after the last byte. A lost
    // byte ends the loop at the timeout and shows up as a shorter string.
    while (received.size() < all.size() && port.ReadByte(value))
        received.push_back(static_cast<char>(value));
    EXPECT_EQ(received, all);
}

// The port's own boxes: unowned, so the main window stays usable while they are open.
struct FailureCase
{
    const char* name;
    bool configure;   // Configure, else SetTimeouts
    // Only the pair of calls that belongs to the method under test is filled in and installed; the
    // other slots are null.
    CommPortPlatform failing;
    const char* text;      // nullptr: no box
    const char* caption;
    // Whether the port still holds its handle after the failure, as it does only when
    // GetCommTimeouts fails.
    bool staysOpen;
};

TEST(CommPort, FailurePathsShowTheirOwnBoxAndCloseAsSpecified)
{
    using P = PlatformOverride;
    const FailureCase cases[] = {
        {"GetCommState", true, {&P::FailState, &P::AcceptState, nullptr, nullptr, nullptr},
         "GetCommState Error", "Error", false},
        {"SetCommState", true, {&P::AcceptState, &P::FailState, nullptr, nullptr, nullptr},
         "SetCommState Error", "Error", false},
        {"GetCommTimeouts", false, {nullptr, nullptr, &P::FailTimeouts, &P::AcceptTimeouts, nullptr},
         nullptr, nullptr, true},
        {"SetCommTimeouts", false, {nullptr, nullptr, &P::AcceptTimeouts, &P::FailTimeouts, nullptr},
         "StCommTimeouts function failed", "Com Port Error", false},
    };
    TestParentWindow mainWindow;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformOverride platform;
        CommPortPlatform& calls = TheCommPortPlatform();
        // Copies just the two slots concerned, so the null entries of the case never replace a
        // working call.
        if (c.configure) {
            calls.getCommState = c.failing.getCommState;
            calls.setCommState = c.failing.setCommState;
        } else {
            calls.getCommTimeouts = c.failing.getCommTimeouts;
            calls.setCommTimeouts = c.failing.setCommTimeouts;
        }
        CCommPort port;
        // Assigned directly, without Open, so no serial port is needed; being a real handle, it
        // can also be closed for real.
        port.m_hComm = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);   // any handle the seam can be given
        const HANDLE held = port.m_hComm;

        MessageBoxWatcher::Options watch;
        watch.wouldBeOwner = mainWindow.hwnd();
        // Long enough for a slow box to appear, but short where none is expected.
        watch.timeoutMs = c.text ? 10000 : 700;
        // Must be watching before the call below, because a message box blocks its caller until it
        // is dismissed.
        MessageBoxWatcher watcher(watch);
        const int result = c.configure ? port.Configure(19200, 8, 0, NOPARITY, ONESTOPBIT)
                                       : port.SetTimeouts(0, 5000, 0, 0, 0);
        const std::vector<MessageBoxInfo>& boxes = watcher.Wait();

        EXPECT_EQ(result, 0);
        EXPECT_FALSE(port.m_lastResult);
        EXPECT_EQ(port.IsOpen(), c.staysOpen);
        // Counted before the Close at the end of the loop, which would add one in the case that
        // stays open.
        EXPECT_EQ(PlatformOverride::ClosesOf(held), c.staysOpen ? 0 : 1);
        if (c.text) {
            // Fatal, since the lines below index the first box; a failure here also ends the
            // remaining cases.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.text);
            EXPECT_EQ(boxes[0].caption, c.caption);
            EXPECT_EQ(boxes[0].icon, MessageBoxIcon::Error);
            EXPECT_EQ(boxes[0].buttonIds, std::vector<int>{IDOK});
            EXPECT_EQ(boxes[0].owner, nullptr);
            EXPECT_TRUE(boxes[0].wouldBeOwnerEnabled);
        } else {
            // The text is evaluated only if the check fails, when there is a first box to read.
            EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        }
        // Releases the event in the case that stays open; in the others the port has already
        // closed it.
        port.Close();
    }
}

}  // namespace
