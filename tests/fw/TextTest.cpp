// CString, the arrays and the run-time class information.
#include "fw/Fw.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CStringFormat, PrintfSemantics)
{
    CString s;
    // The * takes the number of decimals from the argument list as an int, ahead of the value.
    s.Format("%.*lf", 1, 2500.0);
    EXPECT_STREQ("2500.0", s);
    s.Format("%.*lf", 0, 110.0);
    EXPECT_STREQ("110", s);
    s.Format("%.*lf", 1, -15.0);
    EXPECT_STREQ("-15.0", s);
    // Rounds to zero at one decimal but keeps its sign, as printf does.
    s.Format("%.*lf", 1, -0.04);
    EXPECT_STREQ("-0.0", s);
    s.Format("%d", 52);
    EXPECT_STREQ("52", s);
    s.Format("%d", -7);
    EXPECT_STREQ("-7", s);
    s.Format("%s=%d", "n", 3);
    EXPECT_STREQ("n=3", s);
}

TEST(CStringFormat, LongResultIsWholeAndReplacesTheOldText)
{
    CString s("old text");
    // Pads to 600 characters: 599 zeros and then the 1 at index 599. A fixed buffer of a few
    // hundred bytes would cut it short.
    s.Format("%0600d", 1);
    ASSERT_EQ(600, s.GetLength());
    EXPECT_EQ('0', s.GetAt(0));
    EXPECT_EQ('1', s.GetAt(599));
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringText, BytesComparisonAndConcatenation)
{
    // The literal is split after each \xB0 because a hex escape swallows all hex digits that
    // follow, and C and F are such digits. The length is 6 for "Value(", 1, 2 for "C/", 1 and 2
    // for "F)", 12 in all, with the first sign at index 6.
    const CString caption("Value(\xB0" "C/\xB0" "F)");   // single-byte degree signs
    EXPECT_EQ(12, caption.GetLength());
    EXPECT_EQ('\xB0', caption.GetAt(6));
    CString copy = caption;
    EXPECT_TRUE(copy == caption);
    copy += "!";
    EXPECT_TRUE(copy != caption);
    EXPECT_TRUE(copy == "Value(\xB0" "C/\xB0" "F)!");
    EXPECT_STREQ("Tab 1", CString("Tab ") + "1");
    EXPECT_TRUE(CString(nullptr).IsEmpty());
    EXPECT_EQ(3, CString("abcdef", 3).GetLength());
}

TEST(CArrayTest, GrowsKeepsOrderAndChecksIndices)
{
    CStringArray titles;
    EXPECT_EQ(0, titles.Add("Tab 1"));
    EXPECT_EQ(1, titles.Add("Tab 2"));
    EXPECT_EQ(2, titles.GetSize());
    EXPECT_STREQ("Tab 2", titles[1]);

    CArray<CWnd*, CWnd*> pages;
    CWnd a, b;
    // Growing through SetSize must fill the new slot with null, not leave it undefined.
    pages.SetSize(pages.GetSize() + 1);
    EXPECT_EQ(nullptr, pages.GetAt(0));
    pages.SetAt(0, &a);
    pages.Add(&b);
    EXPECT_EQ(&a, pages[0]);
    EXPECT_EQ(&b, pages.GetAt(1));
    // Two elements are stored, so 2 is the first index past the end. Both GetAt and the operator
    // must throw, also below zero.
    EXPECT_THROW(pages.GetAt(2), std::out_of_range);
    EXPECT_THROW(pages[-1], std::out_of_range);
    pages.SetSize(1);
    EXPECT_EQ(1, pages.GetSize());
}

// Built with template 0 and not shown: class information needs an object but no window.
class CSomePage : public CDialog {
    DECLARE_DYNAMIC(CSomePage)
public:
    CSomePage() : CDialog(0) {}
};
IMPLEMENT_DYNAMIC(CSomePage, CDialog)

TEST(RuntimeClass, NameBaseAndKind)
{
    CSomePage page;
    const CRuntimeClass* cls = page.GetRuntimeClass();
    EXPECT_STREQ("CSomePage", cls->m_lpszClassName);
    EXPECT_EQ(RUNTIME_CLASS(CDialog), cls->m_pBaseClass);
    EXPECT_TRUE(page.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(page.IsKindOf(RUNTIME_CLASS(CObject)));
    // CTabCtrl is not among the bases of CSomePage, so the walk along m_pBaseClass must end
    // without a match.
    EXPECT_FALSE(page.IsKindOf(RUNTIME_CLASS(CTabCtrl)));
    CTabCtrl tabs;
    EXPECT_STREQ("CTabCtrl", tabs.GetRuntimeClass()->m_lpszClassName);
}

}   // namespace
