// CArray: a growable array (CArray<CWnd*, CWnd*> for window pointers); CStringArray of texts.
#pragma once

#include "fw/CString.h"

#include <vector>

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    // New entries are value-initialised (empty strings, null pointers).
    void SetSize(INT_PTR newSize) { m_items.resize(newSize > 0 ? static_cast<size_t>(newSize) : 0); }
    INT_PTR Add(ARG_TYPE item)
    {
        m_items.push_back(item);
        return GetSize() - 1;
    }

    // An index outside the array is a program error; it fails loudly (std::out_of_range).
    const TYPE& GetAt(INT_PTR index) const { return m_items.at(static_cast<size_t>(index)); }
    TYPE& GetAt(INT_PTR index) { return m_items.at(static_cast<size_t>(index)); }
    void SetAt(INT_PTR index, ARG_TYPE item) { m_items.at(static_cast<size_t>(index)) = item; }
    const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
    TYPE& operator[](INT_PTR index) { return GetAt(index); }

private:
    std::vector<TYPE> m_items;
};

using CStringArray = CArray<CString, const CString&>;
