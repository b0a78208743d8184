/*
 * Checks the settings that must fit one another or a range, and stops at the first that fails, so
 * the caller gets one message at a time, or an empty string when all pass.
 */
#include "analysis/BehaviourSettings.h"

#include <cmath>

std::string CheckSettings(const BehaviourSettings& settings)
{
    const OpeningSettings& opening = settings.opening;
    const HealthSettings& health = settings.health;
    // Stated as what must hold and then negated, so a NaN, which fails every such comparison, is
    // refused too.
    if (!(opening.lowPercentile >= 0 && opening.lowPercentile < opening.highPercentile &&
          opening.highPercentile <= 100))
        return "the percentiles must satisfy 0 <= low < high <= 100";
    for (int clam = 0; clam < kClamCount; ++clam) {
        const auto& closed = opening.closedReference[clam];
        const auto& open = opening.openReference[clam];
        // With just one of the two fixed there is nothing to compare yet.
        if (closed && open && !(*closed < *open))
            return "clam " + std::to_string(clam + 1) + ": the closed reference must lie below the open one";
    }
    if (!(settings.closure.closeBelow < settings.closure.reopenAbove))
        return "--close-below must be less than --reopen-above";
    if (!(health.flatRange > 0 && health.flatRange <= 2500))
        return "--flat-range must lie above 0 and at most 2500 counts";
    if (!(health.lowest < health.highest))
        return "the lowest valid gape must lie below the highest";
    if (settings.group.count && *settings.group.count < 1)
        return "--group-count must be at least 1";
    if (!(settings.gap.periods > 0))
        return "--gap-periods must be above 0";
    return {};
}
