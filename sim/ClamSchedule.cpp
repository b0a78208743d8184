/*
 * Turns the text of scheduled events into one plan per sensor that tells, by record index, when
 * its animal is dead, stuck or closed. ParseGroupClosure and ParseSensorEvent read key=value text
 * through ParseKeys and ParseSpanKey; the spans stay as given until PlanClams converts them with
 * the record step. PlanClams enters dead animals and flat sensors first, because a group closure
 * that names no sensors draws from the animals that are neither at its start. Sensors count from 1
 * in text and logs, while plans and records are indexed from 0.
 */
#include "sim/ClamSchedule.h"

#include "sim/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <random>

namespace {

// Enough for years of records, small enough that no conversion overflows.
constexpr unsigned long long kMaxAmount = 1000000000000ull;

// The first character must be a digit because strtoull also takes blanks and a sign, and would
// turn "-1" into a huge number. errno is cleared first since strtoull sets it only on overflow,
// and the check of *end refuses trailing text as in "12x".
bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& value)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value <= max;
}

// "600" records, or "90s", "10m", "2h" of simulated time.
bool ParseSpan(const std::string& text, RecordSpan& span)
{
    static const std::pair<char, std::uint64_t> units[] = {{'s', 1000}, {'m', 60000}, {'h', 3600000}};
    std::string number = text;
    std::uint64_t scale = 0;
    for (const auto& [suffix, milliseconds] : units)
        if (!text.empty() && text.back() == suffix) {
            number.pop_back();
            scale = milliseconds;
        }
    unsigned long long value = 0;
    if (!ParseNumber(number, kMaxAmount, value))
        return false;
    // "90s" becomes 90 * 1000 = 90000 milliseconds. At the cap of 10^12 hours the product is 3.6 *
    // 10^18, which still fits in 64 bits. A bare "s" leaves no digits and has already been
    // refused.
    span.amount = scale ? value * scale : value;
    span.inTime = scale != 0;
    return true;
}

// Also reads the animals= count, which has the same range as a sensor number.
bool ParseSensor(const std::string& text, int& sensor)
{
    unsigned long long value = 0;
    if (!ParseNumber(text, kClams, value) || value < 1)
        return false;
    sensor = static_cast<int>(value);
    return true;
}

// The pieces between the separators, empty ones included.
std::vector<std::string> Split(const std::string& text, char separator)
{
    // Empty pieces are kept so that the callers refuse them: "1+" gives "1" and "", and the second
    // is no sensor number. Empty text gives one empty piece.
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return items;
        start = end + 1;
    }
}

// "1-5+9": sensor numbers and ranges joined by '+', each sensor once.
bool ParseSensorList(const std::string& text, std::vector<int>& sensors)
{
    // In "1-5+9" the first item gives 1 and 5; the second has no dash, so both ends are 9. A
    // falling range such as 5-1 is refused. On failure the sensors read so far stay in the list.
    for (const std::string& item : Split(text, '+')) {
        const std::size_t dash = item.find('-');
        int first = 0, last = 0;
        if (!ParseSensor(item.substr(0, dash), first) ||
            !ParseSensor(dash == std::string::npos ? item : item.substr(dash + 1), last) || last < first)
            return false;
        for (int sensor = first; sensor <= last; ++sensor) {
            if (std::find(sensors.begin(), sensors.end(), sensor) != sensors.end())
                return false;
            sensors.push_back(sensor);
        }
    }
    return true;
}

// "key=value,key=value" with keys from `allowed`, each at most once.
bool ParseKeys(const std::string& text, const std::vector<std::string>& allowed, std::map<std::string, std::string>& keys,
               std::string& error)
{
    for (const std::string& item : Split(text, ',')) {
        const std::size_t equals = item.find('=');
        const std::string key = item.substr(0, equals);
        if (equals == std::string::npos || std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            error = "'" + item + "' is not one of";
            for (const std::string& name : allowed)
                error += " " + name + "=";
            return false;
        }
        // emplace does not replace an existing key, so its result reveals the duplicate. The value
        // is everything after the first '='.
        if (!keys.emplace(key, item.substr(equals + 1)).second) {
            error = key + "= given twice";
            return false;
        }
    }
    return true;
}

