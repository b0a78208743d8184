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

constexpr ChannelPresentation Water(int placeholderId, double lower, double upper, int decimals,
                                    const char* valueCaption)
{
    return {ChartPage::Two, placeholderId, lower, upper, decimals, valueCaption, kWaterBack, kWaterFrame, kTrace};
}

constexpr ChannelPresentation Clam(int placeholderId)
{
    return {ChartPage::One, placeholderId, 0.0, 2500.0, 1, "Value", kClamBack, kClamFrame, kTrace};
}

}  // namespace presentation

// In channel order; the titles are those of the channel table. Each page's charts fill its
// placeholders in reading order. The degree signs are the Windows-1252 byte 0xB0.
inline constexpr ChannelPresentation kChannelPresentation[kChannelCount] = {
    presentation::Water(IDC_CHART_PLACE_1, -15.0, 50.0, 1, "Value(\xB0" "C/\xB0" "F)"),
    presentation::Water(IDC_CHART_PLACE_2, 0.0, 110.0, 0, "Value(mS/cm)"),
    presentation::Water(IDC_CHART_PLACE_3, 0.0, 50.0, 1, "Value(mg/L)"),
    presentation::Water(IDC_CHART_PLACE_4, -200.0, 50.0, 1, "Value(ft)"),
    presentation::Water(IDC_CHART_PLACE_5, 0.0, 14.0, 1, "Value"),
    presentation::Water(IDC_CHART_PLACE_6, -10.0, 10.0, 1, "Value(NTU)"),
    presentation::Water(IDC_CHART_PLACE_7, -5.0, 5.0, 1, "Value(ug/L)"),
    presentation::Clam(IDC_CHART_PLACE_1),
    presentation::Clam(IDC_CHART_PLACE_2),
    presentation::Clam(IDC_CHART_PLACE_3),
    presentation::Clam(IDC_CHART_PLACE_4),
    presentation::Clam(IDC_CHART_PLACE_5),
    presentation::Clam(IDC_CHART_PLACE_6),
    presentation::Clam(IDC_CHART_PLACE_7),
    presentation::Clam(IDC_CHART_PLACE_8),
    presentation::Clam(IDC_CHART_PLACE_9),
    presentation::Clam(IDC_CHART_PLACE_10),
    presentation::Clam(IDC_CHART_PLACE_11),
    presentation::Clam(IDC_CHART_PLACE_12),
    presentation::Clam(IDC_CHART_PLACE_13),
    presentation::Clam(IDC_CHART_PLACE_14),
    presentation::Clam(IDC_CHART_PLACE_15),
    presentation::Clam(IDC_CHART_PLACE_16),
};
