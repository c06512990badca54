// The port the link reads the meter through: a port number or device path,
// open/close, a receive threshold, the count of waiting bytes (write 0 to
// discard them), raw-byte input with the times the bytes arrived, and a
// receive event raised on the user-interface thread. Toolkit-free: the serial
// layer implements it on a real port, tests on a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ampertrace
{

// Bytes the serial layer took from the device at one moment, oldest first.
// The moment is taken where the bytes arrive, not when the user-interface
// thread gets round to them.
struct ArrivedChunk {
    std::chrono::steady_clock::time_point at;
    std::vector<std::uint8_t> bytes;
};
// Everything waiting, chunk by chunk in arrival order.
using Arrivals = std::vector<ArrivedChunk>;

// Why a device could not be opened, for the program to decide on; the text
// that goes with it is for the user and follows their language.
enum class OpenFailureKind {
    None,              // it opened
    Missing,           // no such device (or none given)
    PermissionRefused, // the device's permissions refuse this user
    InUse,             // another holder has it open
    Other,
};

// Whether a device can be opened, and why not.
struct SerialProbeResult {
    bool ok = false;
    std::string reason; // empty when ok; otherwise why not, in the operating system's words
    OpenFailureKind kind = OpenFailureKind::None;
};

class SerialControl
{
public:
    static constexpr int kEventReceive = 2; // CommEvent of a receive event
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 16;

    virtual ~SerialControl() = default;

    // Port number 1 to 16; selects the device the next opening uses
    // (on Linux "COMn" is /dev/ttyS(n-1)) and forgets a device path.
    virtual void setCommPort(int port) = 0;
    virtual int commPort() const = 0;
    // Opens the next port by an absolute device path instead (/dev/ttyUSB0, a pseudo-terminal).
    virtual void setDevicePath(const std::string &path) = 0;
    // The device path the next opening uses.
    virtual std::string devicePath() const = 0;

    // Opens the device exclusively, the way an opening will, and closes it
    // again: the connect button's check before it opens a port.
    virtual SerialProbeResult probe(const std::string &path) const = 0;

    // Writing true opens the port (the meter line's settings, raw bytes,
    // threshold 0); false closes it. Returns whether the port is now in the
    // requested state; on failure errorText() says why in the operating
    // system's words and errorKind() which kind of failure it was.
    virtual bool setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    virtual std::string errorText() const = 0;
    // Of the last failed opening; None after a successful one, Other after
    // the device went away.
    virtual OpenFailureKind errorKind() const = 0;

    // 0: no receive event. n > 0: a receive event once n or more bytes wait.
    virtual void setRThreshold(int threshold) = 0;
    virtual int rThreshold() const = 0;

    // Bytes waiting. Writing 0 discards them all (other values are ignored).
    virtual int inBufferCount() const = 0;
    virtual void setInBufferCount(int count) = 0;

    // All waiting bytes, oldest first; reading removes them.
    virtual std::vector<std::uint8_t> input() = 0;
    // All waiting bytes with their arrival times; taking them leaves nothing
    // waiting (as reading Input and then writing InBufferCount = 0).
    virtual Arrivals takeWaiting() = 0;

    // Inside OnComm: why it was raised (kEventReceive for data).
    virtual int commEvent() const = 0;

    // Raised on the user-interface thread.
    std::function<void()> OnComm;
    // Raised after the device went away (read or resource error) and the port was closed.
    std::function<void(const std::string &reason)> onPortLost;
};

} // namespace ampertrace
