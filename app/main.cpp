// Ampertrace: desktop companion of a handheld digital multimeter.
#include "connect_form.h"
#include "link_controller.h"
#include "meter_scenarios.h"
#include "meter_window.h"
#include "virtual_meter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace ampertrace;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ampertrace"));
    QApplication::setApplicationVersion(QStringLiteral(AMPERTRACE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.ampertrace.Ampertrace"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Live readout and logging of a digital multimeter."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("port"),
        QStringLiteral("Port to open at start-up: COM1 to COM16 or a device path "
                       "such as /dev/ttyUSB0 (default: the meter's USB bridge)."));
    const QCommandLineOption noVirtualMeter(
        QStringLiteral("no-virtual-meter"),
        QStringLiteral("Do not start the virtual meter when no meter bridge is found."));
    parser.addOption(noVirtualMeter);
    parser.process(app);

    MeterWindow window;
    window.show();

    std::unique_ptr<VirtualMeter> virtualMeter;
    const QStringList ports = parser.positionalArguments();
    QTimer::singleShot(0, &window, [&] {
        if (!ports.isEmpty()) {
            window.link().openGivenPort(ports.first());
            return;
        }
        if (window.link().startUpLookUp() || parser.isSet(noVirtualMeter))
            return;
        // No meter plugged in: show live readings from a virtual one.
        try {
            virtualMeter = std::make_unique<VirtualMeter>(makeDcScenario(1), VirtualMeterOptions{});
            virtualMeter->start();
            std::fprintf(stderr, "No meter bridge found; started a virtual meter on %s\n",
                         virtualMeter->devicePath().c_str());
            window.link().openGivenPort(QString::fromStdString(virtualMeter->devicePath()));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "Could not start the virtual meter: %s\n", error.what());
        }
    });

    const int status = QApplication::exec();
    if (virtualMeter)
        virtualMeter->stop();
    return status;
}
