// The meter families Ampertrace reads. Each family is one unit (how its frames
// are found, checked, decoded and made) and one row of the table below, which
// names the unit with the family's serial settings. Adding a family adds a
// unit, its table of test frames and one row.
#pragma once

#include "decoder/meter_frame.h"
#include "decoder/reading.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ampertrace::meter
{

// What a meter measures, as far as its frames tell.
enum class Function {
    Voltage,
    Current,
    Resistance,
    Continuity,
    Diode,
    Capacitance,
    Frequency,
    DutyCycle,
    Temperature,
};

// What a meter's display shows, whatever its family: what an encoder makes a
// frame of (the virtual meter), and what the families' decoders read first.
struct Display {
    Function function = Function::Voltage;
    std::string_view unit = "V"; // as a Reading names it: "mV", "k\u03A9", "uF", "\u00B0C"
    std::int32_t counts = 0;     // the digits shown, without point and sign
    int digits = 4;              // digit places shown, leading zeros included
    int decimals = 0;            // digits after the point
    bool negative = false;
    bool overload = false; // counts and digits then mean nothing
    bool ac = false;
    bool dc = false;
    bool autoRange = false;
    bool hold = false;
    bool rel = false;
    bool min = false;
    bool max = false;
    bool lowBattery = false;
};

// How a family's frames are found in the bytes from the port.
enum class Framing {
    Pauses,  // the 14 bytes between two pauses on the line (the link's alignment)
    Content, // by the frame's own marks, with a FrameFinder (meter/frame_finder.h)
};

class Unit
{
public:
    virtual ~Unit() = default;

    virtual Framing framing() const = 0;
    // Whether 14 bytes carry this family's marks: what the frame finder and
    // the detection of a meter test. A frame that has them may still be
    // refused by decode().
    virtual bool looksLike(const MeterFrame &frame) const = 0;
    // The reading of a frame; none for a frame that does not check out, so
    // that a family chosen wrongly gives no reading rather than a wrong one.
    virtual std::optional<Reading> decode(const MeterFrame &frame) const = 0;
    // The frame a meter of this family sends while it shows `display`; none
    // when the family cannot show its function, unit, digits or decimal
    // point. Flags the family has no place for are left out.
    virtual std::optional<MeterFrame> encode(const Display &display) const = 0;
};

enum class Parity { None, Even, Odd };

enum class ControlLines {
    AsOpened,   // DTR and RTS left as opening the port sets them
    CablePower, // DTR on and RTS off: the cable is powered from them
};

struct SerialSettings {
    std::span<const int> baudRates; // the speeds of the family's models
    int defaultBaudRate;
    int dataBits;
    Parity parity;
    int stopBits;
    ControlLines controlLines;
};

// One row of the table: what users choose, by its id.
struct Family {
    std::string_view id;      // for options and settings: "lcd-segments"
    std::string_view name;    // for people
    std::string_view builtOn; // the chip or protocol
    SerialSettings serial;
    // The byte that asks the meter for one frame; none for a meter that
    // sends by itself. Nothing else is ever sent to a meter.
    std::optional<std::uint8_t> request;
    const Unit &unit;
};

// Every family, the default (our own meter) first.
std::span<const Family> families();
const Family &defaultFamily();
// None for an id no row has.
const Family *findFamily(std::string_view id);

// How many frames a meter of `family` answers to the bytes it received: one
// for each request byte. A family that is not asked answers none (it sends
// by itself).
std::size_t framesAsked(const Family &family, std::span<const std::uint8_t> received);

} // namespace ampertrace::meter
