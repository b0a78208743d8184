#include "tool/platform/HookProcess.h"

#include "tool/platform/Win32Support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

namespace {

// How long a command that has been ended may take to go.
constexpr DWORD kEndMs = 5000;

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The caller's environment with the fields added, as the block CreateProcess takes: sorted by
// name without regard to case, each "NAME=value" ended by a zero, the whole by another.
std::string EnvironmentBlock(const Environment& fields)
{
    std::vector<std::string> entries;
    if (char* block = ::GetEnvironmentStringsA()) {
        for (const char* entry = block; *entry; entry += std::char_traits<char>::length(entry) + 1) {
            const std::string text = entry;
            // Entries such as "=C:=C:\" carry the current folder of each drive.
            const std::string name = text.substr(0, text.find('=', 1));
            bool replaced = false;
            for (const auto& field : fields)
                replaced = replaced || SameName(field.first, name);
            if (!replaced)
                entries.push_back(text);
        }
        ::FreeEnvironmentStringsA(block);
    }
    for (const auto& [name, value] : fields)
        entries.push_back(name + "=" + value);
    std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
        });
    });
    std::string block;
    for (const std::string& entry : entries)
        block.append(entry).push_back('\0');
    block.push_back('\0');
    return block;
}

// Both ends owned; only the child's end is inherited.
bool MakePipe(Win32Handle& parentEnd, Win32Handle& childEnd, bool childReads)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    parentEnd.Reset(childReads ? writeEnd : readEnd);
    childEnd.Reset(childReads ? readEnd : writeEnd);
    return ::SetHandleInformation(parentEnd.Get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

int CommandNotFoundStatus()
{
    return 9009;
}

HookOutcome RunHook(const std::string& command, const Environment& fields, const std::string& input,
                    std::chrono::milliseconds timeout, std::size_t keep)
{
    HookOutcome outcome;
    Win32Handle inputWrite, inputRead, outputRead, outputWrite;
    if (!MakePipe(inputWrite, inputRead, true) || !MakePipe(outputRead, outputWrite, false)) {
        outcome.error = Win32Message(::GetLastError());
        return outcome;
    }
    // Everything the command starts belongs to its job and ends with it.
    Win32Handle job(::CreateJobObjectA(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        outcome.error = Win32Message(::GetLastError());
        return outcome;
    }

    const char* comspec = std::getenv("ComSpec");
    const std::string shell = comspec && *comspec ? comspec : "cmd.exe";
    // /s: cmd takes what stands between the outer quotes as the command, unchanged.
    std::string line = "\"" + shell + "\" /d /s /c \"" + command + "\"";
    std::string environment = EnvironmentBlock(fields);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead.Get();
    startup.hStdOutput = outputWrite.Get();
    startup.hStdError = outputWrite.Get();
    PROCESS_INFORMATION started = {};
    if (!::CreateProcessA(shell.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                          environment.data(), nullptr, &startup, &started)) {
        outcome.error = Win32Message(::GetLastError());
        return outcome;
    }
    Win32Handle process(started.hProcess), thread(started.hThread);
    // Outside its job the command would outlive its time-out, and so would what it starts: it is
    // ended before it has run. Windows before 8 puts no job inside another, so there a watch that
    // runs in a job of its own (started by a scheduler, say) runs no command, and says why.
    if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
        outcome.error = "no job of its own could take it (" + Win32Message(::GetLastError()) + ")";
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), kEndMs);
        return outcome;
    }
    ::ResumeThread(thread.Get());
    inputRead.Reset();
    outputWrite.Reset();

    // The writer closes its end once done: the command reads to the end of its input.
    std::thread writer([&input, end = std::move(inputWrite)] {
        DWORD put = 0;
        for (std::size_t written = 0; written < input.size(); written += put)
            if (!::WriteFile(end.Get(), input.data() + written, static_cast<DWORD>(input.size() - written), &put, nullptr))
                break;
    });
    std::thread reader([&outcome, keep, handle = outputRead.Get()] {
        char buffer[16384];
        DWORD got = 0;
        while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            if (outcome.output.size() < keep)
                outcome.output.append(buffer, std::min<std::size_t>(got, keep - outcome.output.size()));
            outcome.outputBytes += got;
        }
    });
    // A time-out beyond what one wait takes (49 days) is cut to it rather than taken as none.
    const DWORD timeoutMs = static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
    const bool ended = ::WaitForSingleObject(process.Get(), timeoutMs) == WAIT_OBJECT_0;
    // Ends the command on a time-out, and whatever it left running in any case; with them go the
    // last ends of the pipes, which ends the writer and the reader.
    ::TerminateJobObject(job.Get(), 1);
    ::WaitForSingleObject(process.Get(), kEndMs);
    writer.join();
    reader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    outcome.end = ended ? HookOutcome::End::Exited : HookOutcome::End::TimedOut;
    outcome.code = static_cast<int>(code);
    return outcome;
}