// An absent optional key succeeds and leaves span as it was, so callers recognise absence by the
// empty optional. With nonzero set, a span of 0 is refused, as for a closure's length.
bool ParseSpanKey(const std::map<std::string, std::string>& keys, const std::string& key, bool required,
                  bool nonzero, std::optional<RecordSpan>& span, std::string& error)
{
    const auto found = keys.find(key);
    if (found == keys.end()) {
        if (required)
            error = key + "= is missing";
        return !required;
    }
    RecordSpan value;
    if (!ParseSpan(found->second, value) || (nonzero && value.amount == 0)) {
        error = key + "= wants " + (nonzero ? "a nonzero " : "a ") + "count of records or a time such as 90s, 10m, 2h, not '" +
                found->second + "'";
        return false;
    }
    span = value;
    return true;
}

// Shows the index counted from 1 and adds the time only when the clock can foretell it.
std::string RecordAndTime(std::uint64_t index, const StampClock& clock)
{
    std::string text = "record " + std::to_string(index + 1);
    if (const std::optional<std::string> stamp = clock.Foretell(index))
        text += " (" + *stamp + ")";
    return text;
}

}  // namespace

// A time is rounded up to whole records, so a nonzero time lasts at least one: 90s at a step of
// 60000 ms gives (90000 + 59999) / 60000 = 2. The step must be positive; a plain count ignores it.
std::uint64_t RecordSpan::Records(std::chrono::milliseconds step) const
{
    const std::uint64_t perRecord = static_cast<std::uint64_t>(step.count());
    return inTime ? (amount + perRecord - 1) / perRecord : amount;
}

bool ParseGroupClosure(const std::string& text, GroupClosure& closure, std::string& error)
{
    std::map<std::string, std::string> keys;
    std::optional<RecordSpan> at, length, spread;
    if (!ParseKeys(text, {"at", "for", "animals", "sensors", "spread"}, keys, error) ||
        !ParseSpanKey(keys, "at", true, false, at, error) || !ParseSpanKey(keys, "for", true, true, length, error) ||
        !ParseSpanKey(keys, "spread", false, false, spread, error))
        return false;
    closure = GroupClosure{};
    // at and length were parsed as required, so both hold a value here. A missing spread becomes a
    // default RecordSpan.
    closure.at = *at;
    closure.length = *length;
    closure.spread = spread.value_or(RecordSpan{});
    const auto animals = keys.find("animals");
    const auto sensors = keys.find("sensors");
    if (animals != keys.end() && sensors != keys.end()) {
        error = "animals= and sensors= exclude each other";
        return false;
    }
    // With neither key the count keeps its default. An empty sensors list is what makes PlanClams
    // draw that many animals.
    if (animals != keys.end() && !ParseSensor(animals->second, closure.count)) {
        error = "animals= wants a count from 1 to 16, not '" + animals->second + "'";
        return false;
    }
    if (sensors != keys.end() && !ParseSensorList(sensors->second, closure.sensors)) {
        error = "sensors= wants sensor numbers 1 to 16 joined by '+', each once, ranges as 1-5, not '" +
                sensors->second + "'";
        return false;
    }
    return true;
}

bool ParseSensorEvent(const std::string& text, bool takesLength, SensorEvent& event, std::string& error)
{
    std::map<std::string, std::string> keys;
    std::optional<RecordSpan> at;
    event = SensorEvent{};
    std::vector<std::string> allowed = {"sensor", "at"};
    // Without takesLength, for= is rejected by ParseKeys as an unknown key. The length then stays
    // empty, which PlanClams treats as lasting without end.
    if (takesLength)
        allowed.push_back("for");
    if (!ParseKeys(text, allowed, keys, error) || !ParseSpanKey(keys, "at", true, false, at, error) ||
        !ParseSpanKey(keys, "for", false, true, event.length, error))
        return false;
    event.at = *at;
    const auto sensor = keys.find("sensor");
    if (sensor == keys.end() || !ParseSensor(sensor->second, event.sensor)) {
        error = "sensor= wants a sensor number from 1 to 16";
        return false;
    }
    return true;
}

