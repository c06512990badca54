#include "simulator/meter_scenarios.h"

#include "decoder/decode_frame.h"
#include "decoder/function_code.h"
#include "decoder/function_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace ampertrace
{

namespace
{

// Digits showing `count` (0 to 99999), most significant first.
std::array<int, 5> digitsOf(long count)
{
    count = std::clamp(count, 0L, 99999L);
    std::array<int, 5> digits{};
    for (int i = 4; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<int>(count % 10);
        count /= 10;
    }
    return digits;
}

// Digits for `magnitude` in a row with `decimals` digits after the point.
std::array<int, 5> digitsFor(double magnitude, int decimals)
{
    return digitsOf(std::lround(magnitude * std::pow(10.0, decimals)));
}

// The ranges of the voltage function, smallest first: range code and how many
// volts one unit of the range is. Decimals and full scale come from the
// decoder's function and range table.
struct VoltageRange {
    int rangeCode;
    double voltsPerUnit;
};
constexpr std::array<VoltageRange, 5> kVoltageRanges{{
    {4, 0.001}, // 220.00mV
    {0, 1.0},   // 2.2000V
    {1, 1.0},
    {2, 1.0},
    {3, 1.0}, // 2200.0V
}};

const RangeRow &voltageRow(const VoltageRange &range)
{
    return *selectFunction(functionCodeValue(FunctionCode::Voltage), range.rangeCode, false, false,
                           false)
                .row;
}

class DcScenario final : public FrameScenario
{
public:
    explicit DcScenario(std::uint32_t seed) : m_random(seed) {}

    MeterFrame nextFrame() override
    {
        // About one swing every 60 frames (half a minute at two frames a
        // second); each swing has its own size so every range gets its turn.
        static constexpr std::array<double, 6> kSwingVolts{1.5, 12.0, 0.15, 150.0, 1.9, 1500.0};
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(m_step) / 60.0;
        const double swing = kSwingVolts[(m_step / 60) % kSwingVolts.size()];
        std::normal_distribution<double> noise(0.0, swing * 0.002);
        const double volts = swing * std::sin(phase) + noise(m_random);
        ++m_step;

        const double magnitude = std::abs(volts);
        const VoltageRange *range = &kVoltageRanges.back();
        for (const VoltageRange &candidate : kVoltageRanges) {
            if (magnitude / candidate.voltsPerUnit < voltageRow(candidate).fullScale * 0.999) {
                range = &candidate;
                break;
            }
        }
        FrameFields fields;
        fields.functionCode = functionCodeValue(FunctionCode::Voltage);
        fields.rangeCode = range->rangeCode;
        fields.autoFlag = true;
        fields.dcFlag = true;
        fields.negativeFlag = volts < 0;
        fields.digits = digitsFor(magnitude / range->voltsPerUnit, voltageRow(*range).decimals);
        // Now and then the input jumps beyond what the range can show.
        if (std::uniform_int_distribution<int>(0, 39)(m_random) == 0) {
            fields.overloadFlag = true;
            fields.digits = digitsOf(99999);
        }
        return encodeFrame(fields);
    }

private:
    std::mt19937 m_random;
    unsigned long m_step = 0;
};

class ListScenario final : public FrameScenario
{
public:
    explicit ListScenario(std::vector<MeterFrame> frames) : m_frames(std::move(frames))
    {
        if (m_frames.empty())
            throw std::invalid_argument("a replay needs at least one frame");
    }
    MeterFrame nextFrame() override
    {
        const MeterFrame frame = m_frames[m_next];
        m_next = (m_next + 1) % m_frames.size();
        return frame;
    }

private:
    std::vector<MeterFrame> m_frames;
    std::size_t m_next = 0;
};

FrameFields step(FunctionCode function, int rangeCode)
{
    FrameFields fields;
    fields.functionCode = functionCodeValue(function);
    fields.rangeCode = rangeCode;
    return fields;
}

} // namespace

std::vector<FrameFields> walkSteps()
{
    std::vector<FrameFields> steps;
    auto add = [&steps](FrameFields fields) { steps.push_back(fields); };

    add(step(FunctionCode::HighCurrent, 0)); // 22 A
    add(step(FunctionCode::Diode, 0));
    for (int range : {0, 1, 3, 4, 5, 6, 7})
        add(step(FunctionCode::Frequency, range));
    {
        FrameFields duty = step(FunctionCode::Frequency, 0);
        duty.dutyFlag = true;
        add(duty);
    }
    for (int range = 0; range <= 6; ++range)
        add(step(FunctionCode::Resistance, range));
    add(step(FunctionCode::Continuity, 0));
    for (int range = 0; range <= 7; ++range)
        add(step(FunctionCode::Capacitance, range));
    for (int range = 0; range <= 3; ++range)
        add(step(FunctionCode::ManualCurrent, range));
    for (int range = 0; range <= 4; ++range) {
        FrameFields volts = step(FunctionCode::Voltage, range);
        volts.dcFlag = true;
        volts.autoFlag = true;
        add(volts);
    }
    for (int range = 0; range <= 1; ++range)
        add(step(FunctionCode::Microampere, range));
    for (int range = 0; range <= 1; ++range)
        add(step(FunctionCode::Milliampere, range));
    for (const FunctionCode function : {FunctionCode::Microampere, FunctionCode::Milliampere}) {
        FrameFields alternate = step(function, 0);
        alternate.altCurrentFlag = true;
        add(alternate);
    }
    // Frequency and duty cycle through the other functions that can show them.
    for (const FunctionCode function :
         {FunctionCode::HighCurrent, FunctionCode::ManualCurrent, FunctionCode::Voltage,
          FunctionCode::Microampere, FunctionCode::Milliampere}) {
        FrameFields frequency = step(function, 3);
        frequency.frequencyFlag = true;
        add(frequency);
        frequency.dutyFlag = true;
        add(frequency);
    }

    // Digits: a different share of each row's full scale, so the bar moves.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Reading row = decodeFrame(encodeFrame(steps[i]));
        const double share = 0.1 + 0.8 * static_cast<double>(i % 9) / 8.0;
        steps[i].digits =
            row.decimals > 0 ? digitsFor(row.fullScale * share, row.decimals) : digitsOf(12345);
    }
    return steps;
}

std::unique_ptr<FrameScenario> makeDcScenario(std::uint32_t seed)
{
    return std::make_unique<DcScenario>(seed);
}

std::unique_ptr<FrameScenario> makeWalkScenario()
{
    std::vector<MeterFrame> frames;
    for (const FrameFields &fields : walkSteps())
        frames.push_back(encodeFrame(fields));
    return std::make_unique<ListScenario>(std::move(frames));
}

std::unique_ptr<FrameScenario> makeReplayScenario(std::vector<MeterFrame> frames)
{
    return std::make_unique<ListScenario>(std::move(frames));
}

} // namespace ampertrace
