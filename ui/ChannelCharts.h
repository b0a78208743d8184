// Creates every channel's chart over its placeholder on its page and gives it its presentation.
#pragma once

#include "data/ChannelTable.h"
#include "fw/Fw.h"
#include "ui/ChannelPresentation.h"

// Channels in ascending order, each chart fully configured before the next one is created; a
// chart takes its placeholder's place and size. A page without the placeholder leaves that one
// chart without a window and unconfigured. Chart is the strip chart window (a recording stand-in
// in tests).
template <class Chart>
void CreateChannelCharts(Chart (&charts)[kChannelCount], CWnd& pageOne, CWnd& pageTwo)
{
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const ChannelPresentation& look = kChannelPresentation[channel];
        CWnd& page = look.page == ChartPage::One ? pageOne : pageTwo;
        CWnd* placeholder = page.GetDlgItem(look.placeholderId);
        if (placeholder == nullptr)
            continue;
        RECT rect;
        placeholder->GetWindowRect(&rect);
        page.ScreenToClient(&rect);
        Chart& chart = charts[channel];
        chart.Create(WS_CHILD | WS_VISIBLE, rect, &page, 0);
        chart.SetScale(look.lower, look.upper, look.decimals);
        chart.SetValueCaption(CString(look.valueCaption));
        chart.SetTitle(CString(kChannels[channel].title));
        chart.SetBackColor(look.backColor);
        chart.SetFrameColor(look.frameColor);
        chart.SetTraceColor(look.traceColor);
    }
}
