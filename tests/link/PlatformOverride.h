// PlatformOverride: swaps some of CCommPort's platform calls for one test and counts its closes.
#pragma once

#include "link/CommPortPlatform.h"

#include <map>
#include <mutex>

// Restores the real calls when it goes. Closes are counted per handle, from any thread (the
// acquisition's reader closes the port on its own thread).
class PlatformOverride
{
public:
    PlatformOverride() : m_saved(TheCommPortPlatform())
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_closes.clear();
        TheCommPortPlatform().closeHandle = &CountedClose;
    }
    ~PlatformOverride() { TheCommPortPlatform() = m_saved; }
    PlatformOverride(const PlatformOverride&) = delete;
    PlatformOverride& operator=(const PlatformOverride&) = delete;

    static int ClosesOf(HANDLE handle)
    {
        std::lock_guard<std::mutex> lock(s_lock);
        return s_closes[handle];
    }
    static int TotalCloses()
    {
        std::lock_guard<std::mutex> lock(s_lock);
        int total = 0;
        for (const auto& entry : s_closes)
            total += entry.second;
        return total;
    }

    static BOOL WINAPI FailState(HANDLE, LPDCB) { return FALSE; }
    static BOOL WINAPI FailTimeouts(HANDLE, LPCOMMTIMEOUTS) { return FALSE; }
    static BOOL WINAPI AcceptState(HANDLE, LPDCB) { return TRUE; }
    static BOOL WINAPI AcceptTimeouts(HANDLE, LPCOMMTIMEOUTS) { return TRUE; }

private:
    static BOOL WINAPI CountedClose(HANDLE handle)
    {
        {
            std::lock_guard<std::mutex> lock(s_lock);
            ++s_closes[handle];
        }
        return ::CloseHandle(handle);
    }

    CommPortPlatform m_saved;
    static inline std::mutex s_lock;
    static inline std::map<HANDLE, int> s_closes;
};

// While it lives, the time-outs that a port writes reach the platform with the read time-out
// shortened to readTimeoutMs: for tests that only need a stream to end. The port still records
// what it was asked.
class ShortReadTimeout
{
public:
    explicit ShortReadTimeout(DWORD readTimeoutMs) : m_saved(TheCommPortPlatform().setCommTimeouts)
    {
        s_readTimeoutMs = readTimeoutMs;
        TheCommPortPlatform().setCommTimeouts = &Shortened;
    }
    ~ShortReadTimeout() { TheCommPortPlatform().setCommTimeouts = m_saved; }
    ShortReadTimeout(const ShortReadTimeout&) = delete;
    ShortReadTimeout& operator=(const ShortReadTimeout&) = delete;

private:
    static BOOL WINAPI Shortened(HANDLE handle, LPCOMMTIMEOUTS timeouts)
    {
        COMMTIMEOUTS shortened = *timeouts;
        shortened.ReadTotalTimeoutMultiplier = s_readTimeoutMs;
        return ::SetCommTimeouts(handle, &shortened);
    }

    BOOL(WINAPI* m_saved)(HANDLE, LPCOMMTIMEOUTS);
    static inline DWORD s_readTimeoutMs = 0;
};
