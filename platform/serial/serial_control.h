// The serial control the program reads the meter through: a port number or
// device path, open/close, a receive threshold, the count of waiting bytes
// (write 0 to discard them), raw-byte input and a receive event raised on the
// user-interface thread. Toolkit-free, so the receive logic can be tested
// against a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ampertrace
{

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

    // Writing true opens the port (19200 baud, 8N1, raw bytes, threshold 0);
    // false closes it. Returns whether the port is now in the requested state;
    // on failure errorText() says why in the operating system's words.
    virtual bool setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    virtual std::string errorText() const = 0;

    // 0: no receive event. n > 0: a receive event once n or more bytes wait.
    virtual void setRThreshold(int threshold) = 0;
    virtual int rThreshold() const = 0;

    // Bytes waiting. Writing 0 discards them all (other values are ignored).
    virtual int inBufferCount() const = 0;
    virtual void setInBufferCount(int count) = 0;

    // All waiting bytes, oldest first; reading removes them.
    virtual std::vector<std::uint8_t> input() = 0;

    // Inside OnComm: why it was raised (kEventReceive for data).
    virtual int commEvent() const = 0;

    // True when every byte waiting arrived without a pause of the line
    // between two of them, so they can belong to one frame.
    virtual bool waitingArrivedTogether() const = 0;

    // Raised on the user-interface thread.
    std::function<void()> OnComm;
    // Raised after the device went away (read or resource error) and the port was closed.
    std::function<void(const std::string &reason)> onPortLost;
};

} // namespace ampertrace
