// CMonitorDlg: the main window. It holds the port, the 23 charts, the run flag, the two chart
// pages and the tab container, and binds the buttons, the refresh timer and the moves to them.
#pragma once

#include "chart/StripChart.h"
#include "data/ChannelTable.h"
#include "fw/Fw.h"
#include "link/CommPort.h"
#include "ui/IbTabCtrl.h"
#include "ui/TabPages.h"

#include <memory>
#include <string>

class CMonitorDlg : public CDialog {
public:
    // portName: the serial port of the instrument, as "Test" opens it.
    explicit CMonitorDlg(CWnd* pParent, std::string portName);
    ~CMonitorDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    void OnRunStop();
    void OnQuit();
    void OnExit();
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnMove(int x, int y);
    void OnTimer(UINT_PTR nIDEvent);
    void OnShowWindow(BOOL bShow, UINT nStatus);
    void OnTest();

    DECLARE_MESSAGE_MAP()

private:
    void CreateCharts();
    void RefreshCharts();

    CCommPort m_port;
    std::string m_portName;
    HICON m_hIcon;   // shared icon from LoadIcon: the system frees it, not the dialog
    CStripChart m_charts[kChannelCount];
    int m_runFlag;
    // Owned here; their windows are owned by this dialog's window and go with it.
    std::unique_ptr<CTabPageOne> m_pageOne;
    std::unique_ptr<CTabPageTwo> m_pageTwo;
    CibTabCtrl m_tabs;
};
