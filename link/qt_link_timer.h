// A QTimer as the link's reception starts and stops it (the program's link
// controller and the recorder own the timers; the reception decides).
#pragma once

#include "link/link_reception.h"

#include <QTimer>

namespace ampertrace
{

class QtLinkTimer final : public LinkTimer
{
public:
    explicit QtLinkTimer(QTimer &timer) : m_timer(timer) {}
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }

private:
    QTimer &m_timer;
};

} // namespace ampertrace
