// COwnedHandle: the one handle a wrapper owns, released by the system call that goes with its
// kind (DeleteDC, DeleteObject) when it is deleted or the owner goes.
#pragma once

#include "fw/Win32.h"

// Reads as the raw handle, so that a wrapper's public handle field passes straight to Win32.
template <class Handle, BOOL(WINAPI* ReleaseHandle)(Handle)>
class COwnedHandle {
public:
    COwnedHandle() = default;
    ~COwnedHandle() { Delete(); }
    COwnedHandle(const COwnedHandle&) = delete;
    COwnedHandle& operator=(const COwnedHandle&) = delete;

    // Takes ownership of handle; FALSE (and nothing taken) if it is null or one is already held.
    BOOL Attach(Handle handle)
    {
        if (handle == nullptr || m_handle != nullptr)
            return FALSE;
        m_handle = handle;
        return TRUE;
    }
    // Gives up ownership without releasing.
    Handle Detach()
    {
        Handle handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    // FALSE if nothing was held or the system refused.
    BOOL Delete()
    {
        if (m_handle == nullptr)
            return FALSE;
        return ReleaseHandle(Detach());
    }
    operator Handle() const { return m_handle; }

private:
    Handle m_handle = nullptr;
};
