// Limits a reading must stay within: per quantity a low and/or a high bound,
// in the quantity's base unit, with a deadband that a reading must clear
// before an alarm ends, so that one hovering at a bound does not chatter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace
{

enum class AlarmBound {
    Low,  // readings below it raise the alarm
    High, // readings above it (and overloads) raise the alarm
};

// "low" or "high".
const char *alarmBoundName(AlarmBound bound);

struct AlarmLimit {
    // What the bounds apply to, named by its base unit: "V", "A", "Ω", "Hz",
    // "F", "°C", "%".
    std::string quantity;
    std::optional<double> low; // in the base unit
    std::optional<double> high;
    // How far back inside a bound, in percent of the bound, a reading must
    // come to end its alarm.
    double deadbandPercent = kDefaultDeadbandPercent;

    static constexpr double kDefaultDeadbandPercent = 1.0;

    double bound(AlarmBound which) const { return which == AlarmBound::Low ? *low : *high; }
    // The deadband of `which`, in the base unit.
    double deadband(AlarmBound which) const;

    friend bool operator==(const AlarmLimit &, const AlarmLimit &) = default;
};

// The quantity a name stands for, as its base unit: "V", "A", "Ω" (also
// "ohm"), "Hz", "F", "°C" (also "C"), "%". None for anything else.
std::optional<std::string> quantityFromName(std::string_view name);

// A bound as typed: a number with or without an SI prefix and the unit
// ("4.5 V", "200 mA", "200m", "0.2", "10 kΩ", "10k"), in the base unit of
// `quantity`. None for anything else.
std::optional<double> parseBoundText(std::string_view text, std::string_view quantity);

// One bound as the recorder's option takes it: a quantity, < or >, a bound
// ("V<3.0", "A>200m", "ohm > 10 kΩ"). Adds it to the limit of its quantity
// in `limits` (a new limit when none has it yet); false with `error` set for
// anything else, or for a low bound not below the high one.
bool addAlarmOption(std::string_view option, std::vector<AlarmLimit> &limits, std::string &error);

// Whether the limit's bounds can be used: at least one, both finite, low
// below high, deadband from 0 to 100 percent. False with `error` set.
bool checkLimit(const AlarmLimit &limit, std::string &error);

// A bound as the user reads it and may type it again: with a prefix of its
// own and no trailing zeros, "3 V", "200 mA", "10 k\u03A9".
std::string boundText(double value, std::string_view quantity);

// When the limit's alarm is raised, as the recorder's option writes it:
// "V < 3 V", "A > 200 mA", "V < 3 V or V > 4.2 V".
std::string limitText(const AlarmLimit &limit);

} // namespace ampertrace
