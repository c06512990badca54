// The serial control on top of QSerialPort, living on the user-interface
// thread: fixed line settings, a receive threshold that gates OnComm, and
// closing the port (then telling the owner) when the device goes away.
#pragma once

#include "serial_control.h"

#include <QObject>
#include <QSerialPort>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ampertrace
{

class QtSerialControl final : public QObject, public SerialControl
{
    Q_OBJECT

public:
    explicit QtSerialControl(QObject *parent = nullptr);
    ~QtSerialControl() override;

    // The device a port number stands for: /dev/ttyS(n-1) on Linux, COMn on
    // Windows. Empty for a number outside 1 to 16.
    static std::string devicePathForPort(int port);

    // Numbers outside 1 to 16 are ignored (the previous port stays selected).
    void setCommPort(int port) override;
    int commPort() const override;
    void setDevicePath(const std::string &path) override;
    std::string devicePath() const override;

    // Opening an open port, or closing a closed one, succeeds and changes nothing.
    bool setPortOpen(bool open) override;
    bool portOpen() const override;
    std::string errorText() const override;

    // Opens the device exclusively and closes it again (probeSerialDevice).
    SerialProbeResult probe(const std::string &path) const override;

    // Negative values count as 0. The receive event is raised when bytes
    // arrive and at least the threshold is then waiting, so raising the
    // threshold while enough bytes already wait raises nothing until the next
    // byte arrives.
    void setRThreshold(int threshold) override;
    int rThreshold() const override;

    int inBufferCount() const override;
    void setInBufferCount(int count) override;
    std::vector<std::uint8_t> input() override;
    // Arrival times are those at which the user-interface thread took the
    // bytes from the device: bytes that piled up while the thread was busy
    // arrive as one chunk.
    Arrivals takeWaiting() override;
    int commEvent() const override;

    // The port object itself, for tests and diagnostics.
    const QSerialPort &port() const { return m_port; }

private:
    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void forgetWaiting();

    QSerialPort m_port;
    int m_commPort = 1;
    std::string m_devicePath; // empty: use the device of m_commPort
    int m_threshold = 0;
    int m_commEvent = 0;
    std::string m_errorText;
    // Which opening the port is in; a lost-port notice for an earlier one is dropped.
    std::uint64_t m_openingNumber = 0;

    // Arrival bookkeeping of the waiting bytes: when each chunk came and its size.
    struct ChunkArrival {
        std::chrono::steady_clock::time_point at;
        qint64 size = 0;
    };
    std::vector<ChunkArrival> m_arrivals;
    qint64 m_waitingSeen = 0; // bytes seen waiting after the last chunk
};

} // namespace ampertrace
