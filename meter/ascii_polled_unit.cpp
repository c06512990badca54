// Meters that send a reading only when asked: the request byte 'D' gets one
// line of 14 characters, the function, a space, the value and the unit,
// ended by CR: "DC  1.234   V\r". Units come in either letter case ("MOhm",
// "kohm"), 'C' and 'F' name the degrees of a temperature.
#include "meter/display_reading.h"
#include "meter/units.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace ampertrace::meter
{

namespace
{

using namespace std::string_view_literals;

// The line, by character.
constexpr std::size_t kFunctionAt = 0, kFunctionSize = 2, kSpaceAt = 2, kValueAt = 3,
                      kValueSize = 6, kUnitAt = 9, kUnitSize = 4, kCrAt = 13;
constexpr std::uint8_t kCr = 0x0D;
// The value's sign, then the number (digits and a point) to the right of it.
constexpr std::size_t kNumberSize = kValueSize - 1;
constexpr int kRangeCounts = 4000; // 3 3/4 digits, as most of these meters show
constexpr std::string_view kOverloadText = "O.L";

struct FunctionCode {
    std::string_view code;
    Function function; // Voltage stands for voltage or current, by the unit
    bool ac;
    bool dc;
};
constexpr std::array<FunctionCode, 7> kFunctionCodes{{
    {"DC"sv, Function::Voltage, false, true},
    {"AC"sv, Function::Voltage, true, false},
    {"OH"sv, Function::Resistance, false, false},
    {"DI"sv, Function::Diode, false, false},
    {"FR"sv, Function::Frequency, false, false},
    {"CA"sv, Function::Capacitance, false, false},
    {"TE"sv, Function::Temperature, false, false},
}};

// The units as the meters send them, and in small letters: they are read
// without regard to letter case.
struct UnitText {
    std::string_view text;
    std::string_view lowered;
    Prefix prefix;
    BaseUnit base;
};
constexpr std::array<UnitText, 16> kUnitTexts{{
    {"V"sv, "v"sv, Prefix::None, BaseUnit::Volt},
    {"mV"sv, "mv"sv, Prefix::Milli, BaseUnit::Volt},
    {"A"sv, "a"sv, Prefix::None, BaseUnit::Ampere},
    {"mA"sv, "ma"sv, Prefix::Milli, BaseUnit::Ampere},
    {"uA"sv, "ua"sv, Prefix::Micro, BaseUnit::Ampere},
    {"Ohm"sv, "ohm"sv, Prefix::None, BaseUnit::Ohm},
    {"kOhm"sv, "kohm"sv, Prefix::Kilo, BaseUnit::Ohm},
    {"MOhm"sv, "mohm"sv, Prefix::Mega, BaseUnit::Ohm},
    {"nF"sv, "nf"sv, Prefix::Nano, BaseUnit::Farad},
    {"uF"sv, "uf"sv, Prefix::Micro, BaseUnit::Farad},
    {"mF"sv, "mf"sv, Prefix::Milli, BaseUnit::Farad},
    {"Hz"sv, "hz"sv, Prefix::None, BaseUnit::Hertz},
    {"kHz"sv, "khz"sv, Prefix::Kilo, BaseUnit::Hertz},
    {"MHz"sv, "mhz"sv, Prefix::Mega, BaseUnit::Hertz},
    {"C"sv, "c"sv, Prefix::None, BaseUnit::Celsius},
    {"F"sv, "f"sv, Prefix::None, BaseUnit::Fahrenheit},
}};

// The code a line starts with for `function`; none for continuity and duty cycle.
std::string_view codeOf(Function function, bool ac)
{
    switch (function) {
    case Function::Voltage:
    case Function::Current:
        return ac ? "AC"sv : "DC"sv;
    case Function::Resistance:
        return "OH"sv;
    case Function::Diode:
        return "DI"sv;
    case Function::Frequency:
        return "FR"sv;
    case Function::Capacitance:
        return "CA"sv;
    case Function::Temperature:
        return "TE"sv;
    case Function::Continuity:
    case Function::DutyCycle:
        break;
    }
    return {};
}

bool isValueCharacter(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-' || c == '+' || c == 'O' ||
           c == 'o' || c == 'L' || c == 'l';
}

bool isUnitCharacter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '%';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The unit the text names, whatever its letters' case; none for another text.
const UnitText *unitNamed(std::string_view text)
{
    if (text.size() > kUnitSize)
        return nullptr;
    char lowered[kUnitSize];
    for (std::size_t i = 0; i < text.size(); ++i)
        lowered[i] = lower(text[i]);
    const std::string_view key(lowered, text.size());
    for (const UnitText &candidate : kUnitTexts)
        if (candidate.lowered == key)
            return &candidate;
    return nullptr;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string_view textOf(const MeterFrame &frame, std::size_t at, std::size_t size)
{
    return {reinterpret_cast<const char *>(frame.data()) + at, size};
}

// "OL", "O.L", ".OL", "0.L": the overload, whatever the place of the point.
bool isOverload(std::string_view number)
{
    char letters[2];
    std::size_t n = 0;
    for (const char c : number) {
        if (c == '.')
            continue;
        if (n == 2)
            return false;
        letters[n++] = lower(c);
    }
    return n == 2 && (letters[0] == 'o' || letters[0] == '0') && letters[1] == 'l';
}

// Digits with at most one point and a digit after it: counts, places and decimals.
bool readNumber(std::string_view number, Display &display)
{
    std::int32_t counts = 0;
    int places = 0, decimals = -1;
    for (const char c : number) {
        if (c == '.') {
            if (decimals >= 0)
                return false;
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            counts = counts * 10 + (c - '0');
            ++places;
            if (decimals >= 0)
                ++decimals;
        } else {
            return false;
        }
    }
    if (places == 0 || decimals == 0)
        return false;
    display.counts = counts;
    display.digits = places;
    display.decimals = decimals < 0 ? 0 : decimals;
    return true;
}

class AsciiPolledUnit final : public Unit
{
public:
    Framing framing() const override { return Framing::Content; }

    // The characters each place of a line may hold.
    bool looksLike(const MeterFrame &frame) const override
    {
        if (frame[kCrAt] != kCr || frame[kSpaceAt] != ' ')
            return false;
        for (std::size_t i = kFunctionAt; i < kFunctionAt + kFunctionSize; ++i)
            if (frame[i] < 'A' || frame[i] > 'Z')
                return false;
        for (std::size_t i = kValueAt; i < kValueAt + kValueSize; ++i)
            if (!isValueCharacter(frame[i]))
                return false;
        for (std::size_t i = kUnitAt; i < kUnitAt + kUnitSize; ++i)
            if (!isUnitCharacter(frame[i]))
                return false;
        return true;
    }

    std::optional<Reading> decode(const MeterFrame &frame) const override
    {
        if (!looksLike(frame))
            return std::nullopt;
        const std::string_view code = textOf(frame, kFunctionAt, kFunctionSize);
        const FunctionCode *function = nullptr;
        for (const FunctionCode &candidate : kFunctionCodes)
            if (candidate.code == code)
                function = &candidate;
        if (!function)
            return std::nullopt; // transistor gain, logic and the like
        const std::string_view unitText = trimmed(textOf(frame, kUnitAt, kUnitSize));
        const UnitText *unit = unitNamed(unitText);
        if (!unit)
            return std::nullopt;

        Display display;
        display.function = function->function;
        if (display.function == Function::Voltage && unit->base == BaseUnit::Ampere)
            display.function = Function::Current;
        display.ac = function->ac;
        display.dc = function->dc;
        const UnitRow *row = findUnit(display.function, unit->prefix, unit->base);
        if (!row)
            return std::nullopt;
        display.unit = row->unit;

        // A sign, or none, before the number; blanks around them.
        std::string_view number = trimmed(textOf(frame, kValueAt, kValueSize));
        if (!number.empty() && (number.front() == '-' || number.front() == '+')) {
            display.negative = number.front() == '-';
            number = trimmed(number.substr(1));
        }
        if (isOverload(number))
            display.overload = true;
        else if (!readNumber(number, display))
            return std::nullopt;
        return readingOf(display, *row, kRangeCounts, Bar::None);
    }

    std::optional<MeterFrame> encode(const Display &display) const override
    {
        const UnitRow *row = findUnit(display.function, display.unit);
        if (!row)
            return std::nullopt;
        const std::string_view code = codeOf(row->function, display.ac);
        std::string_view unit;
        for (const UnitText &candidate : kUnitTexts)
            if (candidate.prefix == row->prefix && candidate.base == row->base)
                unit = candidate.text;
        if (code.empty() || unit.empty()) // continuity and duty cycle have no code
            return std::nullopt;

        std::string number;
        if (display.overload) {
            number = kOverloadText;
        } else {
            if (display.counts < 0 || display.decimals < 0)
                return std::nullopt;
            number = pointedDigits(display.counts, display.decimals, display.digits);
        }
        if (number.size() > kNumberSize)
            return std::nullopt;

        MeterFrame frame{};
        frame.fill(' ');
        std::copy(code.begin(), code.end(), frame.begin() + kFunctionAt);
        frame[kValueAt] = display.negative ? '-' : ' ';
        std::copy(number.begin(), number.end(),
                  frame.begin() +
                      static_cast<std::ptrdiff_t>(kValueAt + kValueSize - number.size()));
        std::copy(unit.begin(), unit.end(),
                  frame.begin() + static_cast<std::ptrdiff_t>(kUnitAt + kUnitSize - unit.size()));
        frame[kCrAt] = kCr;
        return frame;
    }
};

} // namespace

const Unit &asciiPolledUnit()
{
    static const AsciiPolledUnit unit;
    return unit;
}

} // namespace ampertrace::meter
