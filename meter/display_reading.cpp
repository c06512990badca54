#include "meter/display_reading.h"

#include "decoder/rounding.h"

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace ampertrace::meter
{

namespace
{

using namespace std::string_view_literals;

// Our own meter's function codes (decoder/function_code.h) of the same
// functions; temperature has none.
constexpr int kDiodeCode = 1, kFrequencyCode = 2, kResistanceCode = 3, kContinuityCode = 5,
              kCapacitanceCode = 6, kManualCurrentCode = 9, kVoltageCode = 11,
              kMicroampereCode = 13, kMilliampereCode = 15, kNoCode = -1;

constexpr std::array<UnitRow, 19> kUnitRows{{
    {Function::Voltage, Prefix::Milli, BaseUnit::Volt, "mV"sv, "Voltage"sv, "Voltage"sv,
     kVoltageCode},
    {Function::Voltage, Prefix::None, BaseUnit::Volt, "V"sv, "Voltage"sv, "Voltage"sv,
     kVoltageCode},
    {Function::Current, Prefix::Micro, BaseUnit::Ampere, "uA"sv, "uA Current"sv, "uA Current"sv,
     kMicroampereCode},
    {Function::Current, Prefix::Milli, BaseUnit::Ampere, "mA"sv, "mA Current"sv, "mA Current"sv,
     kMilliampereCode},
    {Function::Current, Prefix::None, BaseUnit::Ampere, "A"sv, "A Current"sv, "A Current"sv,
     kManualCurrentCode},
    {Function::Resistance, Prefix::None, BaseUnit::Ohm, "\u03A9"sv, "ohm"sv, "ohm"sv,
     kResistanceCode},
    {Function::Resistance, Prefix::Kilo, BaseUnit::Ohm, "k\u03A9"sv, "ohm"sv, "ohm"sv,
     kResistanceCode},
    {Function::Resistance, Prefix::Mega, BaseUnit::Ohm, "M\u03A9"sv, "ohm"sv, "ohm"sv,
     kResistanceCode},
    {Function::Continuity, Prefix::None, BaseUnit::Ohm, "\u03A9"sv, "Continuity"sv, "Continuity"sv,
     kContinuityCode},
    {Function::Diode, Prefix::None, BaseUnit::Volt, "V"sv, "Diode"sv, "Diode"sv, kDiodeCode},
    {Function::Capacitance, Prefix::Nano, BaseUnit::Farad, "nF"sv, "Capacitance"sv, "Capacitance"sv,
     kCapacitanceCode},
    {Function::Capacitance, Prefix::Micro, BaseUnit::Farad, "uF"sv, "Capacitance"sv,
     "Capacitance"sv, kCapacitanceCode},
    {Function::Capacitance, Prefix::Milli, BaseUnit::Farad, "mF"sv, "Capacitance"sv,
     "Capacitance"sv, kCapacitanceCode},
    {Function::Frequency, Prefix::None, BaseUnit::Hertz, "Hz"sv, "Frequency"sv, "Frequency"sv,
     kFrequencyCode},
    {Function::Frequency, Prefix::Kilo, BaseUnit::Hertz, "kHz"sv, "Frequency"sv, "Frequency"sv,
     kFrequencyCode},
    {Function::Frequency, Prefix::Mega, BaseUnit::Hertz, "MHz"sv, "Frequency"sv, "Frequency"sv,
     kFrequencyCode},
    // Our own meter reads the duty cycle in its frequency function, with the duty flag.
    {Function::DutyCycle, Prefix::None, BaseUnit::Percent, "%"sv, "Duty Cycle"sv, "Duty Cycle"sv,
     kFrequencyCode},
    {Function::Temperature, Prefix::None, BaseUnit::Celsius, "\u00B0C"sv, "Temperature"sv,
     "Temperature"sv, kNoCode},
    {Function::Temperature, Prefix::None, BaseUnit::Fahrenheit, "\u00B0F"sv, "Temperature"sv,
     "Temperature"sv, kNoCode},
}};

// The counts a range may have: a display's own (3 3/4 digits: 4000, 6000)
// or, for a value beyond them, the limit of four or five digits.
constexpr std::array<int, 4> kRangeCounts{4000, 6000, 10000, 100000};
constexpr int kMostDecimals = 4;
constexpr std::array<double, kMostDecimals + 1> kPowersOfTen{1, 10, 100, 1000, 10000};

// At most this many digits are written (a count has ten at most), and room
// for them, a point and a sign.
constexpr int kMostPlaces = 16;
constexpr std::size_t kDigitsTextSize = kMostPlaces + 2;

// Writes `counts` with a point before its last `decimals` digits, padded
// with zeros to `places` digits, and a minus when `negative`, so that it ends
// at `end`; returns where it starts. From the right, in one pass.
char *writeDigits(char *end, std::int32_t counts, int decimals, int places, bool negative)
{
    char *start = end;
    int written = 0;
    std::uint32_t rest = counts < 0 ? 0u : static_cast<std::uint32_t>(counts);
    decimals = decimals < kMostPlaces ? decimals : kMostPlaces;
    places = places < kMostPlaces ? places : kMostPlaces;
    const int width = places > decimals ? places : decimals;
    while (rest != 0 || written < width || written == 0) {
        if (decimals > 0 && written == decimals)
            *--start = '.';
        *--start = static_cast<char>('0' + rest % 10);
        rest /= 10;
        ++written;
    }
    if (decimals > 0 && written == decimals)
        *--start = '.';
    if (negative)
        *--start = '-';
    return start;
}

// The range texts ("4.000V", "600.0mV") of every unit row, range counts and
// decimal point, made once: readings point into them, as our own meter's
// readings point into its table.
class RangeTexts
{
public:
    RangeTexts()
    {
        m_texts.reserve(kUnitRows.size() * kRangeCounts.size() * (kMostDecimals + 1));
        for (const UnitRow &row : kUnitRows)
            for (const int counts : kRangeCounts)
                for (int decimals = 0; decimals <= kMostDecimals; ++decimals)
                    m_texts.push_back(pointedDigits(counts, decimals, 1) + std::string(row.unit));
    }

    OptionalText text(const UnitRow &row, int counts, int decimals) const
    {
        const std::less<const UnitRow *> before;
        if (before(&row, kUnitRows.data()) || !before(&row, kUnitRows.data() + kUnitRows.size()) ||
            decimals < 0 || decimals > kMostDecimals)
            return std::nullopt; // a row not of the table
        const auto rowIndex = static_cast<std::size_t>(&row - kUnitRows.data());
        for (std::size_t c = 0; c < kRangeCounts.size(); ++c)
            if (kRangeCounts[c] == counts)
                return m_texts[(rowIndex * kRangeCounts.size() + c) * (kMostDecimals + 1) +
                               static_cast<std::size_t>(decimals)];
        return std::nullopt;
    }

private:
    std::vector<std::string> m_texts;
};

const RangeTexts &rangeTexts()
{
    static const RangeTexts texts;
    return texts;
}

int scaleCountsOf(std::int32_t counts, int rangeCounts)
{
    if (counts <= rangeCounts)
        return rangeCounts;
    return counts < 10000 ? 10000 : 100000;
}

} // namespace

std::span<const UnitRow> unitRows()
{
    return kUnitRows;
}

const UnitRow *findUnit(Function function, Prefix prefix, BaseUnit base)
{
    for (const UnitRow &row : kUnitRows)
        if (row.function == function && row.prefix == prefix && row.base == base)
            return &row;
    return nullptr;
}

const UnitRow *unitOf(const Annunciators &lit)
{
    const auto count = [](std::initializer_list<bool> bits) {
        int n = 0;
        for (const bool b : bits)
            n += b ? 1 : 0;
        return n;
    };
    if (count({lit.nano, lit.micro, lit.milli, lit.kilo, lit.mega}) > 1)
        return nullptr;
    if (count({lit.volt, lit.ampere, lit.ohm, lit.farad, lit.hertz, lit.percent, lit.celsius,
               lit.fahrenheit}) != 1)
        return nullptr;
    if ((lit.diode && !lit.volt) || (lit.beep && !lit.ohm))
        return nullptr;
    const Prefix prefix = lit.nano    ? Prefix::Nano
                          : lit.micro ? Prefix::Micro
                          : lit.milli ? Prefix::Milli
                          : lit.kilo  ? Prefix::Kilo
                          : lit.mega  ? Prefix::Mega
                                      : Prefix::None;
    if (lit.volt)
        return findUnit(lit.diode ? Function::Diode : Function::Voltage, prefix, BaseUnit::Volt);
    if (lit.ampere)
        return findUnit(Function::Current, prefix, BaseUnit::Ampere);
    if (lit.ohm)
        return findUnit(lit.beep ? Function::Continuity : Function::Resistance, prefix,
                        BaseUnit::Ohm);
    if (lit.farad)
        return findUnit(Function::Capacitance, prefix, BaseUnit::Farad);
    if (lit.hertz)
        return findUnit(Function::Frequency, prefix, BaseUnit::Hertz);
    if (lit.percent)
        return findUnit(Function::DutyCycle, prefix, BaseUnit::Percent);
    return findUnit(Function::Temperature, prefix,
                    lit.celsius ? BaseUnit::Celsius : BaseUnit::Fahrenheit);
}

const UnitRow *findUnit(Function function, std::string_view unit)
{
    for (const UnitRow &row : kUnitRows)
        if (row.function == function && row.unit == unit)
            return &row;
    return nullptr;
}

std::string pointedDigits(std::int32_t counts, int decimals, int places)
{
    char text[kDigitsTextSize];
    return {writeDigits(text + sizeof text, counts, decimals, places, false), text + sizeof text};
}

int digitCountOf(std::int32_t counts)
{
    int digits = 1;
    for (std::int32_t rest = counts / 10; rest != 0; rest /= 10)
        ++digits;
    return digits;
}

std::optional<Reading> readingOf(const Display &display, const UnitRow &row, int rangeCounts,
                                 Bar bar)
{
    std::optional<Reading> made(std::in_place); // made where the caller takes it
    Reading &r = *made;
    r.functionCode = row.functionCode;
    r.rangeCode = -1;
    r.dutyFlag = row.function == Function::DutyCycle;
    r.relFlag = display.rel;
    r.minFlag = display.min;
    r.maxFlag = display.max;
    r.autoFlag = display.autoRange;
    r.acFlag = display.ac;
    r.dcFlag = display.dc;
    r.holdFlag = display.hold;
    r.lowBatteryFlag = display.lowBattery;

    r.functionText = row.functionText;
    r.gridFunctionText = row.gridFunctionText;
    r.unitText = row.unit;
    const int decimals =
        display.decimals < 0
            ? 0
            : (display.decimals > kMostDecimals ? kMostDecimals : display.decimals);
    r.decimals = decimals;
    const double power = kPowersOfTen[static_cast<std::size_t>(decimals)];

    const std::int32_t counts = display.overload ? 0 : display.counts;
    const int scaleCounts = scaleCountsOf(counts, rangeCounts);
    r.fullScale = scaleCounts / power;
    r.rangeText = rangeTexts().text(row, scaleCounts, decimals);
    r.negativeFlag = display.negative;

    if (display.overload) {
        r.overloadFlag = true;
        r.value = display.negative ? -r.fullScale : r.fullScale;
        r.valueText = ".OL"; // the overload text the grid, the files and the charts know
        if (bar == Bar::FromValue)
            r.barLit = 41;
        return made;
    }

    r.digitValue = counts;
    char text[kDigitsTextSize];
    char *const end = text + sizeof text;
    char *const start = writeDigits(end, counts, decimals, display.digits, display.negative);
    r.valueText = std::string(start, end);
    // The digits shown, without sign and point.
    char digits[kDigitsTextSize];
    std::size_t n = 0;
    for (const char *c = start; c != end; ++c)
        if (*c >= '0' && *c <= '9')
            digits[n++] = *c;
    r.digitText = std::string(digits, n);
    // One rounding: 1234 / 1000 is the double nearest 1.234.
    const double magnitude = counts / power;
    r.value = display.negative && counts != 0 ? -magnitude : magnitude;
    if (bar == Bar::FromValue)
        r.barLit = static_cast<int>(roundHalfEven(counts * 40.0 / scaleCounts)) + 1;
    return made;
}

} // namespace ampertrace::meter
