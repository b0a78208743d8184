/*
 * Moves a non-empty capture out of the way so that its name can be used again. KeepEarlierCapture
 * reads the file's attributes, turns the last-write time into a LocalStamp through LastWriteStamp,
 * and hands KeepCapture a callback that does the rename. KeepCapture chooses the names and tries
 * the next one while the callback answers NameTaken.
 */
#include "link/EarlierCapture.h"

#include "link/KeptCapture.h"

#include <windows.h>

namespace {

// The local time of the file's last write, by the zone's rules for that date.
bool LastWriteStamp(const FILETIME& lastWrite, LocalStamp& stamp)
{
    SYSTEMTIME utc = {};
    SYSTEMTIME local = {};
    if (!::FileTimeToSystemTime(&lastWrite, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return false;
    stamp = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    return true;
}

}  // namespace

bool KeepEarlierCapture(const char* name)
{
    WIN32_FILE_ATTRIBUTE_DATA file = {};
    if (!::GetFileAttributesExA(name, GetFileExInfoStandard, &file)) {
        // The error is fetched before another call can replace it. Failures other than these two,
        // such as denied access, count as not kept.
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // Both halves of the size are needed: a file of exactly 4 GiB has a low half of 0.
    if ((file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (file.nFileSizeHigh == 0 && file.nFileSizeLow == 0))
        return true;
    LocalStamp stamp = {};
    if (!LastWriteStamp(file.ftLastWriteTime, stamp))
        return false;
    return KeepCapture(name, stamp, [name](const std::string& keptName) {
        // Without MOVEFILE_REPLACE_EXISTING a name that is there is never overwritten.
        if (::MoveFileExA(name, keptName.c_str(), 0))
            return MoveResult::Moved;
        const DWORD error = ::GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveResult::NameTaken
                                                                           : MoveResult::Failed;
    });
}
