#include "platform/serial/serial_reader.h"

#include "platform/serial/serial_errors.h"

#include <chrono>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace ampertrace
{

SerialReader::SerialReader(ArrivalStore &store) : m_store(store), m_port(this)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialReader::takeIn);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialReader::onErrorOccurred);
}

bool SerialReader::open(const std::string &path, std::uint64_t opening,
                        detail::OpenFailure &failure)
{
    m_port.setPortName(QString::fromStdString(path));
    detail::applyLineSettings(m_port);
    if (!m_port.open(detail::kOpenMode)) {
        failure = detail::openFailure(m_port, path);
        return false;
    }
    // DTR and RTS are left as the driver sets them: the meter does not use
    // them, and a pseudo-terminal refuses to set them at all.
    m_opening = opening;
    m_store.clear();
    return true;
}

void SerialReader::close()
{
    if (m_port.isOpen())
        m_port.close();
    m_store.clear();
}

void SerialReader::drain()
{
    if (!m_port.isOpen())
        return;
    // What the driver holds but no readyRead has brought in yet.
    m_port.waitForReadyRead(0);
    takeIn();
}

void SerialReader::discardInput()
{
    if (m_port.isOpen()) {
        m_port.clear(QSerialPort::Input);
        m_port.readAll();
    }
    m_store.clear();
}

LineSettings SerialReader::lineSettings() const
{
    return {m_port.baudRate(), m_port.dataBits(), m_port.parity(), m_port.stopBits(),
            m_port.flowControl()};
}

void SerialReader::takeIn()
{
    const auto now = std::chrono::steady_clock::now();
    const QByteArray bytes = m_port.readAll();
    if (bytes.isEmpty())
        return;
    m_store.add(now, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!m_noticePending.exchange(true))
        emit arrived();
}

bool SerialReader::lineHungUp() const
{
#ifdef Q_OS_UNIX
    pollfd line{static_cast<int>(m_port.handle()), POLLIN, 0};
    if (::poll(&line, 1, 0) < 0)
        return true;
    return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true; // a failed read is always the device going away
#endif
}

void SerialReader::onErrorOccurred(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return; // e.g. DTR/RTS refused by a pseudo-terminal: not a fault of the line
    if (!m_port.isOpen())
        return;
    if (error == QSerialPort::ReadError && !lineHungUp()) {
        // The device looked readable, but an earlier read of this thread (a
        // drain or a discard) had already taken what was there, so this read
        // found nothing. The device is still here.
        m_port.clearError();
        return;
    }
    // The device went away. QSerialPort keeps the port open and reports the
    // error again at every turn of the event loop, so close it here.
    const QString reason = m_port.errorString();
    m_port.close();
    m_store.clear();
    emit lost(m_opening, reason);
}

} // namespace ampertrace
