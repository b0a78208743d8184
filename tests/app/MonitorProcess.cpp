/*
 * Starts the real program in its own process and drives it from outside, through window handles,
 * messages and pictures of the screen. The constructor polls the desktop until it has the main
 * window; the other methods work from the handles it leaves in m_main and m_process. Windows are
 * picked from the top-level windows by process, owner and class, and pages are told apart by how
 * many charts they carry. Tab queries that carry pointers use memory allocated in the program's
 * address space. Started() has to be checked first, because a failed start leaves m_main null and
 * its reason in m_error.
 */
#include "MonitorProcess.h"

#include "ExpectedCharts.h"
#include "RealInput.h"
#include "ScreenImage.h"
#include "TestWindows.h"
#include "WinePaths.h"

#include <commctrl.h>

#include <algorithm>

namespace {

std::string ClassOf(HWND window)
{
    // Zero-filled, so a window that has gone gives an empty name; a name longer than 63 characters
    // is cut.
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

DWORD ProcessOf(HWND window)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process;
}

bool IsMessageBox(HWND window)
{
    // The main window has the dialog class #32770 too, so the child with id 0xFFFF is what
    // decides.
    return ClassOf(window) == "#32770" && ::GetDlgItem(window, 0xFFFF) != nullptr;
}

// EnumWindows takes a plain function pointer, so the lambda captures nothing and reaches keep and
// the result list through the LPARAM. Both may live in this stack frame because EnumWindows
// returns only after its last callback.
template <class Predicate>
std::vector<HWND> TopLevelWindows(Predicate keep)
{
    struct Context {
        Predicate* keep;
        std::vector<HWND> found;
    } context{&keep, {}};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* c = reinterpret_cast<Context*>(param);
            if ((*c->keep)(window))
                c->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&context));
    return context.found;
}

// A block of memory in another process, for control messages that carry pointers.
class RemoteBlock {
public:
    // The process handle is borrowed and must stay open until the destructor has run. A failed
    // allocation leaves a null address, on which Write() and Read() return false.
    RemoteBlock(HANDLE process, SIZE_T size)
        : m_process(process), m_address(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE))
    {
    }
    ~RemoteBlock()
    {
        // MEM_RELEASE requires a size of 0 and frees the whole allocation.
        if (m_address)
            ::VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;

    // Meaningful only in the other process: pass it in messages or to the remote memory calls, but
    // do not dereference it here.
    char* Address() const { return static_cast<char*>(m_address); }
    bool Write(SIZE_T offset, const void* data, SIZE_T size) const
    {
        return m_address && ::WriteProcessMemory(m_process, Address() + offset, data, size, nullptr);
    }
    bool Read(SIZE_T offset, void* data, SIZE_T size) const
    {
        return m_address && ::ReadProcessMemory(m_process, Address() + offset, data, size, nullptr);
    }

private:
    HANDLE m_process;
    void* m_address;
};

// The system icon that the box shows, told by its picture: the icon handles of another process
// are not this process's.
MessageBoxIcon IconShownBy(HWND box)
{
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Text labels and icon controls that are hidden or empty are passed over, so a box without
        // a visible icon ends at None.
        if (ClassOf(child) != "Static" || (::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON ||
            !::IsWindowVisible(child) || ::SendMessageA(child, STM_GETICON, 0, 0) == 0)
            continue;
        const ScreenImage shown = ScreenImage::CaptureClient(child);
        if (shown.Width() == 0)
            return MessageBoxIcon::Other;
        const struct {
            LPCSTR id;
            MessageBoxIcon icon;
        } candidates[] = {{IDI_ERROR, MessageBoxIcon::Error},
                          {IDI_WARNING, MessageBoxIcon::Warning},
                          {IDI_INFORMATION, MessageBoxIcon::Information},
                          {IDI_QUESTION, MessageBoxIcon::Question}};
        for (const auto& candidate : candidates) {
            // Each candidate is drawn at the shown size on the colour of the shown top left pixel.
            // That corner has to be background, or no candidate can match.
            const ScreenImage drawn = ScreenImage::OfIcon(::LoadIconA(nullptr, candidate.id), shown.Width(),
                                                          shown.Height(), shown.At(0, 0));
            if (Differences(shown, drawn).empty())
                return candidate.icon;
        }
        // An icon control is there but its picture matches no candidate, as when it is not fully
        // painted. WaitForBox() takes this answer as a reason to look again.
        return MessageBoxIcon::Other;
    }
    return MessageBoxIcon::None;
}

}  // namespace

