// The meter's port on a thread of its own, which only takes bytes in as they
// arrive and notes when. A user-interface thread held up by painting, a
// message box or a long save then delays when the bytes are looked at, never
// the arrival times they are judged by: the pause between two frames stays
// visible even when both reach the program during one stall.
#pragma once

#include "platform/serial/arrival_store.h"
#include "platform/serial/serial_errors.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

namespace ampertrace
{

// The line settings of the open port, as the driver was given them.
struct LineSettings {
    qint32 baudRate = 0;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
};

class SerialReader final : public QObject
{
    Q_OBJECT

public:
    explicit SerialReader(ArrivalStore &store);

    // Everything below runs on the reader's thread.

    // Opens `path` with the meter line's settings as opening number `opening`;
    // on failure `failure` gives its kind and says why in the operating
    // system's words.
    bool open(const std::string &path, std::uint64_t opening, detail::OpenFailure &failure);
    void close();
    // Moves what the driver holds right now into the store.
    void drain();
    // Throws away what the driver holds and what the store holds.
    void discardInput();
    LineSettings lineSettings() const;

    // Any thread: the notice of new bytes was taken, the next arrival sends another.
    void noticeTaken() { m_noticePending.store(false); }

signals:
    // New bytes are in the store. Sent once until noticeTaken().
    void arrived();
    // The device of opening `opening` went away; the port is closed.
    void lost(quint64 opening, const QString &reason);

private:
    void takeIn();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    // Whether the device has hung up or failed (not merely nothing to read).
    bool lineHungUp() const;

    ArrivalStore &m_store;
    QSerialPort m_port;
    std::uint64_t m_opening = 0;
    std::atomic<bool> m_noticePending{false};
};

} // namespace ampertrace
