// CObject and CRuntimeClass: the class name and base of a framework object, known at run time.
#pragma once

#include "fw/Win32.h"

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    // Null in CObject's record, which ends the walk in IsDerivedFrom.
    CRuntimeClass* m_pBaseClass;

    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

// Pastes the bare class name: RUNTIME_CLASS(CObject) gives (&CObject::classCObject), so a
// qualified name does not work.
#define RUNTIME_CLASS(theClass) (&theClass::class##theClass)

// Leaves the access at public, so members declared after it need their own specifier.
#define DECLARE_DYNAMIC(theClass)                    \
public:                                              \
    static CRuntimeClass class##theClass;            \
    CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(theClass, baseClass)                                     \
    CRuntimeClass theClass::class##theClass = {#theClass, RUNTIME_CLASS(baseClass)}; \
    CRuntimeClass* theClass::GetRuntimeClass() const { return RUNTIME_CLASS(theClass); }

class CObject {
public:
    static CRuntimeClass classCObject;
    // Virtual, so that IsKindOf starts from the object's actual class.
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    BOOL IsKindOf(const CRuntimeClass* cls) const;
};