MonitorProcess::MonitorProcess(const std::string& workDir, const std::string& arguments)
{
    ::CreateDirectoryA(workDir.c_str(), nullptr);
    // The quotes keep a path with spaces together as the first word, from which CreateProcess
    // takes the program when its first argument is null.
    std::string command = "\"" + WindowsPath(CLAM_MONITOR_EXE) + "\"";
    if (!arguments.empty())
        command += " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    const DWORD start = ::GetTickCount();
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, workDir.c_str(), &startup,
                          &m_process)) {
        m_error = "cannot start " + command + " (error " + std::to_string(::GetLastError()) + ")";
        return;
    }
    const DWORD pid = m_process.dwProcessId;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 0x20,
    // or 32 ms.
    while (::GetTickCount() - start < 20000) {
        // The owner test leaves out the pages, which are dialogs owned by the main window. A
        // message box can be ownerless as well, so it is ruled out separately.
        const std::vector<HWND> mains = TopLevelWindows([pid](HWND w) {
            return ProcessOf(w) == pid && ::GetWindow(w, GW_OWNER) == nullptr && ::IsWindowVisible(w) &&
                   ClassOf(w) == "#32770" && !IsMessageBox(w);
        });
        if (!mains.empty()) {
            // Taken before the waits below, so the time for activation and settling is not part of
            // it.
            m_startToShownMs = ::GetTickCount() - start;
            m_main = mains.front();
            // Input is the operator's once the window is active and its first paints are done: a
            // click that lands while the activation is still on its way loses its button release.
            WaitUntil([this] { return ::GetForegroundWindow() == m_main; }, 5000);
            WaitForSettledScreen();
            return;
        }
        const std::vector<HWND> boxes =
            TopLevelWindows([pid](HWND w) { return ProcessOf(w) == pid && ::IsWindowVisible(w) && IsMessageBox(w); });
        // m_main stays null here while the program goes on running behind its box; the destructor
        // ends it.
        if (!boxes.empty()) {
            m_error = "a message box instead of the main window: " + ReadMessageBox(boxes.front()).text;
            return;
        }
        // Serves as the pause between two looks as well as the check for an early exit.
        if (::WaitForSingleObject(m_process.hProcess, 10) == WAIT_OBJECT_0) {
            m_error = "the program ended before showing its window, exit code " + std::to_string(ExitCode());
            return;
        }
    }
    m_error = "no main window within 20 s";
}

MonitorProcess::~MonitorProcess()
{
    // Null if CreateProcess failed, and then there is nothing to end or close.
    if (m_process.hProcess) {
        // A timeout of 0 only asks whether the program has ended already.
        if (!WaitForExit(0)) {
            ::TerminateProcess(m_process.hProcess, 99);
            ::WaitForSingleObject(m_process.hProcess, 5000);
        }
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
}

std::vector<HWND> MonitorProcess::Pages() const
{
    const HWND main = m_main;
    return TopLevelWindows([main](HWND w) {
        // Without the test of main, a null m_main would equal the null owner of unowned windows,
        // and dialogs of other programs would pass as pages.
        return main && ::GetWindow(w, GW_OWNER) == main && ClassOf(w) == "#32770" && !IsMessageBox(w);
    });
}

HWND MonitorProcess::Page(int chartCount) const
{
    for (HWND page : Pages())
        if (static_cast<int>(Charts(page).size()) == chartCount)
            return page;
    return nullptr;
}

std::vector<HWND> MonitorProcess::Charts(HWND page)
{
    std::vector<HWND> charts;
    for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) != "Static")
            charts.push_back(child);
    // Rows are told apart by their tops, which differ by a few pixels within a row.
    auto top = [](HWND w) { RECT r; ::GetWindowRect(w, &r); return r.top; };
    auto left = [](HWND w) { RECT r; ::GetWindowRect(w, &r); return r.left; };
    // Tops of 100 and 112 differ by no more than 20, so the left edge decides; tops of 100 and 130
    // are two rows, and the upper one comes first.
    std::sort(charts.begin(), charts.end(), [&](HWND a, HWND b) {
        const LONG dy = top(a) - top(b);
        if (dy < -20 || dy > 20)
            return dy < 0;
        return left(a) < left(b);
    });
    return charts;
}

