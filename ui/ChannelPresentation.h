// How each channel's chart looks and where it stands: page, placeholder, scale, captions, colours.
#pragma once

#include "data/ChannelTable.h"
#include "fw/Win32.h"
#include "res/Resource.h"

enum class ChartPage { One, Two };

struct ChannelPresentation {
    ChartPage page;
    int placeholderId;
    double lower;
    double upper;
    int decimals;
    const char* valueCaption;
    COLORREF backColor;
    COLORREF frameColor;
    COLORREF traceColor;
};

namespace presentation {

constexpr COLORREF kWaterBack = RGB(0, 0, 64);
constexpr COLORREF kWaterFrame = RGB(120, 102, 120);
constexpr COLORREF kClamBack = RGB(0, 0, 255);
constexpr COLORREF kClamFrame = RGB(192, 192, 255);
constexpr COLORREF kTrace = RGB(255, 255, 255);

// The scale, label decimals and value caption are the channel table's; the colours the page's.
constexpr ChannelPresentation Look(ChartPage page, int placeholderId, int channel)
{
    const ChannelInfo& info = kChannels[channel];
    const bool clam = page == ChartPage::One;
    return {page,
            placeholderId,
            info.lower,
            info.upper,
            info.decimals,
            info.valueCaption,
            clam ? kClamBack : kWaterBack,
            clam ? kClamFrame : kWaterFrame,
            kTrace};
}

constexpr ChannelPresentation Water(int placeholderId, int channel)
{
    return Look(ChartPage::Two, placeholderId, channel);
}

constexpr ChannelPresentation Clam(int placeholderId, int channel)
{
    return Look(ChartPage::One, placeholderId, channel);
}

}  // namespace presentation

// In channel order; the titles are those of the channel table. Each page's charts fill its
// placeholders in reading order.
inline constexpr ChannelPresentation kChannelPresentation[kChannelCount] = {
    presentation::Water(IDC_CHART_PLACE_1, 0),
    presentation::Water(IDC_CHART_PLACE_2, 1),
    presentation::Water(IDC_CHART_PLACE_3, 2),
    presentation::Water(IDC_CHART_PLACE_4, 3),
    presentation::Water(IDC_CHART_PLACE_5, 4),
    presentation::Water(IDC_CHART_PLACE_6, 5),
    presentation::Water(IDC_CHART_PLACE_7, 6),
    presentation::Clam(IDC_CHART_PLACE_1, 7),
    presentation::Clam(IDC_CHART_PLACE_2, 8),
    presentation::Clam(IDC_CHART_PLACE_3, 9),
    presentation::Clam(IDC_CHART_PLACE_4, 10),
    presentation::Clam(IDC_CHART_PLACE_5, 11),
    presentation::Clam(IDC_CHART_PLACE_6, 12),
    presentation::Clam(IDC_CHART_PLACE_7, 13),
    presentation::Clam(IDC_CHART_PLACE_8, 14),
    presentation::Clam(IDC_CHART_PLACE_9, 15),
    presentation::Clam(IDC_CHART_PLACE_10, 16),
    presentation::Clam(IDC_CHART_PLACE_11, 17),
    presentation::Clam(IDC_CHART_PLACE_12, 18),
    presentation::Clam(IDC_CHART_PLACE_13, 19),
    presentation::Clam(IDC_CHART_PLACE_14, 20),
    presentation::Clam(IDC_CHART_PLACE_15, 21),
    presentation::Clam(IDC_CHART_PLACE_16, 22),
};
