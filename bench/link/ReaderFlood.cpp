// Runs "Test" against an instrument that floods the line, waits for the stream to end and reports
// the bytes per second the reader took, one ReadByte per byte, and whether the capture holds
// every byte that was sent. Argument: the Unix path of the file of bytes sent (the simulator's
// --tx-log). The capture goes to test.txt in the current directory.
#include "link/Acquisition.h"

#include "FileContent.h"
#include "MessageBoxAnswerer.h"
#include "TestWindows.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The read time-out after the last byte, before the reader warns.
constexpr double kReadTimeoutSeconds = 5.0;
constexpr double kLineBytesPerSecond = 1920.0;   // 19200 baud, 10 bits a byte

// Undoes text mode: the CR right before each LF is the one the runtime added.
std::string AsReceived(const std::string& captured)
{
    std::string received;
    received.reserve(captured.size());
    for (std::size_t i = 0; i < captured.size(); ++i)
        if (!(captured[i] == '\r' && i + 1 < captured.size() && captured[i + 1] == '\n'))
            received.push_back(captured[i]);
    return received;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: link_reader_flood SENT-BYTES-FILE\n");
        return 2;
    }
    TestParentWindow window("Reader flood");
    CWnd mainDialog;
    mainDialog.Attach(window.hwnd());
    MessageBoxAnswerer boxes(window.hwnd());
    CCommPort port;

    Acquisition::Test(mainDialog, port, "COM1");
    const Clock::time_point started = Clock::now();
    const std::vector<MessageBoxInfo> shown = boxes.WaitFor(2, 600000);
    const Clock::time_point warned = Clock::now();
    Acquisition::Quit();
    mainDialog.Detach();
    if (shown.size() != 2 || shown[0].text != "opened port" || shown[1].caption != "Timeout") {
        std::fprintf(stderr, "the acquisition did not run:");
        for (const MessageBoxInfo& box : shown)
            std::fprintf(stderr, " [%s: %s]", box.caption.c_str(), box.text.c_str());
        std::fprintf(stderr, "\n");
        return 1;
    }

    const std::string received = AsReceived(ReadWholeFile("test.txt"));
    const std::string sent = ReadWholeFile("Z:" + std::string(argv[1]));
    const double seconds = std::chrono::duration<double>(warned - started).count() - kReadTimeoutSeconds;
    const double rate = received.size() / seconds;
    std::printf("reader took %zu bytes in %.2f s: %.0f bytes/s, %.1f x %.0f B/s\n", received.size(), seconds,
                rate, rate / kLineBytesPerSecond, kLineBytesPerSecond);
    if (received != sent) {
        std::size_t at = 0;
        while (at < received.size() && at < sent.size() && received[at] == sent[at])
            ++at;
        std::printf("capture DIFFERS from the %zu bytes sent, from byte %zu on\n", sent.size(), at);
        return 1;
    }
    std::printf("capture equals the %zu bytes sent: none lost\n", sent.size());
    return 0;
}
