// The program's link and meter panel on their own, brought online on a
// device (a pseudo-terminal): what the link benchmarks measure through.
#pragma once

#include "link/connect_form.h"
#include "link/link_controller.h"
#include "log/page_operations.h"
#include "panel/show_form.h"
#include "platform/serial/qt_serial_control.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

namespace ampertrace::bench
{

inline void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct OnlinePanel {
    LogState state;
    PageOperations pages{state};
    QtSerialControl comm;
    ConnectForm strip;
    ShowForm panel{state, pages};
    LinkController link{
        comm, strip, {[this] { panel.showOnline(); }, [this] { panel.showOffline(); }}};

    // Each reading goes onto the panel, then to `shown`. Opens `device` and
    // waits until the link watch has armed reception; says why not on stderr.
    bool bringOnline(const std::string &device, std::function<void(const Reading &)> shown)
    {
        ReceiveSteps steps;
        steps.record = [this, shown = std::move(shown)](const Reading &r, const MeterFrame &) {
            panel.applyReading(r);
            shown(r);
        };
        link.setReceiveSteps(state.log, std::move(steps));
        strip.setPortText(QString::fromStdString(device));
        if (!link.connectPort()) {
            std::fprintf(stderr, "cannot open %s\n", device.c_str());
            return false;
        }
        runEventsFor(100);
        if (!link.isOnline()) {
            std::fprintf(stderr, "link did not come online\n");
            return false;
        }
        return true;
    }
};

} // namespace ampertrace::bench
