#include "serial_probe.h"

#include "serial_errors.h"

#include <QSerialPort>
#include <QString>

namespace ampertrace
{

SerialProbeResult probeSerialDevice(const std::string &path)
{
    if (path.empty())
        return {false, "no device given"};
    QSerialPort port;
    port.setPortName(QString::fromStdString(path));
    detail::applyLineSettings(port);
    if (!port.open(detail::kOpenMode))
        return {false, detail::openFailureText(port, path)};
    port.close();
    return {true, {}};
}

} // namespace ampertrace
