// The table of families, our own meter's unit (today's decoder, unchanged),
// and every family's encoder against its decoder: what the virtual meter
// sends is read back as it was shown.
#include "decoder/decode_frame.h"
#include "decoder/function_code.h"
#include "decoder/unit_scale.h"
#include "tests/meter/family_streams.h"
#include "tests/meter/frame_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace ampertrace::meter
{
namespace
{

using testing::displayWalk;

TEST(FamilyTable, RowsAndSerialSettings)
{
    const struct {
        std::string_view id;
        Framing framing;
        std::vector<int> rates;
        int defaultRate, dataBits;
        Parity parity;
        int stopBits;
        ControlLines lines;
        std::optional<std::uint8_t> request;
    } expected[] = {
        {"default",
         Framing::Pauses,
         {19200},
         19200,
         8,
         Parity::None,
         1,
         ControlLines::AsOpened,
         std::nullopt},
        {"lcd-segments",
         Framing::Content,
         {2400},
         2400,
         8,
         Parity::None,
         1,
         ControlLines::CablePower,
         std::nullopt},
        {"ascii-sign",
         Framing::Content,
         {2400},
         2400,
         8,
         Parity::None,
         1,
         ControlLines::CablePower,
         std::nullopt},
        {"ascii-polled",
         Framing::Content,
         {600, 1200, 2400, 9600},
         1200,
         7,
         Parity::None,
         2,
         ControlLines::CablePower,
         std::uint8_t{'D'}},
    };
    ASSERT_EQ(families().size(), std::size(expected));
    EXPECT_EQ(&defaultFamily(), &families().front());
    std::set<std::string_view> ids, names;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Family &f = families()[i];
        const auto &e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(f.id, e.id);
        EXPECT_EQ(findFamily(e.id), &f);
        EXPECT_EQ(f.unit.framing(), e.framing);
        EXPECT_EQ(std::vector<int>(f.serial.baudRates.begin(), f.serial.baudRates.end()), e.rates);
        EXPECT_EQ(f.serial.defaultBaudRate, e.defaultRate);
        EXPECT_EQ(f.serial.dataBits, e.dataBits);
        EXPECT_EQ(f.serial.parity, e.parity);
        EXPECT_EQ(f.serial.stopBits, e.stopBits);
        EXPECT_EQ(f.serial.controlLines, e.lines);
        EXPECT_EQ(f.request, e.request);
        EXPECT_FALSE(f.name.empty());
        EXPECT_FALSE(f.builtOn.empty());
        ids.insert(f.id);
        names.insert(f.name);
    }
    EXPECT_EQ(ids.size(), families().size());
    EXPECT_EQ(names.size(), families().size());
    EXPECT_EQ(findFamily("FS9721"), nullptr) << "rows are chosen by id only";
    EXPECT_EQ(findFamily(""), nullptr);
}

// Our own meter's unit is today's decoder: every frame reads exactly as
// decodeFrame reads it, none is refused.
TEST(DefaultFamily, DecodesEveryFrameExactlyAsDecodeFrame)
{
    const Unit &unit = defaultFamily().unit;
    std::mt19937 random(34);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 50000; ++n) {
        MeterFrame frame;
        for (auto &b : frame)
            b = static_cast<std::uint8_t>(byte(random));
        const std::optional<Reading> r = unit.decode(frame);
        ASSERT_TRUE(r.has_value());
        ASSERT_EQ(*r, decodeFrame(frame));
        ASSERT_FALSE(r->lowBatteryFlag);
    }
}

