// The compiled resources: dialog templates byte for byte, the dialogs they make, the icon's
// images and the manifest's request for version 6 of the common controls.
#include "ExpectedTemplates.h"
#include "TestWindows.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <set>
#include <tuple>

namespace {

// Reads a DLGTEMPLATEEX and its DLGITEMTEMPLATEEX entries.
class TemplateReader {
public:
    // The reader knows no length and checks no bounds, so the caller must read the fields in
    // exactly the order of the format.
    explicit TemplateReader(const BYTE* data) : m_p(data) {}

    // Copying with memcpy works at any address, so a field needs no particular alignment in
    // memory.
    WORD Word() { WORD v; std::memcpy(&v, m_p, 2); m_p += 2; return v; }
    DWORD Dword() { DWORD v; std::memcpy(&v, m_p, 4); m_p += 4; return v; }
    short Short() { return static_cast<short>(Word()); }
    BYTE Byte() { return *m_p++; }
    // A string or, after 0xFFFF, an ordinal written as "#n".
    std::string SzOrOrd()
    {
        // The first word decides the form: 0xFFFF followed by 0x0082 gives "#130", a lone zero
        // word gives an empty string, and anything else is already the first character.
        WORD first = Word();
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        std::string s;
        // Each UTF-16 unit is cut down to a char, which keeps plain ASCII text such as the
        // expected captions intact.
        for (WORD c = first; c != 0; c = Word())
            s += static_cast<char>(c);
        return s;
    }
    // Padding is counted from the template's start, not from the address. The main dialog's header
    // with its 21-character caption ends at offset 106, so its first control begins at 108.
    void AlignDword(const BYTE* base)
    {
        while ((m_p - base) % 4 != 0)
            ++m_p;
    }

private:
    const BYTE* m_p;
};

// Names the language outright instead of leaving the choice to the thread's locale. The pointer
// leads into the loaded module's resource data and is not freed; null means the template was not
// found.
const BYTE* LoadTemplate(int id)
{
    HRSRC found = ::FindResourceExA(nullptr, RT_DIALOG, MAKEINTRESOURCEA(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (found == nullptr)
        return nullptr;
    return static_cast<const BYTE*>(::LockResource(::LoadResource(nullptr, found)));
}

bool SameClass(const std::string& a, const std::string& b)
{
    return ::lstrcmpiA(a.c_str(), b.c_str()) == 0;   // class names are case-insensitive
}

// The parameter is a function returning a pointer, so a table is first built when a test asks for
// it, not when the tests are registered.
class TemplateBytes : public ::testing::TestWithParam<const ExpectedTemplate* (*)()> {};

TEST_P(TemplateBytes, MatchHeaderFontAndEveryControl)
{
    const ExpectedTemplate& expected = *GetParam()();
    const BYTE* base = LoadTemplate(expected.id);
    ASSERT_NE(nullptr, base) << "template " << expected.id << " in English (United States)";
    TemplateReader r(base);
    // Mismatches from here on are EXPECT failures: every field is still read, which keeps the
    // reader in step and lets one run report all differences.
    EXPECT_EQ(1, r.Word());        // dlgVer
    EXPECT_EQ(0xFFFF, r.Word());   // signature of an extended template
    EXPECT_EQ(0u, r.Dword());      // help id
    EXPECT_EQ(expected.exStyle, r.Dword());
    EXPECT_EQ(expected.style, r.Dword());
    const WORD count = r.Word();
    EXPECT_EQ(expected.controls.size(), count);
    EXPECT_EQ(expected.x, r.Short());
    EXPECT_EQ(expected.y, r.Short());
    EXPECT_EQ(expected.cx, r.Short());
    EXPECT_EQ(expected.cy, r.Short());
    EXPECT_EQ("", r.SzOrOrd());    // no menu
    EXPECT_EQ("", r.SzOrOrd());    // the standard dialog class
    EXPECT_EQ(expected.caption, r.SzOrOrd());
    // The font fields are present only in a template with DS_SETFONT in its style; without them
    // the reads below would eat into the controls.
    EXPECT_EQ(8, r.Word());        // point size
    EXPECT_EQ(0, r.Word());        // weight
    EXPECT_EQ(0, r.Byte());        // italic
    EXPECT_EQ(1, r.Byte());        // DEFAULT_CHARSET
    EXPECT_EQ("MS Shell Dlg", r.SzOrOrd());

    // Bounded by both counts, because a difference between them was reported above but did not end
    // the test.
    for (size_t i = 0; i < count && i < expected.controls.size(); ++i) {
        const ExpectedControl& c = expected.controls[i];
        SCOPED_TRACE("control " + std::to_string(i));
        r.AlignDword(base);
        EXPECT_EQ(0u, r.Dword());   // help id
        EXPECT_EQ(c.exStyle, r.Dword());
        EXPECT_EQ(c.style, r.Dword());
        EXPECT_EQ(c.x, r.Short());
        EXPECT_EQ(c.y, r.Short());
        EXPECT_EQ(c.cx, r.Short());
        EXPECT_EQ(c.cy, r.Short());
        // The format stores the id as 32 bits, so the table's -1 is compared as 0xFFFFFFFF.
        EXPECT_EQ(static_cast<DWORD>(c.id), r.Dword());
        const std::string className = r.SzOrOrd();
        EXPECT_TRUE(SameClass(c.className, className)) << className;
        EXPECT_EQ(c.text, r.SzOrOrd());
        // A zero size also means that no extra bytes have to be skipped before the next control.
        EXPECT_EQ(0, r.Word());     // no creation data
    }
}

INSTANTIATE_TEST_SUITE_P(Monitor, TemplateBytes,
                         ::testing::Values([] { return &MainDialogTemplate(); }, [] { return &PageOneTemplate(); },
                                           [] { return &PageTwoTemplate(); }));

// Returning TRUE for WM_INITDIALOG lets the system set the initial focus; FALSE for everything
// else leaves the message to the default handling.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Makes the dialog straight from its template with a bare procedure, so the tests see what the
// resource alone produces.
class MainDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::InitCommonControls();
        m_dialog = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102), m_owner.hwnd(),
                                        &PlainDialogProc, 0);
        ASSERT_NE(nullptr, m_dialog) << ::GetLastError();
    }
    void TearDown() override
    {
        // TearDown runs even when the assertion in SetUp fails, so the handle may still be null.
        // The dialog goes before m_owner is destructed.
        if (m_dialog != nullptr)
            ::DestroyWindow(m_dialog);
    }

    TestParentWindow m_owner;
    HWND m_dialog = nullptr;
};

