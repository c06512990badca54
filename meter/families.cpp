// The table of meter families: one row a family, the default first.
#include "decoder/meter_line.h"
#include "meter/meter_family.h"
#include "meter/units.h"

#include <algorithm>
#include <array>

namespace ampertrace::meter
{

namespace
{

using namespace std::string_view_literals;

constexpr std::array<int, 1> kDefaultRates{meter_line::kBaudRate};
constexpr std::array<int, 1> kChipRates{2400};
// The asking meters' models send at one of these speeds; 1200 is the one
// most of them use, so it is taken when nothing else is said.
constexpr std::array<int, 4> kPolledRates{600, 1200, 2400, 9600};
constexpr int kPolledDefaultRate = 1200;

constexpr std::uint8_t kPolledRequest = 'D';

std::array<Family, 4> makeTable()
{
    return {{
        {"default"sv,
         "Ampertrace's own meter"sv,
         "its own 14 bytes: digits in low nibbles, range and function codes"sv,
         {kDefaultRates, meter_line::kBaudRate, 8, Parity::None, 1, ControlLines::AsOpened},
         std::nullopt,
         defaultUnit()},
        {"lcd-segments"sv,
         "LCD segments (FS9721 family)"sv,
         "FS9721"sv,
         {kChipRates, 2400, 8, Parity::None, 1, ControlLines::CablePower},
         std::nullopt,
         lcdSegmentsUnit()},
        {"ascii-sign"sv,
         "Sign and ASCII digits (FS9922 family)"sv,
         "FS9922"sv,
         {kChipRates, 2400, 8, Parity::None, 1, ControlLines::CablePower},
         std::nullopt,
         asciiSignUnit()},
        {"ascii-polled"sv,
         "Text line on request"sv,
         "14 characters of text ended by CR, sent for each request byte 'D'"sv,
         {kPolledRates, kPolledDefaultRate, 7, Parity::None, 2, ControlLines::CablePower},
         kPolledRequest,
         asciiPolledUnit()},
    }};
}

} // namespace

std::span<const Family> families()
{
    static const std::array<Family, 4> table = makeTable();
    return table;
}

const Family &defaultFamily()
{
    return families().front();
}

const Family *findFamily(std::string_view id)
{
    for (const Family &family : families())
        if (family.id == id)
            return &family;
    return nullptr;
}

std::size_t framesAsked(const Family &family, std::span<const std::uint8_t> received)
{
    if (!family.request)
        return 0;
    return static_cast<std::size_t>(std::count(received.begin(), received.end(), *family.request));
}

} // namespace ampertrace::meter
