// The 32-bit word that holds the DCB's flag bits, and the rule Configure rewrites it by.
#pragma once

#include "fw/Win32.h"

#include <cstddef>
#include <cstring>

// The flag bits sit between BaudRate and wReserved; the compiler lays the bitfields out as one
// 32-bit word there, so arithmetic on the word is arithmetic on the flags.
static_assert(offsetof(DCB, wReserved) == offsetof(DCB, BaudRate) + 2 * sizeof(DWORD),
              "DCB flag bits are expected in one 32-bit word after BaudRate");

constexpr std::size_t kDcbFlagOffset = offsetof(DCB, BaudRate) + sizeof(DWORD);

inline DWORD DcbFlagWord(const DCB& dcb)
{
    DWORD word;
    std::memcpy(&word, reinterpret_cast<const char*>(&dcb) + kDcbFlagOffset, sizeof word);
    return word;
}

inline void SetDcbFlagWord(DCB& dcb, DWORD word)
{
    std::memcpy(reinterpret_cast<char*>(&dcb) + kDcbFlagOffset, &word, sizeof word);
}

// Binary mode and abort-on-error on; parity checking from the lowest bit of parityCheck; CTS, DSR
// and XON/XOFF flow control, DSR sensitivity and null stripping off; DTR and RTS disabled.
// fTXContinueOnXoff, fErrorChar and the unused high bits keep their values.
constexpr DWORD ConfiguredDcbFlagWord(DWORD old, int parityCheck)
{
    return (old & 0xFFFFC481u) | 0x4001u | ((static_cast<DWORD>(parityCheck) & 1u) << 1);
}
