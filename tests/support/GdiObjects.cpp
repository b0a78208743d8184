/*
 * Counts a process's GDI objects by asking GetGuiResources and, when that answers 0, by copying
 * the process's GDI handle table out of its memory and counting the entries whose type is set.
 */
#include "GdiObjects.h"

#include <winternl.h>

#include <cstddef>
#include <vector>

namespace {

// One entry of a process's GDI handle table, which its process environment block points to, as
// laid out on 64-bit Windows and Wine: an entry in use has a type.
struct GdiHandleEntry {
    ULONGLONG object;
    ULONG owner;
    USHORT unique;
    UCHAR type;
    UCHAR flags;
    ULONGLONG user;
};
// The table is copied as raw bytes into an array of this struct, so its size must match exactly: 8
// + 4 + 2 + 1 + 1 + 8 = 24.
static_assert(sizeof(GdiHandleEntry) == 24, "the table's entry layout");
constexpr std::size_t kGdiHandleEntries = 0x10000;
constexpr std::size_t kPebGdiTableOffset = 0xF8;

long TableEntriesInUse(HANDLE process)
{
    using QueryFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    ULONG size = 0;
    if (!query || query(process, ProcessBasicInformation, &basic, sizeof basic, &size) != 0)
        return -1;
    ULONGLONG table = 0;
    // The environment block lies in the address space of the process asked about, so its table
    // pointer is fetched with ReadProcessMemory and not by dereferencing.
    if (!::ReadProcessMemory(process, reinterpret_cast<const char*>(basic.PebBaseAddress) + kPebGdiTableOffset,
                             &table, sizeof table, nullptr) ||
        table == 0)
        return -1;
    // 65536 entries of 24 bytes are 1.5 MiB, hence the heap. A copy that fails gives -1 and not a
    // count that is too low.
    std::vector<GdiHandleEntry> entries(kGdiHandleEntries);
    if (!::ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(),
                             entries.size() * sizeof(GdiHandleEntry), nullptr))
        return -1;
    long used = 0;
    for (const GdiHandleEntry& entry : entries)
        used += entry.type != 0;
    return used;
}

}  // namespace

long GdiObjectsOf(HANDLE process)
{
    const DWORD counted = ::GetGuiResources(process, GR_GDIOBJECTS);
    return counted != 0 ? static_cast<long>(counted) : TableEntriesInUse(process);
}

bool SystemCountsGdiObjects() { return ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS) != 0; }
