// Tables of frames for the families' suites: each case is a frame a meter
// sends, laid out by its chip's packet table, with what its display shows.
#pragma once

#include "decoder/unit_scale.h"
#include "meter/meter_family.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace ampertrace::meter::testing
{

inline const Family &family(std::string_view id)
{
    const Family *found = findFamily(id);
    if (!found)
        throw std::runtime_error("no family " + std::string(id));
    return *found;
}

// The 12 bytes of an FS9922 frame before its CR LF: the sign, digits, space
// and point as text, then the four status bytes and the bar graph byte.
inline MeterFrame signFrame(const char (&text)[8], std::uint8_t status1, std::uint8_t status2,
                            std::uint8_t status3, std::uint8_t status4, std::uint8_t bar)
{
    MeterFrame frame{};
    std::memcpy(frame.data(), text, 7);
    frame[7] = status1;
    frame[8] = status2;
    frame[9] = status3;
    frame[10] = status4;
    frame[11] = bar;
    frame[12] = '\r';
    frame[13] = '\n';
    return frame;
}

// A line of the asking family: 13 characters, then CR.
inline MeterFrame polledFrame(const char (&text)[14])
{
    MeterFrame frame{};
    std::memcpy(frame.data(), text, 13);
    frame[13] = '\r';
    return frame;
}

struct FrameCase {
    const char *what = ""; // where in the chip's table the frame comes from, and what it shows
    MeterFrame frame{};
    Display shown{};
    std::string_view functionText{};
    std::string_view valueText{};
    std::string_view rangeText{}; // empty: not checked
    std::optional<int> barLit{};
    bool encodes = true; // the frame is what the encoder makes of `shown` (no bit it leaves out)
};

inline double expectedValue(const Display &shown, double fullScale)
{
    const double magnitude =
        shown.overload ? fullScale : shown.counts / std::pow(10.0, shown.decimals);
    return shown.negative && magnitude != 0 ? -magnitude : magnitude;
}

inline void checkCase(const Family &family, const FrameCase &c)
{
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(family.unit.looksLike(c.frame)) << "the frame finder would miss it";
    const std::optional<Reading> r = family.unit.decode(c.frame);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->unitText, c.shown.unit);
    EXPECT_EQ(r->functionText, c.functionText);
    EXPECT_EQ(r->gridFunctionText.has_value(), true);
    EXPECT_EQ(r->valueText, c.valueText);
    if (!c.rangeText.empty()) {
        EXPECT_EQ(r->rangeText, c.rangeText);
    }
    EXPECT_EQ(r->decimals, c.shown.decimals);
    EXPECT_EQ(r->value, expectedValue(c.shown, r->fullScale));
    EXPECT_LE(std::fabs(r->value), r->fullScale);
    EXPECT_EQ(r->overloadFlag, c.shown.overload);
    EXPECT_EQ(r->negativeFlag, c.shown.negative);
    EXPECT_EQ(r->acFlag, c.shown.ac);
    EXPECT_EQ(r->dcFlag, c.shown.dc);
    EXPECT_EQ(r->autoFlag, c.shown.autoRange);
    EXPECT_EQ(r->holdFlag, c.shown.hold);
    EXPECT_EQ(r->relFlag, c.shown.rel);
    EXPECT_EQ(r->minFlag, c.shown.min);
    EXPECT_EQ(r->maxFlag, c.shown.max);
    EXPECT_EQ(r->lowBatteryFlag, c.shown.lowBattery);
    EXPECT_EQ(r->dutyFlag, c.shown.function == Function::DutyCycle);
    EXPECT_EQ(r->barLit, c.barLit);
    // Downstream takes the quantity from the unit: it must be one it knows.
    const BaseValue base = baseValueOf(r->value, *r->unitText, r->overloadFlag);
    EXPECT_FALSE(base.unit.empty()) << "a unit nothing downstream knows";
    EXPECT_EQ(base.value.has_value(), !c.shown.overload);
    if (c.encodes) {
        const std::optional<MeterFrame> made = family.unit.encode(c.shown);
        ASSERT_TRUE(made.has_value()) << "the virtual meter cannot send it";
        EXPECT_EQ(*made, c.frame) << "the virtual meter sends another frame";
    }
}

struct RefusedCase {
    const char *why = "";
    MeterFrame frame{};
};

inline void checkRefused(const Family &family, const RefusedCase &c)
{
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(family.unit.decode(c.frame).has_value());
}

} // namespace ampertrace::meter::testing