TEST_F(MainDialog, ControlsStandWhereTheTemplatePutsThem)
{
    // A template's width and height describe the client area, so they are compared with
    // GetClientRect, not with the whole window.
    RECT size = {0, 0, 638, 409};
    ::MapDialogRect(m_dialog, &size);
    RECT client;
    ::GetClientRect(m_dialog, &client);
    EXPECT_EQ(size.right, client.right);
    EXPECT_EQ(size.bottom, client.bottom);
    ExpectControlsAsInTemplate(m_dialog, MainDialogTemplate());

    char caption[64] = {};
    ::GetWindowTextA(m_dialog, caption, sizeof caption);
    EXPECT_STREQ("Halcyra Research Inc.", caption);
    char className[64] = {};
    ::GetClassNameA(::GetDlgItem(m_dialog, 1000), className, sizeof className);
    EXPECT_EQ(0, ::lstrcmpiA("SysTabControl32", className));
}

// BCM_GETIDEALSIZE exists only in version 6 of the common controls, which the manifest selects.
TEST_F(MainDialog, ButtonsComeFromCommonControlsVersionSix)
{
    // Starts at zero, so a positive width shows that the button itself filled it in.
    SIZE ideal = {};
    EXPECT_TRUE(::SendMessageA(::GetDlgItem(m_dialog, 1010), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
    EXPECT_GT(ideal.cx, 0);
}

TEST(Manifest, AsksForCommonControlsSix)
{
    HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(nullptr, found);
    const char* text = static_cast<const char*>(::LockResource(::LoadResource(nullptr, found)));
    // Resource data has no terminating zero, so the string takes its length from SizeofResource.
    const std::string manifest(text, ::SizeofResource(nullptr, found));
    const size_t dependency = manifest.find("name=\"Microsoft.Windows.Common-Controls\"");
    ASSERT_NE(std::string::npos, dependency);
    // The search starts at the dependency's name, so a version given earlier in the manifest, such
    // as the program's own, cannot satisfy it.
    EXPECT_NE(std::string::npos, manifest.find("version=\"6.0.0.0\"", dependency));
    EXPECT_NE(std::string::npos, manifest.find("publicKeyToken=\"6595b64144ccf1df\"", dependency));
}

#pragma pack(push, 2)
// Packing to 2 bytes keeps the entry at its stored 14 bytes. With default alignment it would be
// 16, and every entry after the first would be read from the wrong place.
struct GroupIconEntry {
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

TEST(Icon, GroupHoldsThreeSizesInThreeColourDepths)
{
    HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(128), RT_GROUP_ICON);
    ASSERT_NE(nullptr, found);
    const BYTE* dir = static_cast<const BYTE*>(::LockResource(::LoadResource(nullptr, found)));
    WORD header[3];
    std::memcpy(header, dir, sizeof header);
    EXPECT_EQ(1, header[1]);
    // Fatal, because the loop trusts this count to read the entries.
    ASSERT_EQ(9, header[2]);
    std::set<std::tuple<int, int, int>> images;
    for (int i = 0; i < header[2]; ++i) {
        GroupIconEntry e;
        // Entries follow the 6-byte header directly: the one with index 2 lies at 6 + 2 * 14 = 34.
        std::memcpy(&e, dir + sizeof header + i * sizeof e, sizeof e);
        // The set drops duplicates, so nine entries equal the nine wanted combinations only if
        // none repeats.
        images.insert({e.width, e.height, e.bitCount});
        EXPECT_NE(nullptr, ::FindResourceA(nullptr, MAKEINTRESOURCEA(e.id), RT_ICON));
    }
    std::set<std::tuple<int, int, int>> wanted;
    for (int size : {16, 32, 48})
        for (int bits : {4, 8, 24})
            wanted.insert({size, size, bits});
    EXPECT_EQ(wanted, images);
}

TEST(Icon, LoadsInEverySize)
{
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        // LoadImage stretches an image when none fits, so this proves that each size loads; that
        // the sizes are really stored is checked by the group test. Without LR_SHARED the icon
        // belongs to the caller and is destroyed below.
        HICON icon = static_cast<HICON>(
            ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(128), IMAGE_ICON, size, size, 0));
        ASSERT_NE(nullptr, icon);
        ICONINFO info = {};
        // GetIconInfo makes new bitmaps for colour and mask, and both must be deleted by the
        // caller.
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAP colour = {};
        ::GetObjectA(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(size, colour.bmWidth);
        EXPECT_EQ(size, colour.bmHeight);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
    // LoadIcon returns a shared icon, which is not destroyed.
    EXPECT_NE(nullptr, ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(128)));
}

}  // namespace
