// The serial control on top of QSerialPort: fixed line settings, a receive
// threshold that gates OnComm, and closing the port (then telling the owner)
// when the device goes away. The port itself is read on a thread of its own
// (serial_reader.h) that notes when each chunk arrived; OnComm, onPortLost
// and every call of the interface stay on the user-interface thread.
#pragma once

#include "platform/serial/arrival_store.h"
#include "platform/serial/serial_control.h"
#include "platform/serial/serial_reader.h"

#include <QObject>
#include <QThread>

#include <cstdint>
#include <memory>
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
    // The USB bridge's serial number for a device path; empty when the
    // system knows none (a pseudo-terminal, a built-in port).
    static std::string serialNumberOf(const std::string &devicePath);

    // Numbers outside 1 to 16 are ignored (the previous port stays selected).
    void setCommPort(int port) override;
    int commPort() const override;
    void setDevicePath(const std::string &path) override;
    std::string devicePath() const override;

    // Opening an open port, or closing a closed one, succeeds and changes nothing.
    bool setPortOpen(bool open) override;
    bool portOpen() const override;
    std::string errorText() const override;
    OpenFailureKind errorKind() const override;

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
    // Arrival times are those at which the reader's thread took the bytes
    // from the device.
    Arrivals takeWaiting() override;
    int commEvent() const override;

    // For tests and diagnostics: the open port's line settings, and how many
    // chunks the reader has taken in so far.
    LineSettings lineSettings() const;
    std::size_t chunksArrived() const { return m_store.chunksAdded(); }

private:
    // Runs `work` on the reader's thread and waits for it.
    template <typename Work> void onReaderThread(Work work) const;
    void onArrived();
    void onLost(quint64 opening, const QString &reason);

    ArrivalStore m_store;
    std::unique_ptr<SerialReader> m_reader; // lives on m_readerThread
    QThread m_readerThread;
    bool m_open = false;
    int m_commPort = 1;
    std::string m_devicePath; // empty: use the device of m_commPort
    int m_threshold = 0;
    std::size_t m_chunksAtThreshold = 0; // chunks taken in when the threshold was last set
    int m_commEvent = 0;
    bool m_inOnComm = false;
    std::string m_errorText;
    OpenFailureKind m_errorKind = OpenFailureKind::None;
    // Which opening the port is in; a lost-port notice for an earlier one is dropped.
    std::uint64_t m_openingNumber = 0;
};

} // namespace ampertrace