RECT MonitorProcess::TabItemScreenRect(int index) const
{
    // Stays zero if the message or the read fails; the mapping then gives an empty rectangle at
    // the tab control's corner.
    RECT rect = {};
    const HWND tabs = Item(1000);
    RemoteBlock block(m_process.hProcess, sizeof(RECT));
    if (::SendMessageA(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(block.Address())))
        block.Read(0, &rect, sizeof rect);
    ::MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string MonitorProcess::TabText(int index) const
{
    constexpr SIZE_T kTextSize = 64;
    // One block holds the item structure and, right behind it, the text buffer. The structure's
    // pszText must therefore be an address in the program, not in the test.
    RemoteBlock block(m_process.hProcess, sizeof(TCITEMA) + kTextSize);
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = block.Address() + sizeof(TCITEMA);
    item.cchTextMax = kTextSize;
    // The read below stops one byte short, so the last zero remains and ends the text.
    char text[kTextSize] = {};
    if (!block.Write(0, &item, sizeof item) || !block.Write(sizeof item, text, sizeof text) ||
        !::SendMessageA(Item(1000), TCM_GETITEMA, index, reinterpret_cast<LPARAM>(block.Address())))
        return "";
    // The control may point the item's text at its own copy instead of filling the buffer.
    block.Read(0, &item, sizeof item);
    ::ReadProcessMemory(m_process.hProcess, item.pszText, text, sizeof text - 1, nullptr);
    return text;
}

int MonitorProcess::TabCount() const
{
    return static_cast<int>(::SendMessageA(Item(1000), TCM_GETITEMCOUNT, 0, 0));
}

int MonitorProcess::SelectedTab() const
{
    // -1 if no tab is selected.
    return static_cast<int>(::SendMessageA(Item(1000), TCM_GETCURSEL, 0, 0));
}

MessageBoxInfo MonitorProcess::WaitForBox(const std::string& caption, DWORD timeoutMs) const
{
    const DWORD pid = m_process.dwProcessId;
    const DWORD start = ::GetTickCount();
    // The test comes last, so the windows are looked at once even with a timeout of 0.
    do {
        const std::vector<HWND> boxes = TopLevelWindows([&](HWND w) {
            return ProcessOf(w) == pid && ::IsWindowVisible(w) && IsMessageBox(w) &&
                   ReadMessageBox(w).caption == caption;
        });
        if (!boxes.empty()) {
            MessageBoxInfo info = ReadMessageBox(boxes.front());
            // Read once its icon is painted: a box shows one of the system's icons or none, so any
            // other picture is one still to come.
            WaitUntil([&] { return (info.icon = IconShownBy(info.box)) != MessageBoxIcon::Other; }, 2000);
            return info;
        }
        ::Sleep(20);
    } while (::GetTickCount() - start < timeoutMs);
    return {};
}

void MonitorProcess::WaitForSettledScreen(DWORD intervalMs) const
{
    ScreenImage last = ScreenImage::Capture(WindowRect(m_main));
    // Each picture is compared with the one before it, not with the first. At 150 ms that is at
    // most 20 rounds; intervalMs must not be 0, since waited would then never grow.
    for (DWORD waited = 0; waited < 3000; waited += intervalMs) {
        ::Sleep(intervalMs);
        ScreenImage now = ScreenImage::Capture(WindowRect(m_main));
        if (Differences(now, last).empty())
            return;
        last = std::move(now);
    }
}

bool MonitorProcess::PressOk(HWND box)
{
    const HWND ok = ::GetDlgItem(box, IDOK);
    if (!ok)
        return false;
    // A real click first; a click that went astray (a box that was not yet ready for input)
    // is followed by the button's own click message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 0)
            ClickWindow(ok);
        else
            ::PostMessageA(ok, BM_CLICK, 0, 0);
        // Each attempt gets about two seconds for the box to vanish, so false comes after some
        // four seconds.
        for (int waited = 0; waited < 2000; waited += 20) {
            if (!::IsWindow(box) || !::IsWindowVisible(box))
                return true;
            ::Sleep(20);
        }
    }
    return false;
}

bool MonitorProcess::WaitForExit(DWORD timeoutMs) const
{
    return m_process.hProcess && ::WaitForSingleObject(m_process.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

DWORD MonitorProcess::ExitCode() const
{
    // STILL_ACTIVE is also what the system reports for a running program, so the code means
    // something only after WaitForExit() has returned true.
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}
