// A serial control without a port: tests put bytes into its buffer and
// raise events by hand, and read back what the code under test did to it.
#pragma once

#include "serial_control.h"

#include <string>
#include <vector>

namespace ampertrace::testing
{

class FakeSerialControl : public SerialControl
{
public:
    void setCommPort(int port) override
    {
        m_port = port;
        m_path.clear();
    }
    int commPort() const override { return m_port; }
    void setDevicePath(const std::string &path) override { m_path = path; }
    std::string devicePath() const override
    {
        return m_path.empty() ? "COM" + std::to_string(m_port) : m_path;
    }

    bool setPortOpen(bool open) override
    {
        if (open && failOpen)
            return false;
        m_open = open;
        if (!open)
            m_buffer.clear();
        return true;
    }
    bool portOpen() const override { return m_open; }
    std::string errorText() const override { return failOpen ? "cannot open" : ""; }

    void setRThreshold(int threshold) override { m_threshold = threshold; }
    int rThreshold() const override { return m_threshold; }

    int inBufferCount() const override { return static_cast<int>(m_buffer.size()); }
    void setInBufferCount(int count) override
    {
        if (count == 0) {
            m_buffer.clear();
            ++discards;
            together = true;
        }
    }
    std::vector<std::uint8_t> input() override
    {
        std::vector<std::uint8_t> bytes;
        bytes.swap(m_buffer);
        together = true;
        return bytes;
    }
    int commEvent() const override { return event; }
    bool waitingArrivedTogether() const override { return together; }

    // Test side.
    template <typename Bytes> void receive(const Bytes &bytes)
    {
        for (std::uint8_t b : bytes)
            m_buffer.push_back(b);
    }

    int event = kEventReceive;
    bool together = true;
    bool failOpen = false;
    int discards = 0;

private:
    std::vector<std::uint8_t> m_buffer;
    int m_port = 1;
    std::string m_path;
    bool m_open = false;
    int m_threshold = 0;
};

} // namespace ampertrace::testing
