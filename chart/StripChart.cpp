#include "chart/StripChart.h"

#include <algorithm>

namespace {

// The one window class of every chart in the process; null until the first Create registers it.
LPCSTR g_chartClassName = nullptr;

RECT ToRect(const ChartRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

UINT TextAlignFlags(LabelAlign align)
{
    switch (align) {
    case LabelAlign::TopRight:
        return TA_RIGHT;
    case LabelAlign::BaselineRight:
        return TA_BASELINE | TA_RIGHT;
    case LabelAlign::TopLeft:
        return TA_LEFT;
    case LabelAlign::TopCenter:
        return TA_CENTER;
    case LabelAlign::BaselineCenter:
        return TA_BASELINE | TA_CENTER;
    }
    return TA_LEFT;
}

// Escapement in tenths of a degree: 0 upright, 900 reading upwards.
void MakeLabelFont(CFont& font, int escapement)
{
    font.CreateFont(14, 0, escapement, 0, FW_LIGHT, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

}  // namespace

BEGIN_MESSAGE_MAP(CStripChart, CWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CStripChart::CStripChart()
{
    m_tracePen.CreatePen(PS_SOLID, 0, m_traceColor);
    m_backBrush.CreateSolidBrush(m_backColor);
}

BOOL CStripChart::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (g_chartClassName == nullptr)
        g_chartClassName = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    const BOOL created =
        CreateEx(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE, g_chartClassName, nullptr, style, rect.left, rect.top,
                 rect.right - rect.left, rect.bottom - rect.top, parent ? parent->GetSafeHwnd() : nullptr,
                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
    if (created)
        RebuildBackdrop();
    return created;
}

void CStripChart::SetScale(double lower, double upper, int decimals)
{
    m_model.ApplyScale(lower, upper, decimals);
    RebuildBackdrop();
}

void CStripChart::SetTitle(CString text)
{
    m_model.SetTitle(std::string(text, static_cast<size_t>(text.GetLength())));
    RebuildBackdrop();
}

void CStripChart::SetValueCaption(CString text)
{
    m_model.SetValueCaption(std::string(text, static_cast<size_t>(text.GetLength())));
    RebuildBackdrop();
}

void CStripChart::SetBackColor(COLORREF color)
{
    m_backColor = color;
    m_backBrush.DeleteObject();
    m_backBrush.CreateSolidBrush(color);
    RebuildBackdrop();
}

void CStripChart::SetFrameColor(COLORREF color)
{
    m_frameColor = color;
    RebuildBackdrop();
}

void CStripChart::SetTraceColor(COLORREF color)
{
    m_traceColor = color;
    m_tracePen.DeleteObject();
    m_tracePen.CreatePen(PS_SOLID, 0, color);
    RebuildBackdrop();
}

double CStripChart::AddSample(double value)
{
    const double previous = m_model.PushSample(value);
    AdvanceTrace();
    // Without a window a null handle would invalidate every window on the desktop.
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
    return previous;
}

void CStripChart::MakeLayer(CDC& display, CMemoryDC& layer)
{
    if (!layer.IsMade()) {
        const ChartLayout layout = m_model.Layout();
        layer.Create(&display, layout.clientWidth, layout.clientHeight);
    }
}

void CStripChart::RebuildBackdrop()
{
    // Before Create there is no window to draw for: the settings wait for the first rebuild.
    if (m_hWnd == nullptr)
        return;

    CPen framePen(PS_SOLID, 0, m_frameColor);
    CFont horizontalFont;
    CFont turnedFont;
    CClientDC display(this);
    MakeLayer(display, m_backdropDC);
    m_backdropDC.SetBkColor(m_backColor);
    const RECT client = ToRect(m_model.Layout().client);
    m_backdropDC.FillRect(&client, &m_backBrush);

    m_model.ApplyLeftMargin();
    const BackdropShapes shapes = m_model.Backdrop();

    {
        const CSelection pen(m_backdropDC, framePen);
        m_backdropDC.MoveTo(shapes.frame.front().x, shapes.frame.front().y);
        for (auto corner = shapes.frame.begin() + 1; corner != shapes.frame.end(); ++corner)
            m_backdropDC.LineTo(corner->x, corner->y);
    }

    for (const ChartPoint& dot : shapes.dots)
        m_backdropDC.SetPixel(dot.x, dot.y, m_frameColor);

    MakeLabelFont(horizontalFont, 0);
    MakeLabelFont(turnedFont, 900);
    m_backdropDC.SetTextColor(m_frameColor);
    // The turned caption goes down first: on a low chart its opaque text cells reach into the
    // lower bound's label, and drawn last they would wipe that label's minus sign.
    for (const LabelFont kind : {LabelFont::Turned, LabelFont::Horizontal}) {
        // Nothing is selected when the font could not be made: its labels are left out rather
        // than written in the surface's own font.
        const CSelection font(m_backdropDC, kind == LabelFont::Horizontal ? horizontalFont : turnedFont);
        if (!font)
            continue;
        for (const ChartLabel& label : shapes.labels) {
            if (label.font != kind)
                continue;
            m_backdropDC.SetTextAlign(TextAlignFlags(label.align));
            m_backdropDC.TextOut(label.anchor.x, label.anchor.y, label.text.c_str(),
                               static_cast<int>(label.text.size()));
        }
    }

    MakeLayer(display, m_traceDC);
    m_traceDC.FillRect(&client, &m_backBrush);
    InvalidateRect(&client, TRUE);
}

void CStripChart::AdvanceTrace()
{
    if (!m_traceDC.IsMade())
        return;
    const TraceStep step = m_model.TakeTraceStep();
    if (step.scroll)
        m_traceDC.BitBlt(step.scroll->destination.x, step.scroll->destination.y, step.scroll->width,
                       step.scroll->height, &m_traceDC, step.scroll->source.x, step.scroll->source.y, SRCCOPY);
    const RECT strip = ToRect(step.newStrip);
    m_traceDC.FillRect(&strip, &m_backBrush);

    // Without a trace pen (it could not be made) the segment is left out, not drawn in the
    // surface's own black pen.
    if (const CSelection pen{m_traceDC, m_tracePen}) {
        m_traceDC.MoveTo(step.segmentFrom.x, step.segmentFrom.y);
        m_traceDC.LineTo(step.segmentTo.x, step.segmentTo.y);
    }

    for (const auto& clip : {step.upperClip, step.lowerClip}) {
        if (clip) {
            const RECT rect = ToRect(*clip);
            m_traceDC.FillRect(&rect, &m_backBrush);
        }
    }
}

SIZE CStripChart::Covered(const CMemoryDC& layer) const
{
    const ChartLayout layout = m_model.Layout();
    const SIZE size = layer.GetSize();
    return {std::min<LONG>(size.cx, layout.clientWidth), std::min<LONG>(size.cy, layout.clientHeight)};
}

void CStripChart::OnPaint()
{
    CPaintDC window(this);
    const ChartLayout layout = m_model.Layout();
    const SIZE size = m_composition.GetSize();
    if ((size.cx != layout.clientWidth || size.cy != layout.clientHeight || !m_composition.IsMade()) &&
        !m_composition.Create(&window, layout.clientWidth, layout.clientHeight))
        return;

    // The layers keep the size of the first rebuild; after a later size change the part of the
    // client area that they don't cover shows background. Every pixel of the composition is
    // drawn anew, so what it showed at the last paint never shows through.
    const SIZE backdrop = Covered(m_backdropDC);
    const SIZE trace = Covered(m_traceDC);
    if (backdrop.cx < layout.clientWidth || backdrop.cy < layout.clientHeight) {
        const RECT client = ToRect(layout.client);
        m_composition.FillRect(&client, &m_backBrush);
    }
    m_composition.BitBlt(0, 0, backdrop.cx, backdrop.cy, &m_backdropDC, 0, 0, SRCCOPY);
    m_composition.BitBlt(0, 0, std::min(backdrop.cx, trace.cx), std::min(backdrop.cy, trace.cy), &m_traceDC, 0, 0,
                         SRCPAINT);
    window.BitBlt(0, 0, layout.clientWidth, layout.clientHeight, &m_composition, 0, 0, SRCCOPY);
}

void CStripChart::OnSize(UINT, int, int)
{
    Default();
    RECT client = {};
    GetClientRect(&client);
    m_model.ApplyLayout({client.left, client.top, client.right, client.bottom});
}
