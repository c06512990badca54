#include "platform/serial/qt_serial_control.h"

#include "platform/serial/serial_probe.h"

#include <QSerialPortInfo>
#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <limits>

namespace ampertrace
{

QtSerialControl::QtSerialControl(QObject *parent)
    : QObject(parent), m_reader(std::make_unique<SerialReader>(m_store))
{
    m_readerThread.setObjectName(QStringLiteral("serial reader"));
    m_reader->moveToThread(&m_readerThread);
    connect(m_reader.get(), &SerialReader::arrived, this, &QtSerialControl::onArrived,
            Qt::QueuedConnection);
    connect(m_reader.get(), &SerialReader::lost, this, &QtSerialControl::onLost,
            Qt::QueuedConnection);
}

QtSerialControl::~QtSerialControl()
{
    if (m_readerThread.isRunning()) {
        onReaderThread([this] { m_reader->close(); });
        m_readerThread.quit();
        m_readerThread.wait();
    }
}

template <typename Work> void QtSerialControl::onReaderThread(Work work) const
{
    QMetaObject::invokeMethod(m_reader.get(), std::move(work), Qt::BlockingQueuedConnection);
}

std::string QtSerialControl::serialNumberOf(const std::string &devicePath)
{
    if (devicePath.empty())
        return {};
    return QSerialPortInfo(QString::fromStdString(devicePath)).serialNumber().toStdString();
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
        if (m_open)
            onReaderThread([this] { m_reader->close(); });
        m_open = false;
        m_store.clear();
        return true;
    }
    if (m_open)
        return true;

    // The reader's thread starts with the first opening, so a program that
    // never opens a port never starts it.
    if (!m_readerThread.isRunning())
        m_readerThread.start();
    const std::string path = devicePath();
    const std::uint64_t opening = m_openingNumber + 1;
    bool opened = false;
    detail::OpenFailure failure;
    onReaderThread([&] { opened = m_reader->open(path, opening, failure); });
    if (!opened) {
        m_errorText = failure.text;
        m_errorKind = failure.kind;
        return false;
    }
    m_openingNumber = opening;
    m_open = true;
    m_errorText.clear();
    m_errorKind = OpenFailureKind::None;
    m_threshold = 0;
    m_commEvent = 0;
    return true;
}

SerialProbeResult QtSerialControl::probe(const std::string &path) const
{
    return probeSerialDevice(path);
}

bool QtSerialControl::portOpen() const
{
    return m_open;
}

std::string QtSerialControl::errorText() const
{
    return m_errorText;
}

OpenFailureKind QtSerialControl::errorKind() const
{
    return m_errorKind;
}

void QtSerialControl::setRThreshold(int threshold)
{
    m_threshold = std::max(threshold, 0);
    // A notice of bytes that came before this moment may still be on its way;
    // only later arrivals count against the new threshold.
    m_chunksAtThreshold = m_store.chunksAdded();
}

int QtSerialControl::rThreshold() const
{
    return m_threshold;
}

int QtSerialControl::inBufferCount() const
{
    if (!m_open)
        return 0;
    return static_cast<int>(
        std::min<std::size_t>(m_store.byteCount(), std::numeric_limits<int>::max()));
}

void QtSerialControl::setInBufferCount(int count)
{
    if (count != 0 || !m_open)
        return;
    // Drops what the reader has taken in and what the driver still holds.
    onReaderThread([this] { m_reader->discardInput(); });
}

std::vector<std::uint8_t> QtSerialControl::input()
{
    std::vector<std::uint8_t> bytes;
    for (const ArrivedChunk &chunk : takeWaiting())
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    return bytes;
}

Arrivals QtSerialControl::takeWaiting()
{
    if (!m_open)
        return {};
    // What the driver holds at this moment is waiting too: it is taken with
    // the rest (and stamped now), so nothing stays behind.
    onReaderThread([this] { m_reader->drain(); });
    return m_store.take();
}

int QtSerialControl::commEvent() const
{
    return m_commEvent;
}

LineSettings QtSerialControl::lineSettings() const
{
    LineSettings settings;
    if (m_open)
        onReaderThread([&] { settings = m_reader->lineSettings(); });
    return settings;
}

void QtSerialControl::onArrived()
{
    m_reader->noticeTaken();
    // Like QSerialPort's readyRead, the event is not raised again while
    // OnComm runs (a nested event loop); the bytes wait meanwhile.
    if (!m_open || m_inOnComm || m_store.chunksAdded() == m_chunksAtThreshold)
        return;
    if (m_threshold > 0 && inBufferCount() >= m_threshold) {
        m_commEvent = kEventReceive;
        m_inOnComm = true;
        if (OnComm)
            OnComm();
        m_inOnComm = false;
    }
}

void QtSerialControl::onLost(quint64 opening, const QString &reason)
{
    // A notice for an opening already closed or replaced is dropped.
    if (opening != m_openingNumber || !m_open)
        return;
    m_open = false;
    m_errorText = reason.toStdString();
    m_errorKind = OpenFailureKind::Other;
    m_store.clear();
    // Queued from the reader, so the owner may reopen or delete the control here.
    if (onPortLost)
        onPortLost(m_errorText);
}

} // namespace ampertrace
