// The Windows side of the monitor benchmark: starts the real program in a working folder, starts
// an acquisition, lets it run alone for a while, then starts the refresh, as the operator would;
// reports how long the main window took to appear and the program's GDI object count at the
// start and after the run, then ends it with "Exit". One line per event or figure on standard
// output, for bench/app/monitor-bench.
//
//   app_bench_probe WORKDIR SECONDS
#include "MonitorProcess.h"
#include "RealInput.h"

#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One entry of a process's GDI handle table (the table that the process environment block points
// to, laid out as on 64-bit Windows): an entry in use has a kernel object.
struct GdiHandleEntry {
    ULONGLONG object;
    USHORT processId;
    USHORT count;
    USHORT upper;
    USHORT type;
    ULONGLONG user;
};
constexpr size_t kGdiHandleEntries = 0x10000;
constexpr size_t kPebGdiTableOffset = 0xF8;

// The number of GDI objects the process holds, or -1 if its table cannot be read. Wine does not
// implement GetGuiResources, hence the table.
long GdiObjects(HANDLE process)
{
    using QueryFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    ULONG size = 0;
    if (!query || query(process, ProcessBasicInformation, &basic, sizeof basic, &size) != 0)
        return -1;
    ULONGLONG table = 0;
    if (!::ReadProcessMemory(process, static_cast<char*>(static_cast<void*>(basic.PebBaseAddress)) + kPebGdiTableOffset,
                             &table, sizeof table, nullptr) ||
        table == 0)
        return -1;
    std::vector<GdiHandleEntry> entries(kGdiHandleEntries);
    if (!::ReadProcessMemory(process, reinterpret_cast<void*>(table), entries.data(),
                             entries.size() * sizeof(GdiHandleEntry), nullptr))
        return -1;
    long used = 0;
    for (const GdiHandleEntry& entry : entries)
        if (entry.object != 0)
            ++used;
    return used;
}

constexpr DWORD kAcquisitionAloneSeconds = 25;

void Report(const char* name, long value)
{
    std::printf("%s %ld\n", name, value);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: app_bench_probe WORKDIR SECONDS\n");
        return 2;
    }
    const DWORD seconds = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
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
    ClickWindow(monitor.Item(1010));   // "RunStop"
    ::Sleep(2000);
    Report("gdi_start", GdiObjects(monitor.Process()));
    Report("running", static_cast<long>(seconds));

    ::Sleep(seconds * 1000);
    Report("gdi_end", GdiObjects(monitor.Process()));
    ClickWindow(monitor.Item(1014));   // "Exit"
    Report("ended", monitor.WaitForExit(15000) ? 1 : 0);
    return 0;
}
