/*
 * Sets up what COM1 and COM2 lead to by writing a shell script into the ports folder and running
 * it with a start, absent or stop argument, then talks to the far end through Win32 serial calls.
 * Constructors keep the script's error text, and an empty text means ready; destructors run the
 * stop step. Start and absent also begin with that step, so links left by an earlier run are
 * cleared first. Both classes use the same folder, links and process id file, so only one object
 * of either class can be in use at a time.
 */
#include "NullModem.h"

#include "FileContent.h"
#include "UnixScript.h"
#include "WinePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// start [loopback] | absent | stop, run by /bin/sh in the ports folder.
const char kScript[] = R"sh(PATH=/usr/bin:/bin
cd "$(dirname "$0")" || exit 1
stop() {
  # socat removes its links as it ends.
  if [ -f nullmodem.pid ] && kill "$(cat nullmodem.pid)" 2>/dev/null; then
    for _ in $(seq 200); do [ -L COM1 ] || [ -L COM2 ] || break; sleep 0.05; done
  fi
  rm -f nullmodem.pid COM1 COM2
}
case "$1" in
stop)
  stop
  echo stopped > nullmodem.done ;;
absent)
  stop
  ln -s . COM1 && ln -s . COM2 && echo absent > nullmodem.done ;;
start)
  stop
  far=pty,raw,echo=0,link=COM2
  [ "$2" = loopback ] && far=PIPE
  : > nullmodem.log
  setsid timeout 900 socat -d -d pty,raw,echo=0,link=COM1 "$far" </dev/null >/dev/null 2>nullmodem.log &
  echo $! > nullmodem.pid
  for _ in $(seq 200); do grep -q "starting data transfer loop" nullmodem.log && break; sleep 0.02; done
  for port in COM1 COM2; do
    [ -L $port ] && setsid sh -c "exec sleep 900 <$port" >/dev/null 2>&1 &
  done
  grep -q "starting data transfer loop" nullmodem.log && echo started > nullmodem.done ;;
esac
)sh";

std::string PortsFolder()
{
    const char* folder = std::getenv("MONITOR_PORTS_DIR");
    // A null result must not reach std::string, so an unset variable becomes an empty folder name,
    // which RunPortsScript reports as an error.
    return folder ? folder : "";
}

std::string PortsPath(const char* name)
{
    return WindowsPath(PortsFolder() + "/" + name);
}

// Runs the script with arguments and waits for it to report expected; the error otherwise.
std::string RunPortsScript(const char* arguments, const char* expected)
{
    if (PortsFolder().empty())
        return "MONITOR_PORTS_DIR is not set";
    // Binary mode keeps the bare line feeds; text mode would add carriage returns, which the shell
    // would read as part of the commands.
    FILE* script = std::fopen(PortsPath("nullmodem.sh").c_str(), "wb");
    if (!script)
        return "cannot write " + PortsPath("nullmodem.sh");
    // The - 1 leaves out the literal's terminating zero.
    std::fwrite(kScript, 1, sizeof kScript - 1, script);
    std::fclose(script);

    // The script's own path is passed in Unix form, while the file it reports through is given as
    // a Windows path.
    const std::string error =
        RunUnixScript(PortsFolder() + "/nullmodem.sh", arguments, PortsPath("nullmodem.done"), expected);
    return error.empty() ? error : error + "; socat: " + ReadWholeFile(PortsPath("nullmodem.log"));
}

}  // namespace

NullModem::NullModem(Kind kind) : m_farEnd(INVALID_HANDLE_VALUE)
{
    m_error = RunPortsScript(kind == Kind::LoopBack ? "start loopback" : "start", "started");
    // With a loopback no COM2 exists, so m_farEnd stays invalid and the destructor skips closing
    // it.
    if (!m_error.empty() || kind == Kind::LoopBack)
        return;
    m_farEnd = ::CreateFileA("//./COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_farEnd == INVALID_HANDLE_VALUE)
        m_error = "cannot open COM2";
}

NullModem::~NullModem()
{
    // The test's handle on COM2 is closed before the script takes the pair down.
    if (m_farEnd != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_farEnd);
    RunPortsScript("stop", "stopped");
}

AbsentPorts::AbsentPorts() : m_error(RunPortsScript("absent", "absent")) {}

AbsentPorts::~AbsentPorts()
{
    RunPortsScript("stop", "stopped");
}

bool NullModem::Send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(m_farEnd, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent), &written, nullptr))
            return false;
        // A write may accept fewer bytes than offered, so the next one starts behind those already
        // taken.
        sent += written;
    }
    return true;
}

bool NullModem::ReadWithTimeout(char* buffer, DWORD size, DWORD timeoutMs, DWORD& count)
{
    // Only the constant total read timeout is set, so a read waits up to timeoutMs whatever its
    // size. All zeros would mean no timeout at all; Receive avoids that by stopping once no time
    // is left.
    COMMTIMEOUTS timeouts = {0, 0, timeoutMs, 0, 0};
    count = 0;
    return ::SetCommTimeouts(m_farEnd, &timeouts) && ::ReadFile(m_farEnd, buffer, size, &count, nullptr);
}

std::string NullModem::Receive(std::size_t count, DWORD timeoutMs)
{
    std::string received;
    const DWORD start = ::GetTickCount();
    char buffer[4096];
    while (received.size() < count) {
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs)
            break;
        // Asking for no more than is still missing leaves later bytes for the next call: a count
        // of 5000 is read as at most 4096 bytes, then the rest.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, count - received.size()));
        DWORD got = 0;
        if (!ReadWithTimeout(buffer, wanted, timeoutMs - elapsed, got))
            break;
        // A read that timed out succeeds with got at 0; nothing is added and the elapsed time then
        // ends the loop.
        received.append(buffer, got);
    }
    return received;
}

std::string NullModem::SentUntilNow(DWORD timeoutMs)
{
    // The programs under test send only letters.
    const char marker = '\x7F';
    const HANDLE comOne = ::CreateFileA("//./COM1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    const bool marked = comOne != INVALID_HANDLE_VALUE && ::WriteFile(comOne, &marker, 1, &written, nullptr) &&
                        written == 1;
    if (comOne != INVALID_HANDLE_VALUE)
        ::CloseHandle(comOne);
    if (!marked) {
        ADD_FAILURE() << "cannot write a marker to COM1";
        return "";
    }
    std::string received;
    const DWORD start = ::GetTickCount();
    std::size_t end;
    while ((end = received.find(marker)) == std::string::npos) {
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs) {
            ADD_FAILURE() << "the marker written to COM1 did not arrive";
            return received;
        }
        // Reading one byte at a time stops exactly at the marker, so anything written behind it
        // stays unread for a later call.
        received += Receive(1, timeoutMs - elapsed);
    }
    // The marker itself is dropped: "AB" followed by the marker returns "AB", and a marker
    // arriving first returns an empty string.
    return received.substr(0, end);
}
