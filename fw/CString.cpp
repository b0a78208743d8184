/*
 * Edits and compares the std::string inside CString, taking null text as empty. Concatenation
 * works by += on a copy of the left operand, and the comparison operators all come down to
 * Compare.
 */
#include "fw/CString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

CString::CString(const char* text) : m_text(text ? text : "") {}

CString::CString(const char* text, int length) : m_text(text && length > 0 ? std::string(text, length) : std::string()) {}

CString& CString::operator=(const char* text)
{
    m_text = text ? text : "";
    return *this;
}

CString& CString::operator+=(const CString& text)
{
    m_text += text.m_text;
    return *this;
}

CString& CString::operator+=(const char* text)
{
    if (text)
        m_text += text;
    return *this;
}

CString& CString::operator+=(char c)
{
    m_text += c;
    return *this;
}

void CString::Format(const char* format, ...)
{
    // The first vsnprintf only measures and uses up its argument list, so it gets a copy. With
    // "%d" and 42 it returns 2; the buffer takes 3 characters for the terminator, and resize drops
    // that again. The old text is replaced last, so an argument may point into it.
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        m_text.clear();
    } else {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(length));
        m_text = std::move(text);
    }
    va_end(args);
}

// Compares bytes up to the first null character, so text after an embedded one is ignored.
int CString::Compare(const char* text) const { return std::strcmp(m_text.c_str(), text ? text : ""); }

CString operator+(const CString& a, const CString& b) { return CString(a) += b; }
CString operator+(const CString& a, const char* b) { return CString(a) += b; }
CString operator+(const char* a, const CString& b) { return CString(a) += b; }

bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
