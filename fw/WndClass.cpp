/*
 * Registers a window class for each distinct set of attributes and returns its name, reusing the
 * name when the same set is asked for again.
 */
#include "fw/CWinApp.h"

#include <cstdio>
#include <list>
#include <mutex>

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    static std::mutex lock;
    static std::list<std::string> registered;   // node-based: each name stays where it is

    HINSTANCE instance = AfxGetInstanceHandle();
    char name[128];
    // Every attribute goes into the name, so equal names mean equal classes.
    std::snprintf(name, sizeof name, "Fw:%p:%x:%p:%p:%p", static_cast<void*>(instance), classStyle,
                  static_cast<void*>(cursor), static_cast<void*>(background), static_cast<void*>(icon));

    // Held from the search through the insertion, so two threads cannot both add the same name.
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string& existing : registered)
        if (existing == name)
            return existing.c_str();

    WNDCLASSA wc = {};
    wc.style = classStyle;
    wc.lpfnWndProc = ::DefWindowProcA;   // the layer routes every window of the class itself
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    // An existing class of this name has the same attributes, so it serves as well.
    if (!::RegisterClassA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    registered.emplace_back(name);
    return registered.back().c_str();
}
