// The report picture's geometry (pixels) and colours, shared by its parts.
#pragma once

inline constexpr int kWidth = 1400;
inline constexpr double kMargin = 14;
inline constexpr double kPlotLeft = 190;
inline constexpr int kColumns = 1170;
inline constexpr double kPlotRight = kPlotLeft + kColumns;
inline constexpr double kWaterRow = 60;
inline constexpr double kWaterGap = 12;
inline constexpr double kClamRow = 36;
inline constexpr double kClamGap = 8;
// Time labels need this much room each (a date is the widest).
inline constexpr double kTimeLabelSpacing = 100;
// Clam rows show the opening from -10 % to 110 %, so that 0 % and 100 % lie inside.
inline constexpr double kOpeningLow = -10;
inline constexpr double kOpeningHigh = 110;

inline constexpr char kFont[] = "DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif";
inline constexpr char kText[] = "#222222";
inline constexpr char kMuted[] = "#666666";
inline constexpr char kFrame[] = "#8c8c8c";
inline constexpr char kGrid[] = "#d4d4d4";
// Each trace: the band from lowest to highest value per column, and the mean as a line over it.
struct TraceColours
{
    const char* band;
    const char* mean;
};
// The band is translucent, so that the shading behind it shows through.
inline constexpr TraceColours kWaterTrace{"#5b86c0", "#1f4e8c"};
inline constexpr TraceColours kClamTrace{"#5f7f7f", "#2f4f4f"};
inline constexpr double kBandOpacity = 0.4;
// Closures are shaded in steps of opacity by the share of a column's records the animal was closed.
inline constexpr int kClosedLevels = 4;
inline constexpr char kClosedFill[] = "#f6b26b";
inline constexpr char kAlarmFill[] = "#f4c7c3";
inline constexpr char kDoubtedFill[] = "#d9d2e9";
inline constexpr char kNoDataFill[] = "#cfe2f3";
inline constexpr char kUndeterminedFill[] = "#fff2cc";
inline constexpr char kUnjudgedFill[] = "#e6edf4";
inline constexpr char kGapFill[] = "#d9d9d9";

