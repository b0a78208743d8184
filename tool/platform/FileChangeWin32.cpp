#include "tool/platform/FileChange.h"

#include "tool/platform/Files.h"
#include "tool/platform/StopSignalPlatform.h"
#include "tool/platform/Win32Support.h"

#include <filesystem>

namespace {

// Names come and go, sizes and times change: what a writer, an emptying or a rename does. It
// tells no names, so a change of another file in the folder ends a wait too.
constexpr DWORD kFolderChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                                 FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

DWORD Milliseconds(FileChange::Clock::time_point until)
{
    if (until == FileChange::Clock::time_point::max())
        return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - FileChange::Clock::now()).count();
    return left <= 0 ? 0 : left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
}

}  // namespace

FileChange::FileChange(const std::string& path) : m_wake(::CreateEventA(nullptr, FALSE, FALSE, nullptr))
{
    if (path.empty())
        return;
    m_folder = FolderOf(path);
    m_name = std::filesystem::path(path).filename().string();
    Arm();
}

FileChange::~FileChange()
{
    if (m_change)
        ::FindCloseChangeNotification(m_change);
    if (m_wake)
        ::CloseHandle(m_wake);
}

bool FileChange::Arm()
{
    if (m_folder.empty() || m_change)
        return true;
    const HANDLE change = ::FindFirstChangeNotificationA(m_folder.c_str(), FALSE, kFolderChanges);
    m_change = change == INVALID_HANDLE_VALUE ? nullptr : change;
    m_problem = m_change ? "" : Win32Message(::GetLastError());
    return m_change != nullptr;
}

bool FileChange::Concerned()
{
    // Armed again for the next change; a folder gone meanwhile is watched afresh by its path.
    if (!::FindNextChangeNotification(m_change)) {
        ::FindCloseChangeNotification(m_change);
        m_change = nullptr;
    }
    return true;
}

void FileChange::Wait(Clock::time_point deadline)
{
    // A folder watched anew may have changed while it was not: one more look at once.
    const bool watched = m_change || m_folder.empty();
    if (!Arm())
        deadline = std::min(deadline, Clock::now() + kPollInterval);
    else if (!watched)
        return;
    HANDLE waits[3] = {m_wake};
    DWORD count = 1;
    if (HANDLE stop = StopNotedEvent())
        waits[count++] = stop;
    const DWORD change = count;
    if (m_change)
        waits[count++] = m_change;
    for (;;) {
        const DWORD woke = ::WaitForMultipleObjects(count, waits, FALSE, Milliseconds(deadline));
        if (woke != WAIT_OBJECT_0 + change || !m_change || Concerned())
            return;
    }
}

void FileChange::Wake()
{
    ::SetEvent(m_wake);
}
