#include "analysis/CaptureRecord.h"

#include <cmath>

bool CaptureRecord::Finite(int channel) const
{
    return std::isfinite(value[channel]);
}

bool CaptureRecord::Whole() const
{
    for (int channel = 0; channel < kChannelCount; ++channel)
        if (!Usable(channel))
            return false;
    return true;
}
