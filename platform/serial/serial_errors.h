// Turning a failed QSerialPort opening into its kind and a short reason in
// the operating system's words. Shared by the serial control and the probe.
#pragma once

#include "platform/serial/serial_control.h"

#include <QSerialPort>

#include <string>

namespace ampertrace::detail
{

struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::Other;
    std::string text;
};

OpenFailure openFailure(const QSerialPort &port, const std::string &path);

// The line settings every opening of the meter's port uses: the meter
// line's baud rate, 8 data bits, no parity, 1 stop bit, no flow control, read only.
void applyLineSettings(QSerialPort &port);
inline constexpr QIODevice::OpenMode kOpenMode = QIODevice::ReadOnly;

} // namespace ampertrace::detail