TEST(DefaultFamily, LooksLikeTheFramesTheMeterSends)
{
    const Unit &unit = defaultFamily().unit;
    for (const MeterFrame &frame : testing::framesOf(defaultFamily()))
        EXPECT_TRUE(unit.looksLike(frame));
    FrameFields f;
    f.functionCode = functionCodeValue(FunctionCode::Voltage);
    f.rangeCode = 1;
    f.digits = {0, 1, 2, 3, 4};
    EXPECT_TRUE(unit.looksLike(encodeFrame(f)));
    f.digits = {0, 1, 12, 3, 4};
    EXPECT_FALSE(unit.looksLike(encodeFrame(f))) << "a digit nibble above 9";
    f.digits = {0, 1, 2, 3, 4};
    f.functionCode = 4;
    EXPECT_FALSE(unit.looksLike(encodeFrame(f))) << "a function code that names nothing";
    f.functionCode = functionCodeValue(FunctionCode::Voltage);
    f.rangeCode = 9;
    EXPECT_FALSE(unit.looksLike(encodeFrame(f))) << "a range code without a row";
}

// Which flags each family's frames carry.
struct Carried {
    bool acDc, autoRange, holdRel, minMax, lowBattery;
    bool overloadPoint; // an overload keeps the decimal point of its range
};

Carried carriedBy(std::string_view id)
{
    if (id == "default")
        return {true, true, true, true, false, true};
    if (id == "lcd-segments")
        return {true, true, true, false, true, true};
    if (id == "ascii-sign")
        return {true, true, true, true, true, true};
    return {false, false, false, false, false, false}; // ascii-polled: AC or DC in its code only
}

TEST(Encoders, WhatTheVirtualMeterSendsReadsBackAsShown)
{
    for (const Family &family : families()) {
        SCOPED_TRACE(family.id);
        const Carried carried = carriedBy(family.id);
        std::set<Function> functions;
        int encoded = 0;
        for (const Display &d : displayWalk()) {
            const std::optional<MeterFrame> frame = family.unit.encode(d);
            if (!frame)
                continue;
            ++encoded;
            functions.insert(d.function);
            ASSERT_TRUE(family.unit.looksLike(*frame));
            const std::optional<Reading> r = family.unit.decode(*frame);
            ASSERT_TRUE(r.has_value());
            ASSERT_EQ(r->unitText, d.unit);
            if (!d.overload || carried.overloadPoint) {
                ASSERT_EQ(r->decimals, d.decimals);
            }
            ASSERT_EQ(r->overloadFlag, d.overload);
            ASSERT_EQ(r->negativeFlag, d.negative);
            if (!d.overload && !r->overRange) {
                const double shown = d.counts / std::pow(10.0, d.decimals);
                ASSERT_NEAR(r->value, d.negative ? -shown : shown, 1e-12 * (1 + shown));
            }
            if (carried.acDc) {
                ASSERT_EQ(r->acFlag, d.ac);
                ASSERT_EQ(r->dcFlag, d.dc);
            }
            if (carried.autoRange) {
                ASSERT_EQ(r->autoFlag, d.autoRange);
            }
            if (carried.holdRel) {
                ASSERT_EQ(r->holdFlag, d.hold);
                ASSERT_EQ(r->relFlag, d.rel);
            }
            if (carried.minMax) {
                ASSERT_EQ(r->minFlag, d.min);
                ASSERT_EQ(r->maxFlag, d.max);
            }
            if (carried.lowBattery) {
                ASSERT_EQ(r->lowBatteryFlag, d.lowBattery);
            }
            ASSERT_FALSE(baseValueOf(r->value, *r->unitText, false).unit.empty());
        }
        EXPECT_GT(encoded, 100);
        // Every function the family's frames can name, the virtual meter can send.
        std::set<Function> expected{
            Function::Voltage,    Function::Current,   Function::Resistance,
            Function::Continuity, Function::Diode,     Function::Capacitance,
            Function::Frequency,  Function::DutyCycle, Function::Temperature};
        if (family.id == "default" || family.id == "lcd-segments")
            expected.erase(Function::Temperature);
        if (family.id == "ascii-polled") {
            expected.erase(Function::Continuity);
            expected.erase(Function::DutyCycle);
        }
        EXPECT_EQ(functions, expected);
    }
}

} // namespace
} // namespace ampertrace::meter
