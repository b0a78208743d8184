// CStripChart: the scrolling strip chart window, which draws its model's backdrop and sample
// shapes on two off-screen layers and paints both layers combined.
#pragma once

#include "chart/ChartModel.h"
#include "fw/Fw.h"

class CStripChart : public CWnd {
public:
    CStripChart();
    ~CStripChart() override = default;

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

    const CStripChartModel& Model() const { return m_model; }
    // The layers; a layer that could not be made holds no surface.
    const CMemoryDC& BackdropLayer() const { return m_backdropDC; }
    const CMemoryDC& TraceLayer() const { return m_traceDC; }

private:
    // Makes the layer at the client size unless it is made already.
    void MakeLayer(CDC& display, CMemoryDC& layer);
    // The part of the client area that a layer covers.
    SIZE Covered(const CMemoryDC& layer) const;

    CStripChartModel m_model;
    COLORREF m_backColor = 0x00000000;
    COLORREF m_frameColor = 0x00FFFF00;
    COLORREF m_traceColor = 0x00FFFFFF;
    CPen m_tracePen;
    CBrush m_backBrush;
    CMemoryDC m_backdropDC;
    CMemoryDC m_traceDC;
    // Where a paint combines the layers; kept between paints, made again for a new client size.
    CMemoryDC m_composition;
};