// Intervals include their start and exclude their end: 10 to 20 covers records 10 through 19. They
// may overlap and need no order.
bool ClamPlan::Within(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& intervals, std::uint64_t index)
{
    for (const auto& [from, to] : intervals)
        if (index >= from && index < to)
            return true;
    return false;
}

ClamPlans PlanClams(const ClamSchedule& schedule, std::chrono::milliseconds step, std::uint64_t seed,
                    const StampClock& clock)
{
    ClamPlans plans;
    for (const SensorEvent& dead : schedule.deadAnimals) {
        std::optional<std::uint64_t>& from = plans[dead.sensor - 1].deadFrom;
        // Several entries for one sensor keep the earliest death; UINT64_MAX stands in while none
        // is set, so the first entry wins.
        from = std::min(from.value_or(UINT64_MAX), dead.at.Records(step));
        Log("dead animal: sensor %d gapes wide open from %s on and stops moving", dead.sensor,
            RecordAndTime(*from, clock).c_str());
    }
    for (const SensorEvent& flat : schedule.flatSensors) {
        const std::uint64_t from = flat.at.Records(step);
        // UINT64_MAX serves as an end that is not reached and tells the log to print "on".
        // Otherwise the last stuck record is to - 1.
        const std::uint64_t to = flat.length ? from + flat.length->Records(step) : UINT64_MAX;
        plans[flat.sensor - 1].flat.emplace_back(from, to);
        Log("flat sensor: sensor %d stuck from %s %s", flat.sensor, RecordAndTime(from, clock).c_str(),
            to == UINT64_MAX ? "on" : ("to " + RecordAndTime(to - 1, clock)).c_str());
    }

    // Its own stream, so the animals drawn do not depend on how many values came before.
    std::mt19937_64 random(seed ^ 0xC2B2AE3D27D4EB4Full);
    for (std::size_t number = 1; number <= schedule.groupClosures.size(); ++number) {
        const GroupClosure& closure = schedule.groupClosures[number - 1];
        const std::uint64_t at = closure.at.Records(step);
        std::vector<int> sensors = closure.sensors;
        if (sensors.empty()) {
            // Eligibility is judged only at the closure's start. An animal that dies or goes flat
            // later, or that another closure already holds shut, can still be drawn.
            for (int sensor = 1; sensor <= kClams; ++sensor) {
                const ClamPlan& plan = plans[sensor - 1];
                if (!(plan.deadFrom && *plan.deadFrom <= at) && !ClamPlan::Within(plan.flat, at))
                    sensors.push_back(sensor);
            }
            // Shuffling and then cutting the list draws animals without repeats. Closures share
            // the stream in order, so inserting one that draws changes the draws after it; one
            // with named sensors uses no random values.
            std::shuffle(sensors.begin(), sensors.end(), random);
            if (static_cast<int>(sensors.size()) < closure.count)
                Log("group closure %zu: only %zu animals are neither dead nor flat", number, sensors.size());
            sensors.resize(std::min<std::size_t>(sensors.size(), closure.count));
        }
        std::string list;
        for (int sensor : sensors)
            list += (list.empty() ? "" : ", ") + std::to_string(sensor);
        Log("group closure %zu: %zu animals (sensors %s) close from %s", number, sensors.size(), list.c_str(),
            RecordAndTime(at, clock).c_str());
        const std::uint64_t spread = closure.spread.Records(step);
        const std::uint64_t length = closure.length.Records(step);
        for (std::size_t i = 0; i < sensors.size(); ++i) {
            // Spreads the starts evenly from at to at + spread: a spread of 10 over 5 animals
            // gives offsets 0, 2, 5, 7 and 10 after integer division. A single animal starts at
            // at, which avoids dividing by 0.
            const std::uint64_t from = at + (sensors.size() > 1 ? spread * i / (sensors.size() - 1) : 0);
            // The length counts from each animal's own start, so those that close later also open
            // later.
            plans[sensors[i] - 1].closed.emplace_back(from, from + length);
            Log("group closure %zu: sensor %d closed from %s to %s, open again at %s", number, sensors[i],
                RecordAndTime(from, clock).c_str(), RecordAndTime(from + length - 1, clock).c_str(),
                RecordAndTime(from + length, clock).c_str());
        }
    }
    return plans;
}
