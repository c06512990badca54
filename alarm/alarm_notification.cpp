#include "alarm/alarm_notification.h"

#include <QApplication>

namespace ampertrace
{

void SystemBell::play()
{
    QApplication::beep();
}

} // namespace ampertrace
