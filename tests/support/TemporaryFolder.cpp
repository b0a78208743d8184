#include "TemporaryFolder.h"

#include "FileContent.h"

#include <windows.h>

TemporaryFolder::TemporaryFolder(const std::string& prefix)
{
    char temp[MAX_PATH] = {};
    ::GetTempPathA(sizeof temp, temp);
    // A folder that already exists is passed over: a run that was killed leaves its folder behind,
    // and Wine soon hands out the same process id again.
    static int counter = 0;
    do {
        m_path = std::string(temp) + prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(++counter);
    } while (!::CreateDirectoryA(m_path.c_str(), nullptr) && ::GetLastError() == ERROR_ALREADY_EXISTS);
}

TemporaryFolder::~TemporaryFolder()
{
    for (const std::string& name : Names()) {
        const std::string path = Path(name);
        if (!::DeleteFileA(path.c_str()))
            ::RemoveDirectoryA(path.c_str());
    }
    ::RemoveDirectoryA(m_path.c_str());
}

std::set<std::string> TemporaryFolder::Names() const
{
    return NamesIn(m_path);
}
