// The work of one refresh tick: the most recent line, decoded, one sample to every chart.
#pragma once

#include "data/ChannelTable.h"
#include "data/DecodeRecord.h"
#include "data/LineStore.h"
#include "data/ValueFrame.h"

// ChartT is anything with AddSample(double): the program's strip charts, or recorders in tests.
// Every chart gets exactly one sample per tick, whether or not a new line has arrived.
template <class ChartT>
void RefreshCharts(const LineStore& store, ValueFrame& frame, ChartT (&charts)[kChannelCount])
{
    const LineSnapshot line = store.Snapshot();
    DecodeRecord(line.Text(), frame);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        // The chart's previous latest value, which AddSample returns, is not needed here.
        charts[channel].AddSample(static_cast<double>(frame[kChannels[channel].entry]));
    }
}
