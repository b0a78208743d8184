#include "app/MonitorDlg.h"

#include "app/IconPlacement.h"
#include "data/ProcessData.h"
#include "data/Refresh.h"
#include "link/Acquisition.h"
#include "res/Resource.h"
#include "ui/ChannelCharts.h"

namespace {

// RefreshTimer: one refresh of every chart per tick while "RunStop" has it running.
constexpr UINT_PTR kRefreshTimerId = 1;
constexpr UINT kRefreshPeriodMs = 500;

}  // namespace

BEGIN_MESSAGE_MAP(CMonitorDlg, CDialog)
    ON_BN_CLICKED(IDC_RUNSTOP, &CMonitorDlg::OnRunStop)
    ON_BN_CLICKED(IDC_QUIT, &CMonitorDlg::OnQuit)
    ON_BN_CLICKED(IDC_EXIT, &CMonitorDlg::OnExit)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_MOVE()
    ON_WM_TIMER()
    ON_WM_SHOWWINDOW()
    ON_BN_CLICKED(IDC_TEST, &CMonitorDlg::OnTest)
END_MESSAGE_MAP()

CMonitorDlg::CMonitorDlg(CWnd* pParent, std::string portName)
    : CDialog(IDD_MONITOR_DIALOG, pParent),
      m_portName(std::move(portName)),
      m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME))),
      m_runFlag(0)
{
}

CMonitorDlg::~CMonitorDlg()
{
    // A reader still running must be cut off before the port it reads through goes.
    Acquisition::Abandon();
}

void CMonitorDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TABS, m_tabs);
}

BOOL CMonitorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    m_pageOne = std::make_unique<CTabPageOne>();
    m_pageOne->Create(IDD_TAB_PAGE_ONE, this);
    m_pageTwo = std::make_unique<CTabPageTwo>();
    m_pageTwo->Create(IDD_TAB_PAGE_TWO, this);

    m_tabs.AddTab("Tab 1", m_pageOne.get());
    m_tabs.AddTab("Tab 2", m_pageTwo.get());

    CreateCharts();
    return TRUE;
}

void CMonitorDlg::CreateCharts()
{
    CreateChannelCharts(m_charts, *m_pageOne, *m_pageTwo);
}

void CMonitorDlg::OnShowWindow(BOOL, UINT)
{
    Default();
    m_tabs.SelectTab(1);
}

void CMonitorDlg::OnMove(int x, int y)
{
    // The pages are owned popups, not children: they follow the tab control only when told.
    m_tabs.OnMove(x, y);
}

void CMonitorDlg::OnPaint()
{
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client;
    GetClientRect(&client);
    const IconOrigin origin = CentredIconOrigin(client.right - client.left, client.bottom - client.top,
                                                ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
    dc.DrawIcon(origin.x, origin.y, m_hIcon);
}

HCURSOR CMonitorDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CMonitorDlg::OnRunStop()
{
    m_runFlag ^= 1;
    if (m_runFlag == 1)
        SetTimer(kRefreshTimerId, kRefreshPeriodMs, nullptr);
    else
        KillTimer(kRefreshTimerId);
}

void CMonitorDlg::OnTimer(UINT_PTR)
{
    RefreshCharts();
    Default();
}

void CMonitorDlg::RefreshCharts()
{
    ::RefreshCharts(TheLineStore(), TheValueFrame(), m_charts);
}

void CMonitorDlg::OnTest()
{
    Acquisition::Test(*this, m_port, m_portName.c_str());
}

void CMonitorDlg::OnQuit()
{
    Acquisition::Quit();
}

void CMonitorDlg::OnExit()
{
    OnOK();
}

void CMonitorDlg::OnCancel()
{
    if (m_runFlag == 1)
        KillTimer(kRefreshTimerId);
    CDialog::OnCancel();
}
