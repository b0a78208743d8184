// The Windows side of the monitor benchmark: starts the real program in a working folder, starts
// an acquisition, lets it run alone for a while, then starts the refresh, as the operator would;
// then the refresh runs with the pointer parked outside every window, and then with the pointer
// resting on the "RunStop" button it clicked last. Reports how long the main window took to
// appear and the program's GDI object count at the start and at the end, then ends it with
// "Exit". One line per event or figure on standard output, for bench/app/monitor-bench.
//
//   app_bench_probe WORKDIR PARKED_SECONDS POINTER_OVER_SECONDS
#include "MonitorProcess.h"
#include "RealInput.h"

#include "GdiObjects.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr DWORD kAcquisitionAloneSeconds = 25;

void Report(const char* name, long value)
{
    std::printf("%s %ld\n", name, value);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: app_bench_probe WORKDIR PARKED_SECONDS POINTER_OVER_SECONDS\n");
        return 2;
    }
    const DWORD parkedSeconds = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    const DWORD overSeconds = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
    MonitorProcess monitor(argv[1]);
    if (!monitor.Started()) {
        std::fprintf(stderr, "%s\n", monitor.Error().c_str());
        return 1;
    }
    Report("shown_ms", static_cast<long>(monitor.StartToShownMs()));
    Report("pid", static_cast<long>(monitor.ProcessId()));

    ::Sleep(500);
    ClickWindow(monitor.Item(1012));   // "Test"
    const MessageBoxInfo opened = monitor.WaitForBox("ClamMonitor", 5000);
    if (!opened.found || !MonitorProcess::PressOk(opened.box)) {
        std::fprintf(stderr, "no \"opened port\" box\n");
        return 1;
    }
    // First the acquisition alone, for the benchmark to measure it on its own.
    Report("acquiring", static_cast<long>(kAcquisitionAloneSeconds));
    ::Sleep(kAcquisitionAloneSeconds * 1000);
    const HWND runStop = monitor.Item(1010);
    ClickWindow(runStop);
    // The screen's corner lies outside every window of the program, which is centred.
    ::SetCursorPos(0, 0);
    ::Sleep(2000);
    Report("gdi_start", GdiObjectsOf(monitor.Process()));
    Report("parked", static_cast<long>(parkedSeconds));
    ::Sleep(parkedSeconds * 1000);

    RECT button;
    ::GetWindowRect(runStop, &button);
    ::SetCursorPos((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    Report("pointer_over", static_cast<long>(overSeconds));
    ::Sleep(overSeconds * 1000);
    Report("gdi_end", GdiObjectsOf(monitor.Process()));
    ClickWindow(monitor.Item(1014));   // "Exit"
    Report("ended", monitor.WaitForExit(15000) ? 1 : 0);
    return 0;
}
