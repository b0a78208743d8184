// CString: a single-byte text string (the system's ANSI code page), with printf-style Format.
#pragma once

#include "fw/Win32.h"

#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text);   // nullptr gives an empty string
    // Copies exactly length characters, so text needs no terminator; null text or a length of zero
    // or less gives an empty string.
    CString(const char* text, int length);
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    // Throws std::out_of_range for an index outside the text, including a negative one, which
    // turns into a huge size_t.
    char GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    // The pointer belongs to the string: changing or destroying the string can invalidate it.
    // Variadic calls do not apply this conversion, so cast to LPCSTR there.
    operator LPCSTR() const { return m_text.c_str(); }

    CString& operator+=(const CString& text);
    CString& operator+=(const char* text);
    CString& operator+=(char c);

    // printf semantics ("%.*lf", "%d", ...); replaces the content.
    void Format(const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

    // Negative, zero or positive as strcmp gives; null compares as empty text.
    int Compare(const char* text) const;

private:
    std::string m_text;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
