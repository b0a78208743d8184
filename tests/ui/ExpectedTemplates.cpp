/*
 * Keeps the expected contents of three dialog templates as tables in dialog units, and walks a
 * live dialog's child windows to compare them with such a table. Each table is built on the first
 * call of its function and the same object is returned afterwards, so references to it stay valid
 * for later tests. The walk pairs windows with rows by position, not by id, so the rows must stand
 * in the template's own order.
 */
#include "ExpectedTemplates.h"

#include <gtest/gtest.h>

namespace {

constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kPlaceholder = 0x50001007;
constexpr DWORD kPageStyleOne = 0x80800048;
constexpr DWORD kPageStyleTwo = 0x80000048;

// Only the id and the rectangle vary between placeholders. The class is spelled "#130" because the
// template reader in the resource tests turns an ordinal into that form.
ExpectedControl Placeholder(int id, short x, short y, short cx, short cy)
{
    return {id, "#130", "", kPlaceholder, 0, x, y, cx, cy};
}

}  // namespace

// The last two rows share the id -1, so only their place in the list tells them apart.
const ExpectedTemplate& MainDialogTemplate()
{
    static const ExpectedTemplate t = {
        102,
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_MODALFRAME |
            DS_SETFONT | DS_FIXEDSYS,
        WS_EX_APPWINDOW,
        0, 0, 638, 409,
        "Halcyra Research Inc.",
        {
            {1000, "SysTabControl32", "", WS_CHILD | WS_VISIBLE | WS_BORDER, WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE,
             49, 7, 588, 400},
            {1010, "#128", "RunStop", kButton, 0, 7, 14, 40, 24},
            {1012, "#128", "Test", kButton, 0, 7, 42, 30, 14},
            {1013, "#128", "Quit", kButton, 0, 7, 61, 30, 14},
            {1014, "#128", "Exit", kButton, 0, 7, 84, 30, 14},
            {-1, "#130", "", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 0, 239, 348, 108, 52},
            {-1, "#130", "", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, 0, 230, 342, 75, 48},
        }};
    return t;
}

// The ids do not simply rise (1007, 1011, 1008, ...); sorting the rows would break the comparison
// by index.
const ExpectedTemplate& PageOneTemplate()
{
    static const ExpectedTemplate t = {
        130, kPageStyleOne, WS_EX_CLIENTEDGE, 0, 0, 562, 363, "",
        {
            Placeholder(1007, 1, 0, 134, 57),    Placeholder(1011, 140, 0, 131, 57),
            Placeholder(1008, 275, 0, 135, 57),  Placeholder(1009, 428, 0, 130, 57),
            Placeholder(1010, 2, 63, 134, 57),   Placeholder(1012, 144, 63, 127, 57),
            Placeholder(1013, 275, 62, 134, 57), Placeholder(1014, 425, 63, 134, 57),
            Placeholder(1015, 3, 129, 130, 57),  Placeholder(1016, 139, 126, 139, 60),
            Placeholder(1017, 281, 128, 140, 57), Placeholder(1018, 425, 128, 131, 57),
            Placeholder(1019, 5, 194, 131, 57),  Placeholder(1020, 143, 194, 137, 57),
            Placeholder(1021, 285, 193, 133, 57), Placeholder(1022, 423, 194, 135, 57),
        }};
    return t;
}

const ExpectedTemplate& PageTwoTemplate()
{
    static const ExpectedTemplate t = {
        131, kPageStyleTwo, WS_EX_CLIENTEDGE, 0, 0, 593, 410, "",
        {
            Placeholder(1007, 0, 0, 565, 49),
            Placeholder(1011, 0, 55, 565, 49),
            Placeholder(1008, 0, 110, 565, 49),
            Placeholder(1009, 0, 166, 565, 49),
            Placeholder(1010, 0, 222, 565, 49),
            Placeholder(1012, 0, 274, 565, 49),
            Placeholder(1013, 1, 330, 565, 49),
        }};
    return t;
}

void ExpectControlsAsInTemplate(HWND dialog, const ExpectedTemplate& expected)
{
    size_t index = 0;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT), ++index) {
        // Stops before controls[index] runs past the end. A failed assertion leaves only this
        // function; the calling test goes on.
        ASSERT_LT(index, expected.controls.size()) << "more controls than the template has";
        const ExpectedControl& c = expected.controls[index];
        SCOPED_TRACE("control " + std::to_string(index) + " of template " + std::to_string(expected.id));
        // The cast to 16 bits turns an id reported as 65535 back into the table's -1.
        EXPECT_EQ(c.id, static_cast<short>(::GetDlgCtrlID(child)));
        // Position and size are mapped each on its own, as the dialog manager does.
        RECT pixels = {c.x, c.y, c.cx, c.cy};
        // Here right and bottom carry the width and height. Mapping x + cx and subtracting could
        // round differently: at 6 pixels to 4 units, x 275 gives 413 and cx 135 gives 203, but the
        // edge at 410 gives 615, a width of 202.
        ASSERT_TRUE(::MapDialogRect(dialog, &pixels));
        RECT actual;
        ::GetWindowRect(child, &actual);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(pixels.left, actual.left);
        EXPECT_EQ(pixels.top, actual.top);
        EXPECT_EQ(pixels.right, actual.right - actual.left);
        EXPECT_EQ(pixels.bottom, actual.bottom - actual.top);
    }
    // Surplus windows fail inside the loop; missing ones show here, where index is the number of
    // children walked.
    EXPECT_EQ(expected.controls.size(), index);
}
