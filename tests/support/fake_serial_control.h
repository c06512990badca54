// A serial control without a port: tests put bytes into its buffer, with the
// times they arrived, raise events by hand, and read back what the code under
// test did to it.
#pragma once

#include "platform/serial/serial_control.h"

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
    SerialProbeResult probe(const std::string &) const override
    {
        return failProbe ? SerialProbeResult{false, failText, failKind}
                         : SerialProbeResult{true, {}};
    }

    bool setPortOpen(bool open) override
    {
        if (open && failOpen)
            return false;
        m_open = open;
        if (!open)
            m_waiting.clear();
        return true;
    }
    bool portOpen() const override { return m_open; }
    std::string errorText() const override { return failOpen ? failText : ""; }
    OpenFailureKind errorKind() const override
    {
        return failOpen ? failKind : OpenFailureKind::None;
    }

    void setRThreshold(int threshold) override { m_threshold = threshold; }
    int rThreshold() const override { return m_threshold; }

    int inBufferCount() const override
    {
        std::size_t count = 0;
        for (const ArrivedChunk &chunk : m_waiting)
            count += chunk.bytes.size();
        return static_cast<int>(count);
    }
    void setInBufferCount(int count) override
    {
        if (count == 0) {
            m_waiting.clear();
            ++discards;
        }
    }
    std::vector<std::uint8_t> input() override
    {
        std::vector<std::uint8_t> bytes;
        for (const ArrivedChunk &chunk : m_waiting)
            bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
        m_waiting.clear();
        return bytes;
    }
    Arrivals takeWaiting() override
    {
        Arrivals taken;
        taken.swap(m_waiting);
        return taken;
    }
    int commEvent() const override { return event; }

    // Test side: bytes that arrived together at `at`.
    template <typename Bytes>
    void receive(const Bytes &bytes, std::chrono::steady_clock::time_point at = {})
    {
        m_waiting.push_back({at, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }

    int event = kEventReceive;
    bool failOpen = false;
    bool failProbe = false;
    // Why a failing opening or probe failed: its kind and the system's words.
    OpenFailureKind failKind = OpenFailureKind::Other;
    std::string failText = "cannot open";
    int discards = 0;

private:
    Arrivals m_waiting;
    int m_port = 1;
    std::string m_path;
    bool m_open = false;
    int m_threshold = 0;
};

} // namespace ampertrace::testing
