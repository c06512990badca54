#include "platform/serial/serial_errors.h"

#include "decoder/meter_line.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace ampertrace::detail
{

void applyLineSettings(QSerialPort &port)
{
    // Stored by QSerialPort and applied when it opens the device; an opening
    // whose settings the device refuses fails.
    port.setBaudRate(meter_line::kBaudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

OpenFailure openFailure(const QSerialPort &port, const std::string &path)
{
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return {OpenFailureKind::Missing, std::strerror(ENOENT)};
    case QSerialPort::PermissionError:
        // Either the device's permissions refuse this user, or another holder
        // has it open (lock file or exclusive-use flag).
        if (::access(path.c_str(), R_OK) != 0 && errno == EACCES) {
            return {OpenFailureKind::PermissionRefused,
                    std::string(std::strerror(EACCES)) +
                        " (serial devices usually need membership of the \"dialout\" group)"};
        }
        return {OpenFailureKind::InUse,
                std::string(std::strerror(EBUSY)) + " (the device is in use)"};
    default:
        break;
    }
    const std::string text = port.errorString().toStdString();
    return {OpenFailureKind::Other, text.empty() ? std::string("cannot open the device") : text};
}

} // namespace ampertrace::detail
