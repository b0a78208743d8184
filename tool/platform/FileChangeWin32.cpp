#include "tool/platform/FileChange.h"

#include "tool/platform/Files.h"
#include "tool/platform/StopSignalPlatform.h"
#include "tool/platform/Win32Support.h"

#include <filesystem>

namespace {

// Names come and go, sizes and times change: what a writer, an emptying or a rename does.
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

// One read of the folder's changes under way at a time, into a buffer that stays until it ends.
struct FileChange::Changes {
    Win32Handle folder;
    Win32Handle done{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED read = {};
    bool pending = false;
    alignas(DWORD) char buffer[16 * 1024];

    bool Start()
    {
        read = {};
        read.hEvent = done.Get();
        ::ResetEvent(done.Get());
        pending = ::ReadDirectoryChangesW(folder.Get(), buffer, sizeof buffer, FALSE, kFolderChanges, nullptr, &read,
                                          nullptr) != 0;
        return pending;
    }
    // False when the read failed; size 0 when more changed than the buffer holds.
    bool Finish(DWORD& size)
    {
        pending = false;
        return ::GetOverlappedResult(folder.Get(), &read, &size, FALSE) != 0;
    }
    ~Changes()
    {
        DWORD ignored = 0;
        if (pending) {
            ::CancelIoEx(folder.Get(), &read);
            ::GetOverlappedResult(folder.Get(), &read, &ignored, TRUE);
        }
    }
};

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
    m_changes.reset();
    if (m_wake)
        ::CloseHandle(m_wake);
}

bool FileChange::Arm()
{
    if (m_folder.empty() || m_changes)
        return true;
    auto changes = std::make_unique<Changes>();
    changes->folder = Win32Handle(::CreateFileA(m_folder.c_str(), FILE_LIST_DIRECTORY,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!changes->folder || !changes->done || !changes->Start()) {
        m_problem = Win32Message(::GetLastError());
        return false;
    }
    m_problem.clear();
    m_changes = std::move(changes);
    return true;
}

bool FileChange::Concerned()
{
    DWORD size = 0;
    const bool read = m_changes->Finish(size);
    // Nothing read (more changes than the buffer holds) tells no names.
    bool concerned = !read || size == 0;
    for (DWORD at = 0; read && at < size;) {
        const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(m_changes->buffer + at);
        const int length = static_cast<int>(change->FileNameLength / sizeof(WCHAR));
        char name[MAX_PATH * 3];
        const int got = ::WideCharToMultiByte(CP_ACP, 0, change->FileName, length, name, sizeof name, nullptr, nullptr);
        // A short name (8.3) is not told apart from the file's.
        const std::string changed(name, got > 0 ? got : 0);
        if (m_name.empty() || changed.find('~') != std::string::npos ||
            ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, changed.c_str(), -1, m_name.c_str(), -1) == CSTR_EQUAL)
            concerned = true;
        if (change->NextEntryOffset == 0)
            break;
        at += change->NextEntryOffset;
    }
    // The next read; a folder gone meanwhile is watched afresh by its path.
    if (!read || !m_changes->Start()) {
        m_changes.reset();
        concerned = true;
    }
    return concerned;
}

void FileChange::Wait(Clock::time_point deadline)
{
    // A folder watched anew may have changed while it was not: one more look at once.
    const bool watched = m_changes || m_folder.empty();
    if (!Arm())
        deadline = std::min(deadline, Clock::now() + kPollInterval);
    else if (!watched)
        return;
    HANDLE waits[3] = {m_wake};
    DWORD count = 1;
    if (HANDLE stop = StopNotedEvent())
        waits[count++] = stop;
    const DWORD change = count;
    if (m_changes)
        waits[count++] = m_changes->done.Get();
    for (;;) {
        const DWORD woke = ::WaitForMultipleObjects(count, waits, FALSE, Milliseconds(deadline));
        if (woke != WAIT_OBJECT_0 + change || Concerned())
            return;
    }
}

void FileChange::Wake()
{
    ::SetEvent(m_wake);
}
