// The monitor's dialog templates as they must stand in the resources, and checks against them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ExpectedControl {
    int id;
    std::string className;   // a predefined class is given by its ordinal, e.g. "#130" for STATIC
    std::string text;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
};

struct ExpectedTemplate {
    int id;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    std::string caption;
    std::vector<ExpectedControl> controls;
};

const ExpectedTemplate& MainDialogTemplate();
const ExpectedTemplate& PageOneTemplate();
const ExpectedTemplate& PageTwoTemplate();

// Compares the control windows of a dialog created from the template, in creation order, with
// the template's controls: ids, and positions and sizes in pixels as MapDialogRect maps them.
void ExpectControlsAsInTemplate(HWND dialog, const ExpectedTemplate& expected);
