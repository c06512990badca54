#include "decoder/function_table.h"

#include "decoder/function_code.h"

#include <array>

namespace ampertrace
{

namespace
{

using namespace std::string_view_literals;

// Single rows, used whatever the range code is.
constexpr RangeRow k22ARow{"A Current"sv, "22.000A"sv, "A"sv, 3, 22};
constexpr RangeRow kDiodeRow{"Diode"sv, "0.0000V"sv, "V"sv, 4, 9};
constexpr RangeRow kContinuityRow{"Continuity"sv, "\u03A9"sv, "\u03A9"sv, 2, 99999};
constexpr RangeRow kDutyRow{"Duty Cycle"sv, "0~100%"sv, "%"sv, 1, 100};

// Tables by range code; a null gridFunctionText marks a code without a row.
// The numbers keep the meter's own quirks: "22.00Hz" has full scale 220,
// "2200A" has one decimal, the micro/milliampere texts give the resolution.
constexpr RangeRow kNoRow{};

constexpr std::array<RangeRow, 8> kFrequencyRows{{
    {"Frequency"sv, "22.00Hz"sv, "Hz"sv, 2, 220},
    {"Frequency"sv, "220.0Hz"sv, "Hz"sv, 1, 2200},
    kNoRow,
    {"Frequency"sv, "22.000kHz"sv, "kHz"sv, 3, 22},
    {"Frequency"sv, "220.00kHz"sv, "kHz"sv, 2, 220},
    {"Frequency"sv, "2.2000MHz"sv, "MHz"sv, 4, 2.2},
    {"Frequency"sv, "22.000MHz"sv, "MHz"sv, 3, 22},
    {"Frequency"sv, "220.00MHz"sv, "MHz"sv, 2, 220},
}};

constexpr std::array<RangeRow, 5> kVoltageRows{{
    {"Voltage"sv, "2.2000V"sv, "V"sv, 4, 2.2},
    {"Voltage"sv, "22.000V"sv, "V"sv, 3, 22},
    {"Voltage"sv, "220.00V"sv, "V"sv, 2, 220},
    {"Voltage"sv, "2200.0V"sv, "V"sv, 1, 2200},
    {"Voltage"sv, "220.00mV"sv, "mV"sv, 2, 220},
}};

constexpr std::array<RangeRow, 2> kMicroampereRows{{
    {"uA Current"sv, "0.01uA"sv, "uA"sv, 2, 999.99},
    {"uA Current"sv, "0.1uA"sv, "uA"sv, 1, 9999.9},
}};

constexpr std::array<RangeRow, 2> kMilliampereRows{{
    {"mA Current"sv, "0.001mA"sv, "mA"sv, 3, 99.999},
    {"mA Current"sv, "0.00mA"sv, "mA"sv, 2, 999.99},
}};

constexpr std::array<RangeRow, 4> kManualCurrentRows{{
    {"A Current"sv, "2.2000A"sv, "A"sv, 4, 2.2},
    {"A Current"sv, "22.000A"sv, "A"sv, 3, 22},
    {"A Current"sv, "220.00A"sv, "A"sv, 2, 220},
    {"A Current"sv, "2200A"sv, "A"sv, 1, 2200},
}};

constexpr std::array<RangeRow, 7> kResistanceRows{{
    {"ohm"sv, "220.00\u03A9"sv, "\u03A9"sv, 2, 220},
    {"ohm"sv, "2.2000k\u03A9"sv, "k\u03A9"sv, 4, 2.2},
    {"ohm"sv, "22.000k\u03A9"sv, "k\u03A9"sv, 3, 22},
    {"ohm"sv, "220.00k\u03A9"sv, "k\u03A9"sv, 2, 220},
    {"ohm"sv, "2.2000M\u03A9"sv, "M\u03A9"sv, 4, 2.2},
    {"ohm"sv, "22.000M\u03A9"sv, "M\u03A9"sv, 3, 22},
    {"ohm"sv, "220.00M\u03A9"sv, "M\u03A9"sv, 2, 220},
}};

constexpr std::array<RangeRow, 8> kCapacitanceRows{{
    {"Capacitance"sv, "22.000nF"sv, "nF"sv, 3, 22},
    {"Capacitance"sv, "220.00nF"sv, "nF"sv, 2, 220},
    {"Capacitance"sv, "2.2000uF"sv, "uF"sv, 4, 2.2},
    {"Capacitance"sv, "22.000uF"sv, "uF"sv, 3, 22},
    {"Capacitance"sv, "220.00uF"sv, "uF"sv, 2, 220},
    {"Capacitance"sv, "2.2000mF"sv, "mF"sv, 4, 2.2},
    {"Capacitance"sv, "22.000mF"sv, "mF"sv, 3, 22},
    {"Capacitance"sv, "220.00mF"sv, "mF"sv, 2, 220},
}};

template <std::size_t N> const RangeRow *rowFor(const std::array<RangeRow, N> &rows, int rangeCode)
{
    if (rangeCode < 0 || static_cast<std::size_t>(rangeCode) >= N)
        return nullptr;
    const RangeRow &row = rows[static_cast<std::size_t>(rangeCode)];
    return row.gridFunctionText.empty() ? nullptr : &row;
}

// The frequency table, shared by several function codes: duty cycle for every
// range code when the duty flag is set, frequency rows by range code otherwise.
FunctionSelection frequencyTable(int rangeCode, bool dutyFlag)
{
    if (dutyFlag)
        return {"Duty Cycle"sv, &kDutyRow};
    return {"Frequency"sv, rowFor(kFrequencyRows, rangeCode)};
}

// Multipliers of the scaling step, applied as a 64-bit product (not a division)
// so that e.g. 99999 * 0.1 lands just above 9999.9, as the meter's software does.
constexpr std::array<double, 5> kDecimalFactor{1.0, 0.1, 0.01, 0.001, 0.0001};

} // namespace

FunctionSelection selectFunction(int functionCode, int rangeCode, bool frequencyFlag, bool dutyFlag,
                                 bool altCurrentFlag)
{
    switch (static_cast<FunctionCode>(functionCode)) {
    case FunctionCode::HighCurrent:
        if (frequencyFlag)
            return frequencyTable(rangeCode, dutyFlag);
        return {"22A Current"sv, &k22ARow};
    case FunctionCode::Diode:
        return {"Diode"sv, &kDiodeRow};
    case FunctionCode::Frequency:
        return frequencyTable(rangeCode, dutyFlag);
    case FunctionCode::Resistance:
        return {"ohm"sv, rowFor(kResistanceRows, rangeCode)};
    case FunctionCode::Continuity:
        return {"Continuity"sv, &kContinuityRow};
    case FunctionCode::Capacitance:
        return {"Capacitance"sv, rowFor(kCapacitanceRows, rangeCode)};
    case FunctionCode::ManualCurrent:
        if (frequencyFlag)
            return frequencyTable(rangeCode, dutyFlag);
        return {"Manual A Current"sv, rowFor(kManualCurrentRows, rangeCode)};
    case FunctionCode::Voltage:
        if (frequencyFlag)
            return frequencyTable(rangeCode, dutyFlag);
        return {"Voltage"sv, rowFor(kVoltageRows, rangeCode)};
    case FunctionCode::Microampere:
        if (frequencyFlag)
            return frequencyTable(rangeCode, dutyFlag);
        if (altCurrentFlag)
            return {"220.00/2200.0A"sv, nullptr};
        return {"uA Current"sv, rowFor(kMicroampereRows, rangeCode)};
    case FunctionCode::Milliampere:
        if (frequencyFlag)
            return frequencyTable(rangeCode, dutyFlag);
        if (altCurrentFlag)
            return {"22.000/220.00A"sv, nullptr};
        return {"mA Current"sv, rowFor(kMilliampereRows, rangeCode)};
    default: // 4, 7, 8, 10, 12, 14 name no function
        return {};
    }
}

void applyFunctionTable(Reading &reading)
{
    const FunctionSelection selection =
        selectFunction(reading.functionCode, reading.rangeCode, reading.frequencyFlag,
                       reading.dutyFlag, reading.altCurrentFlag);
    if (selection.functionText)
        reading.functionText = selection.functionText;
    const RangeRow *row = selection.row;
    if (!row)
        return; // texts none, decimals 0, full scale 40, value = digitValue

    reading.gridFunctionText = row->gridFunctionText;
    reading.rangeText = row->rangeText;
    reading.unitText = row->unitText;
    reading.decimals = row->decimals;
    reading.fullScale = row->fullScale;

    reading.value = static_cast<double>(reading.digitValue) *
                    kDecimalFactor[static_cast<std::size_t>(reading.decimals)];
    if (reading.value > reading.fullScale) {
        reading.overRange = true;
        reading.value = reading.fullScale;
    }
}

} // namespace ampertrace
