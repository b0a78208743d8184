// Times one chart's AddSample with the paint it asks for, and one refresh tick of the monitor's
// 23 charts (decode of a record, 23 samples, 23 paints), against 1% of the 500 ms refresh period.
#include "chart/StripChart.h"
#include "data/Refresh.h"
#include "ui/ChannelPresentation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTickBudgetUs = 5000.0;   // 1% of the refresh period
constexpr int kSingleRuns = 4000;
constexpr int kTicks = 1000;
constexpr int kWarmUp = 100;

// A record as the instrument sends it: a leading field, then 24 value fields that move a little.
std::string Record(int tick)
{
    std::string line = "07/01/24 12:00:00";
    for (int field = 0; field < 24; ++field) {
        const double base = field < 7 ? 8.0 + field : 1200.0 + 10.0 * field;
        const double swing = field < 7 ? 4.0 : 300.0;
        char text[32];
        std::snprintf(text, sizeof text, ",%.2f", base + swing * std::sin(tick / 5.0 + field));
        line += text;
    }
    return line + "\n";
}

void Feed(LineStore& store, const std::string& line)
{
    for (const char c : line)
        store.AppendByte(static_cast<std::uint8_t>(c));
}

struct Figures {
    double median;
    double mean;
    double p99;
    double max;
};

Figures Summarise(std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    double sum = 0.0;
    for (const double t : us)
        sum += t;
    return {us[us.size() / 2], sum / us.size(), us[us.size() * 99 / 100], us.back()};
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-44s median %8.1f us  mean %8.1f us  p99 %8.1f us  max %8.1f us\n", what, f.median, f.mean,
                f.p99, f.max);
}

double Microseconds(Clock::time_point from)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

// As the monitor configures the channel's chart (its own channel and presentation tables).
void Configure(CStripChart& chart, int channel)
{
    const ChannelPresentation& look = kChannelPresentation[channel];
    chart.SetScale(look.lower, look.upper, look.decimals);
    chart.SetValueCaption(look.valueCaption);
    chart.SetTitle(kChannels[channel].title);
    chart.SetBackColor(look.backColor);
    chart.SetFrameColor(look.frameColor);
    chart.SetTraceColor(look.traceColor);
}

// The message loop's idle moment between two ticks, where the platform may bring the painted
// windows to the screen (Wine flushes its window surfaces here); how long it takes.
double Idle()
{
    const Clock::time_point start = Clock::now();
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
    return Microseconds(start);
}

// Ticks as the refresh timer runs them, each after an idle moment; prints the tick's own time and
// the idle flush that follows it.
void TimeTicks(const char* what, CStripChart (&charts)[kChannelCount], LineStore& store, ValueFrame& frame)
{
    std::vector<double> ticks;
    std::vector<double> flushes;
    for (int tick = 0; tick < kWarmUp + kTicks; ++tick) {
        Feed(store, Record(tick));   // the reader thread's part, outside the tick
        Idle();
        const Clock::time_point start = Clock::now();
        RefreshCharts(store, frame, charts);
        for (CStripChart& chart : charts)
            chart.UpdateWindow();
        const double elapsed = Microseconds(start);
        const double flush = Idle();
        if (tick >= kWarmUp) {
            ticks.push_back(elapsed);
            flushes.push_back(flush);
        }
    }
    const Figures figures = Summarise(ticks);
    Print(what, figures);
    Print("  then the idle flush to the display", Summarise(flushes));
    std::printf("  budget %.0f us (1%% of the 500 ms period): median %s, p99 %s\n", kTickBudgetUs,
                figures.median <= kTickBudgetUs ? "within" : "OVER",
                figures.p99 <= kTickBudgetUs ? "within" : "OVER");
}

// A hidden pop-up standing for one of the monitor's pages.
BOOL MakePage(CWnd& page, const char* title, int x, int y, int width, int height)
{
    LPCSTR pageClass = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
    return page.CreateEx(0, pageClass, title, WS_POPUP | WS_CLIPCHILDREN, x, y, width, height, nullptr, nullptr);
}

}  // namespace

int main()
{
    // The two pages as in the monitor: page two (seven full-width strips) shown, page one (the
    // four-by-four grid of clam charts) hidden until it is shown for the all-visible case.
    CWnd pageTwo;
    CWnd pageOne;
    if (!MakePage(pageTwo, "Page two", 0, 0, 860, 600) || !MakePage(pageOne, "Page one", 0, 600, 830, 400)) {
        std::fprintf(stderr, "no window: is DISPLAY set?\n");
        return 1;
    }
    pageTwo.ShowWindow(SW_SHOWNA);
    CStripChart charts[kChannelCount];
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const int cell = channel - 7;
        const RECT rect = channel < 7 ? RECT{0, channel * 85, 850, channel * 85 + 80}
                                      : RECT{(cell % 4) * 205, (cell / 4) * 97, (cell % 4) * 205 + 201,
                                             (cell / 4) * 97 + 93};
        if (!charts[channel].Create(WS_CHILD | WS_VISIBLE, rect, channel < 7 ? &pageTwo : &pageOne, 0)) {
            std::fprintf(stderr, "chart %d not created\n", channel);
            return 1;
        }
        Configure(charts[channel], channel);
    }
    Idle();

    RECT client;
    charts[0].GetClientRect(&client);
    std::vector<double> single;
    for (int i = 0; i < kWarmUp + kSingleRuns; ++i) {
        const double value = 17.5 + 20.0 * std::sin(i / 6.0);
        if (i % 20 == 0)
            Idle();
        const Clock::time_point start = Clock::now();
        charts[0].AddSample(value);
        charts[0].UpdateWindow();
        if (i >= kWarmUp)
            single.push_back(Microseconds(start));
    }
    char what[64];
    std::snprintf(what, sizeof what, "one chart %ldx%ld: AddSample + paint", client.right, client.bottom);
    Print(what, Summarise(single));

    LineStore store;
    ValueFrame frame;
    std::vector<double> decode;
    for (int i = 0; i < kSingleRuns; ++i) {
        Feed(store, Record(i));
        const Clock::time_point start = Clock::now();
        DecodeRecord(store.Snapshot().Text(), frame);
        decode.push_back(Microseconds(start));
    }
    Print("snapshot + decode of one record", Summarise(decode));

    TimeTicks("tick, page two shown: 23 samples, 7 paints", charts, store, frame);
    pageOne.ShowWindow(SW_SHOWNA);
    Idle();
    TimeTicks("tick, all shown: 23 samples, 23 paints", charts, store, frame);
    return 0;
}
