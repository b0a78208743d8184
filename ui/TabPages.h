// The two chart pages: modeless dialogs the tab container shows, one per tab.
#pragma once

#include "fw/Fw.h"
#include "res/Resource.h"

// "Tab 1": the sixteen clam sensor charts, four rows of four. Enter and Escape end the page
// dialog, which hides the page until the container shows it again.
class CTabPageOne : public CDialog {
    DECLARE_DYNAMIC(CTabPageOne)
public:
    enum { IDD = IDD_TAB_PAGE_ONE };

    explicit CTabPageOne(CWnd* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange* dx) override;

    DECLARE_MESSAGE_MAP()
};

// "Tab 2": the seven water-quality charts, one above the other. Enter does nothing here.
class CTabPageTwo : public CDialog {
    DECLARE_DYNAMIC(CTabPageTwo)
public:
    enum { IDD = IDD_TAB_PAGE_TWO };

    explicit CTabPageTwo(CWnd* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOkCommand();

    DECLARE_MESSAGE_MAP()
};
