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

void SelectBack(CDC& layer, HBITMAP replaced)
{
    if (replaced != nullptr)
        layer.SelectObject(replaced);
}

}  // namespace

BEGIN_MESSAGE_MAP(CStripChart, CWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CStripChart::CStripChart() : m_backdropOldBitmap(nullptr), m_traceOldBitmap(nullptr)
{
    m_tracePen.CreatePen(PS_SOLID, 0, m_traceColor);
    m_backBrush.CreateSolidBrush(m_backColor);
}

CStripChart::~CStripChart()
{
    // The members then delete the bitmaps, the surfaces, the brush and the pen, in that order.
    SelectBack(m_backdropDC, m_backdropOldBitmap);
    SelectBack(m_traceDC, m_traceOldBitmap);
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
    ApplyScale(lower, upper, decimals);
    RebuildBackdrop();
}

void CStripChart::SetTitle(CString text)
{
    m_title.assign(text, static_cast<size_t>(text.GetLength()));
    RebuildBackdrop();
}

void CStripChart::SetValueCaption(CString text)
{
    m_valueCaption.assign(text, static_cast<size_t>(text.GetLength()));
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
    const double previous = PushSample(value);
    AdvanceTrace();
    // Without a window a null handle would invalidate every window on the desktop.
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
    return previous;
}

void CStripChart::MakeLayer(CDC& display, CDC& layer, CBitmap& bitmap, HBITMAP& replaced)
{
    if (layer.GetSafeHdc() != nullptr || !layer.CreateCompatibleDC(&display))
        return;
    if (bitmap.CreateCompatibleBitmap(&display, m_clientWidth, m_clientHeight))
        replaced = static_cast<HBITMAP>(layer.SelectObject(bitmap.GetSafeHandle()));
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
    MakeLayer(display, m_backdropDC, m_backdropBitmap, m_backdropOldBitmap);
    m_backdropDC.SetBkColor(m_backColor);
    const RECT client = ToRect(m_clientRect);
    m_backdropDC.FillRect(&client, &m_backBrush);

    ApplyLeftMargin();
    const BackdropShapes shapes = Backdrop();

    CPen* replacedPen = m_backdropDC.SelectObject(&framePen);
    m_backdropDC.MoveTo(shapes.frame.front().x, shapes.frame.front().y);
    for (auto corner = shapes.frame.begin() + 1; corner != shapes.frame.end(); ++corner)
        m_backdropDC.LineTo(corner->x, corner->y);
    m_backdropDC.SelectObject(replacedPen);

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
        CFont* replacedFont =
            m_backdropDC.SelectObject(kind == LabelFont::Horizontal ? &horizontalFont : &turnedFont);
        if (replacedFont == nullptr)
            continue;
        for (const ChartLabel& label : shapes.labels) {
            if (label.font != kind)
                continue;
            m_backdropDC.SetTextAlign(TextAlignFlags(label.align));
            m_backdropDC.TextOut(label.anchor.x, label.anchor.y, label.text.c_str(),
                                 static_cast<int>(label.text.size()));
        }
        m_backdropDC.SelectObject(replacedFont);
    }

    MakeLayer(display, m_traceDC, m_traceBitmap, m_traceOldBitmap);
    m_traceDC.FillRect(&client, &m_backBrush);
    InvalidateRect(&client, TRUE);
}

void CStripChart::AdvanceTrace()
{
    if (m_traceDC.GetSafeHdc() == nullptr)
        return;
    const TraceStep step = TakeTraceStep();
    if (step.scroll)
        m_traceDC.BitBlt(step.scroll->destination.x, step.scroll->destination.y, step.scroll->width,
                         step.scroll->height, &m_traceDC, step.scroll->source.x, step.scroll->source.y, SRCCOPY);
    const RECT strip = ToRect(step.newStrip);
    m_traceDC.FillRect(&strip, &m_backBrush);

    // Without a trace pen (it could not be made) the segment is left out, not drawn in the
    // surface's own black pen.
    if (CPen* replacedPen = m_traceDC.SelectObject(&m_tracePen)) {
        m_traceDC.MoveTo(step.segmentFrom.x, step.segmentFrom.y);
        m_traceDC.LineTo(step.segmentTo.x, step.segmentTo.y);
        m_traceDC.SelectObject(replacedPen);
    }

    for (const auto& clip : {step.upperClip, step.lowerClip}) {
        if (clip) {
            const RECT rect = ToRect(*clip);
            m_traceDC.FillRect(&rect, &m_backBrush);
        }
    }
}

SIZE CStripChart::LayerExtent() const
{
    BITMAP layer = {};
    if (m_backdropBitmap.GetSafeHandle() == nullptr ||
        ::GetObjectA(m_backdropBitmap.GetSafeHandle(), sizeof layer, &layer) == 0)
        return {0, 0};
    return {std::min<LONG>(layer.bmWidth, m_clientWidth), std::min<LONG>(layer.bmHeight, m_clientHeight)};
}

void CStripChart::OnPaint()
{
    CPaintDC window(this);
    CDC composition;
    CBitmap canvas;
    if (!composition.CreateCompatibleDC(&window) ||
        !canvas.CreateCompatibleBitmap(&window, m_clientWidth, m_clientHeight))
        return;
    CBitmap* replaced = composition.SelectObject(&canvas);

    // The layers keep the size of the first rebuild; after a later size change the part of the
    // client area that they don't cover shows background instead of an undrawn canvas.
    const SIZE layers = LayerExtent();
    if (layers.cx < m_clientWidth || layers.cy < m_clientHeight) {
        const RECT client = ToRect(m_clientRect);
        composition.FillRect(&client, &m_backBrush);
    }
    composition.BitBlt(0, 0, layers.cx, layers.cy, &m_backdropDC, 0, 0, SRCCOPY);
    composition.BitBlt(0, 0, layers.cx, layers.cy, &m_traceDC, 0, 0, SRCPAINT);
    window.BitBlt(0, 0, m_clientWidth, m_clientHeight, &composition, 0, 0, SRCCOPY);

    composition.SelectObject(replaced);
}

void CStripChart::OnSize(UINT, int, int)
{
    Default();
    RECT client = {};
    GetClientRect(&client);
    ApplyLayout({client.left, client.top, client.right, client.bottom});
}
