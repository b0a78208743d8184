/*
 * Runs a shell script and judges it by the file it writes, which is deleted beforehand so that an
 * old answer cannot count.
 */
#include "UnixScript.h"

#include "FileContent.h"
#include "TestWindows.h"

#include <windows.h>

std::string RunUnixScript(const std::string& script, const std::string& arguments, const std::string& done,
                          const char* expected)
{
    ::DeleteFileA(done.c_str());
    // CreateProcessA takes a writable command line, hence a string of its own.
    std::string command = "/bin/sh " + script + " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "cannot run " + command;
    if (process.hThread)
        ::CloseHandle(process.hThread);
    if (process.hProcess)
        ::CloseHandle(process.hProcess);
    std::string state;
    if (!WaitUntil([&] { return !(state = ReadWholeFile(done)).empty(); }, 15000))
        return command + ": no answer within 15 s";
    // rfind from position 0 matches only at the start, so a trailing newline does no harm.
    return state.rfind(expected, 0) == 0 ? "" : command + ": " + state;
}
