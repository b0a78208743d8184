// CStripChart: the scrolling strip chart window, which draws the model's backdrop and sample
// shapes on two off-screen layers and paints both layers combined.
#pragma once

#include "chart/ChartModel.h"
#include "fw/Fw.h"

class CStripChart : public CWnd, protected CStripChartModel {
public:
    CStripChart();
    ~CStripChart() override;

    // Creates the window (sunken border, so the client area is the rectangle less the border)
    // and draws the backdrop; nonzero on success.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Each setter redraws the whole backdrop and clears the trace; the next segment starts at
    // the last sample's row. Before Create they only store their setting.
    void SetScale(double lower, double upper, int decimals);
    void SetTitle(CString text);
    void SetValueCaption(CString text);
    void SetBackColor(COLORREF color);
    void SetFrameColor(COLORREF color);
    void SetTraceColor(COLORREF color);

    // Scrolls the trace, draws the segment from the previous sample to this one and requests a
    // repaint; returns the previous latest sample.
    double AddSample(double value);

protected:
    void RebuildBackdrop();
    void AdvanceTrace();

    void OnPaint();
    void OnSize(UINT type, int cx, int cy);

    DECLARE_MESSAGE_MAP()

    CPen m_tracePen;
    CBrush m_backBrush;
    CDC m_backdropDC;
    CDC m_traceDC;
    HBITMAP m_backdropOldBitmap;
    HBITMAP m_traceOldBitmap;
    CBitmap m_backdropBitmap;
    CBitmap m_traceBitmap;

private:
    void MakeLayer(CDC& display, CDC& layer, CBitmap& bitmap, HBITMAP& replaced);
    SIZE LayerExtent() const;
};
