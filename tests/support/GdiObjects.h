// How many GDI objects (drawing surfaces included) a process holds, for leak checks and benchmarks.
#pragma once

#include <windows.h>

// The objects the process holds now, or -1 if they cannot be counted. Windows counts them itself
// (GetGuiResources); Wine answers 0 there, so under Wine the entries in use in the process's own
// GDI handle table are counted, stock objects included.
long GdiObjectsOf(HANDLE process);
inline long GdiObjectsHere() { return GdiObjectsOf(::GetCurrentProcess()); }

// Whether GetGuiResources counts the GDI objects of this process (Wine 8 answers 0).
bool SystemCountsGdiObjects();
