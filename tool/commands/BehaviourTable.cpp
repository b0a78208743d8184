#include "tool/commands/BehaviourTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

AnimalState StateOf(const ClamBehaviour& animal)
{
    if (animal.NoData())
        return AnimalState::NoData;
    if (!animal.Healthy())
        return AnimalState::Unhealthy;
    switch (animal.Valve()) {
    case ValveState::Open:
        return AnimalState::Open;
    case ValveState::Closed:
        return AnimalState::Closed;
    case ValveState::Unknown:
        break;
    }
    return AnimalState::Unjudged;
}

char* WritePercent(char* out, double percent)
{
    // In whole hundredths: the shortest text of the rounded number, without the general conversion.
    const long long hundredths = std::llround(percent * 100.0);
    if (hundredths < 0)
        *out++ = '-';
    const unsigned long long magnitude = static_cast<unsigned long long>(hundredths < 0 ? -hundredths : hundredths);
    out = std::to_chars(out, out + kPercentTextMax, magnitude / 100).ptr;
    const int rest = static_cast<int>(magnitude % 100);
    if (rest != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0)
            *out++ = static_cast<char>('0' + rest % 10);
    }
    return out;
}

namespace {

std::string_view StateText(AnimalState state)
{
    switch (state) {
    case AnimalState::Open:
        return "open";
    case AnimalState::Closed:
        return "closed";
    case AnimalState::Unhealthy:
        return "unhealthy";
    case AnimalState::NoData:
        return "no data";
    case AnimalState::Unjudged:
        break;
    }
    return "";
}

} // namespace

std::string BehaviourColumns::Header()
{
    std::string header;
    for (int clam = 1; clam <= kClamCount; ++clam) {
        const std::string name = ",clam " + std::to_string(clam);
        header += name + " opening [%]" + name + " state";
    }
    return header;
}

void BehaviourColumns::Take(const CaptureRecord& record, const Behaviour& behaviour)
{
    Row& row = m_rows.emplace_back();
    for (int clam = 1; clam <= kClamCount; ++clam) {
        const ClamBehaviour& animal = behaviour.Clam(clam);
        const bool values = record.kind == LineKind::Values;
        const std::optional<double> opening = values ? animal.Opening() : std::nullopt;
        row.opening[clam - 1] = opening.value_or(std::numeric_limits<double>::quiet_NaN());
        row.state[clam - 1] = values ? StateOf(animal) : AnimalState::Unjudged;
    }
}

char* BehaviourColumns::WriteNext(char* out)
{
    const Row& row = m_rows.front();
    for (int index = 0; index < kClamCount; ++index) {
        *out++ = ',';
        if (!std::isnan(row.opening[index]))
            out = WritePercent(out, row.opening[index]);
        *out++ = ',';
        const std::string_view state = StateText(row.state[index]);
        out = std::copy(state.begin(), state.end(), out);
    }
    m_rows.pop_front();
    return out;
}
