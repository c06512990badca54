#include "platform/serial/serial_probe.h"

#include "platform/serial/serial_errors.h"

#include <QSerialPort>
#include <QString>

namespace ampertrace
{

SerialProbeResult probeSerialDevice(const std::string &path)
{
    if (path.empty())
        return {false, "no device given", OpenFailureKind::Missing};
    QSerialPort port;
    port.setPortName(QString::fromStdString(path));
    detail::applyLineSettings(port);
    if (!port.open(detail::kOpenMode)) {
        detail::OpenFailure failure = detail::openFailure(port, path);
        return {false, std::move(failure.text), failure.kind};
    }
    port.close();
    return {true, {}, OpenFailureKind::None};
}

} // namespace ampertrace
