/*
 * Finds handlers by walking the chain of message tables from the object's own class to the root,
 * and runs command handlers found that way.
 */
#include "fw/MessageMap.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const FwMsgMap* CCmdTarget::GetThisMessageMap()
{
    static const FwMsgEntry entries[] = {{0, 0, 0, nullptr}};
    static const FwMsgMap map = {nullptr, entries};
    return &map;
}

const FwMsgMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const FwMsgEntry* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const
{
    // The first match ends the walk, so a derived class's entry hides a base entry with the same
    // three keys.
    for (const FwMsgMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr)
        for (const FwMsgEntry* e = map->entries; e->message != 0; ++e)
            if (e->message == message && e->code == code && e->id == id)
                return e;
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code)
{
    const FwMsgEntry* e = FindMessageEntry(WM_COMMAND, code, id);
    if (e == nullptr)
        return FALSE;
    // Command entries use the Void thunk, which ignores both parameters.
    e->call(this, 0, 0);
    return TRUE;
}
