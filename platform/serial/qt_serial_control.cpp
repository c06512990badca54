#include "qt_serial_control.h"

#include "serial_errors.h"
#include "serial_probe.h"

#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <limits>

namespace ampertrace
{

QtSerialControl::QtSerialControl(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialControl::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialControl::onErrorOccurred);
}

QtSerialControl::~QtSerialControl()
{
    if (m_port.isOpen())
        m_port.close();
}

std::string QtSerialControl::devicePathForPort(int port)
{
    if (port < kFirstPort || port > kLastPort)
        return {};
#ifdef Q_OS_WIN
    return "COM" + std::to_string(port);
#else
    return "/dev/ttyS" + std::to_string(port - 1);
#endif
}

void QtSerialControl::setCommPort(int port)
{
    if (port < kFirstPort || port > kLastPort)
        return;
    m_commPort = port;
    m_devicePath.clear();
}

int QtSerialControl::commPort() const
{
    return m_commPort;
}

void QtSerialControl::setDevicePath(const std::string &path)
{
    m_devicePath = path;
}

std::string QtSerialControl::devicePath() const
{
    return m_devicePath.empty() ? devicePathForPort(m_commPort) : m_devicePath;
}

bool QtSerialControl::setPortOpen(bool open)
{
    if (!open) {
        if (m_port.isOpen())
            m_port.close();
        forgetWaiting();
        return true;
    }
    if (m_port.isOpen())
        return true;

    const std::string path = devicePath();
    m_port.setPortName(QString::fromStdString(path));
    detail::applyLineSettings(m_port);
    if (!m_port.open(detail::kOpenMode)) {
        m_errorText = detail::openFailureText(m_port, path);
        return false;
    }
    // DTR and RTS are left as the driver sets them: the meter does not use
    // them, and a pseudo-terminal refuses to set them at all.
    ++m_openingNumber;
    m_errorText.clear();
    m_threshold = 0;
    m_commEvent = 0;
    forgetWaiting();
    return true;
}

SerialProbeResult QtSerialControl::probe(const std::string &path) const
{
    return probeSerialDevice(path);
}

bool QtSerialControl::portOpen() const
{
    return m_port.isOpen();
}

std::string QtSerialControl::errorText() const
{
    return m_errorText;
}

void QtSerialControl::setRThreshold(int threshold)
{
    m_threshold = std::max(threshold, 0);
}

int QtSerialControl::rThreshold() const
{
    return m_threshold;
}

int QtSerialControl::inBufferCount() const
{
    if (!m_port.isOpen())
        return 0;
    return static_cast<int>(
        std::min<qint64>(m_port.bytesAvailable(), std::numeric_limits<int>::max()));
}

void QtSerialControl::setInBufferCount(int count)
{
    if (count != 0 || !m_port.isOpen())
        return;
    // Drops what QSerialPort has taken in and what the driver still holds.
    m_port.clear(QSerialPort::Input);
    forgetWaiting();
}

std::vector<std::uint8_t> QtSerialControl::input()
{
    if (!m_port.isOpen())
        return {};
    const QByteArray bytes = m_port.readAll();
    forgetWaiting();
    return {bytes.begin(), bytes.end()};
}

Arrivals QtSerialControl::takeWaiting()
{
    if (!m_port.isOpen())
        return {};
    const QByteArray bytes = m_port.readAll();
    // As InBufferCount = 0 after the read: nothing the driver still holds stays either.
    m_port.clear(QSerialPort::Input);

    Arrivals taken;
    qint64 from = 0;
    for (const ChunkArrival &chunk : m_arrivals) {
        const qint64 to = std::min<qint64>(from + chunk.size, bytes.size());
        if (to > from)
            taken.push_back({chunk.at, {bytes.begin() + from, bytes.begin() + to}});
        from = to;
    }
    if (from < bytes.size()) // read before its arrival was noted: it arrived now
        taken.push_back({std::chrono::steady_clock::now(), {bytes.begin() + from, bytes.end()}});
    forgetWaiting();
    return taken;
}

int QtSerialControl::commEvent() const
{
    return m_commEvent;
}

void QtSerialControl::onReadyRead()
{
    const auto now = std::chrono::steady_clock::now();
    const qint64 waiting = m_port.bytesAvailable();
    if (waiting > m_waitingSeen)
        m_arrivals.push_back({now, waiting - m_waitingSeen});
    m_waitingSeen = waiting;

    // QSerialPort does not emit readyRead again while this runs, so OnComm is
    // never re-entered from a nested event loop; bytes wait meanwhile.
    if (m_threshold > 0 && waiting >= m_threshold) {
        m_commEvent = kEventReceive;
        if (OnComm)
            OnComm();
    }
}

void QtSerialControl::onErrorOccurred(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return; // e.g. DTR/RTS refused by a pseudo-terminal: not a fault of the line
    if (!m_port.isOpen())
        return;
    // The device went away. QSerialPort keeps the port open and reports the
    // error again at every turn of the event loop, so close it here.
    m_errorText = m_port.errorString().toStdString();
    m_port.close();
    forgetWaiting();
    // Tell the owner after this signal has returned, so it may reopen or
    // delete the control; a notice for an opening already replaced is dropped.
    const std::uint64_t opening = m_openingNumber;
    const std::string reason = m_errorText;
    QMetaObject::invokeMethod(
        this,
        [this, opening, reason] {
            if (opening == m_openingNumber && !m_port.isOpen() && onPortLost)
                onPortLost(reason);
        },
        Qt::QueuedConnection);
}

void QtSerialControl::forgetWaiting()
{
    m_arrivals.clear();
    m_waitingSeen = 0;
}

} // namespace ampertrace
