// CCmdTarget and the message maps: tables that bind window messages, commands and
// notifications to member handlers, each table chained to its base class's table.
#pragma once

#include "fw/RuntimeClass.h"

#include <type_traits>

class CCmdTarget;

// Calls one handler with the message's parameters unpacked; returns the message's result.
using FwThunkFn = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct FwMsgEntry {
    UINT message;   // 0 ends a table
    UINT code;      // notification code (WM_COMMAND, WM_NOTIFY and their reflected forms)
    UINT id;        // control or command id (WM_COMMAND, WM_NOTIFY)
    FwThunkFn call;
};

struct FwMsgMap {
    const FwMsgMap* (*base)();   // nullptr for the root table
    const FwMsgEntry* entries;
};

// A notification that the parent sends back to the control it came from is looked up
// under this offset added to the original message.
constexpr UINT FW_REFLECT_BASE = 0xBC00;

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // The first entry along the chain of tables, this class's first.
    const FwMsgEntry* FindMessageEntry(UINT message, UINT code, UINT id) const;
    // Runs the command handler for id, if the table chain has one.
    virtual BOOL OnCmdMsg(UINT id, UINT code);

    virtual const FwMsgMap* GetMessageMap() const;

protected:
    static const FwMsgMap* GetThisMessageMap();
};

// Handler thunks: one per (class, handler), type-checked against the handler's signature.
template <class Owner, auto Fn>
struct FwThunk {
    static Owner* Self(CCmdTarget* t) { return static_cast<Owner*>(t); }
    static LRESULT Void(CCmdTarget* t, WPARAM, LPARAM) { (Self(t)->*Fn)(); return 0; }
    static LRESULT Size(CCmdTarget* t, WPARAM w, LPARAM l)
    {
        (Self(t)->*Fn)(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
        return 0;
    }
    static LRESULT Move(CCmdTarget* t, WPARAM, LPARAM l)
    {
        (Self(t)->*Fn)(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
        return 0;
    }
    static LRESULT Timer(CCmdTarget* t, WPARAM w, LPARAM) { (Self(t)->*Fn)(static_cast<UINT_PTR>(w)); return 0; }
    static LRESULT ShowWindow(CCmdTarget* t, WPARAM w, LPARAM l)
    {
        (Self(t)->*Fn)(static_cast<BOOL>(w), static_cast<UINT>(l));
        return 0;
    }
    static LRESULT QueryDragIcon(CCmdTarget* t, WPARAM, LPARAM)
    {
        HCURSOR cursor = (Self(t)->*Fn)();
        return reinterpret_cast<LRESULT>(cursor);
    }
    static LRESULT Notify(CCmdTarget* t, WPARAM, LPARAM l)
    {
        LRESULT result = 0;
        (Self(t)->*Fn)(reinterpret_cast<NMHDR*>(l), &result);
        return result;
    }
};

// In the class declaration.
#define DECLARE_MESSAGE_MAP()                                  \
protected:                                                     \
    static const FwMsgMap* GetThisMessageMap();                \
    const FwMsgMap* GetMessageMap() const override;

// In one source file. Handlers of ON_COMMAND, ON_BN_CLICKED, ON_NOTIFY, ON_NOTIFY_REFLECT and
// ON_CONTROL_REFLECT are named as member pointers: ON_BN_CLICKED(1010, &CMyDlg::OnRunStop).
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
    const FwMsgMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const FwMsgMap* theClass::GetThisMessageMap()                                  \
    {                                                                              \
        using ThisClass = theClass;                                                \
        using TheBaseClass = baseClass;                                            \
        static const FwMsgEntry entries[] = {

#define END_MESSAGE_MAP()                                                          \
            {0, 0, 0, nullptr}};                                                   \
        static_assert(std::is_base_of<TheBaseClass, ThisClass>::value,            \
                      "the base of a message map must be a base class");          \
        static const FwMsgMap map = {&TheBaseClass::GetThisMessageMap, entries};   \
        return &map;                                                               \
    }

#define ON_WM_PAINT()         {WM_PAINT, 0, 0, &FwThunk<ThisClass, &ThisClass::OnPaint>::Void},
#define ON_WM_SIZE()          {WM_SIZE, 0, 0, &FwThunk<ThisClass, &ThisClass::OnSize>::Size},
#define ON_WM_MOVE()          {WM_MOVE, 0, 0, &FwThunk<ThisClass, &ThisClass::OnMove>::Move},
#define ON_WM_TIMER()         {WM_TIMER, 0, 0, &FwThunk<ThisClass, &ThisClass::OnTimer>::Timer},
#define ON_WM_SHOWWINDOW()    {WM_SHOWWINDOW, 0, 0, &FwThunk<ThisClass, &ThisClass::OnShowWindow>::ShowWindow},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, &FwThunk<ThisClass, &ThisClass::OnQueryDragIcon>::QueryDragIcon},

// Commands: menu items, accelerators and control notifications with code 0 (button clicks).
#define ON_COMMAND(id, memberFxn)    {WM_COMMAND, 0, static_cast<UINT>(id), &FwThunk<ThisClass, memberFxn>::Void},
#define ON_BN_CLICKED(id, memberFxn) {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), &FwThunk<ThisClass, memberFxn>::Void},
// WM_NOTIFY from child id, handled by the parent: void handler(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, memberFxn) \
    {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), &FwThunk<ThisClass, memberFxn>::Notify},
// A control's own notifications, sent back to it by its parent.
#define ON_NOTIFY_REFLECT(code, memberFxn) \
    {FW_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, &FwThunk<ThisClass, memberFxn>::Notify},
#define ON_CONTROL_REFLECT(code, memberFxn) \
    {FW_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, &FwThunk<ThisClass, memberFxn>::Void},
