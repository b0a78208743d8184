#include "tool/platform/StopSignal.h"

#include "tool/platform/Files.h"
#include "tool/platform/StopSignalPlatform.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace {

// A handler may run at any moment, on any thread: each registered path lies in room set aside
// beforehand, and is armed only once it is written there.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> armed{false};
    char path[kStopPathRoom];
};

// One output at a time is the program's need; the rest is margin.
Slot g_slots[4];
std::atomic<bool> g_noteOnly{false};
std::atomic<bool> g_stop{false};
std::once_flag g_installed;

void Install()
{
    std::call_once(g_installed, InstallRequestHandlers);
}

}  // namespace

bool AnswerStopRequest()
{
    if (g_noteOnly) {
        g_stop = true;
        return true;
    }
    for (Slot& slot : g_slots)
        if (slot.armed)
            RemoveNow(slot.path);
    return false;
}

void InstallStopHandlers()
{
    g_noteOnly = true;
    IgnoreBrokenPipes();
    Install();
}

bool StopRequested()
{
    return g_stop;
}

RemovedOnStop::RemovedOnStop(const std::string& path)
{
    if (path.size() >= kStopPathRoom)
        throw IoError(path, ENAMETOOLONG);
    Install();
    for (m_slot = 0; m_slot < std::size(g_slots); ++m_slot)
        if (!g_slots[m_slot].taken.exchange(true))
            break;
    if (m_slot == std::size(g_slots))
        throw std::logic_error("more temporary files at once than a stop can remove");
    Slot& slot = g_slots[m_slot];
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.armed = true;
}

RemovedOnStop::~RemovedOnStop()
{
    g_slots[m_slot].armed = false;
    g_slots[m_slot].taken = false;
}
