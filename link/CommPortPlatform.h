// The platform calls of CCommPort that tests replace to reach its failure paths.
#pragma once

#include "fw/Win32.h"

struct CommPortPlatform
{
    BOOL(WINAPI* getCommState)(HANDLE, LPDCB);
    BOOL(WINAPI* setCommState)(HANDLE, LPDCB);
    BOOL(WINAPI* getCommTimeouts)(HANDLE, LPCOMMTIMEOUTS);
    BOOL(WINAPI* setCommTimeouts)(HANDLE, LPCOMMTIMEOUTS);
    BOOL(WINAPI* closeHandle)(HANDLE);
};

// The real functions unless a test has swapped some of them.
CommPortPlatform& TheCommPortPlatform();
