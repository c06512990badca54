// The limits of the alarms as the user's settings keep them: under the group
// "alarms", one entry per limit with its quantity, its bounds in the base
// unit (a bound left out is none) and its deadband in percent:
//
//   [alarms]
//   1\quantity=V
//   1\low=3
//   1\high=4.2
//   1\deadband_percent=1
//   size=1
#pragma once

#include "alarm/alarm_limit.h"

#include <QSettings>

#include <string>
#include <vector>

namespace ampertrace
{

// The program's settings, where the limits and the alarm window's size are
// kept: ~/.config/ampertrace/ampertrace.conf on Linux.
QSettings alarmSettings();

// The limits `settings` keeps, in their order. An entry that cannot be used
// (an unknown quantity, a bound that is no value, low not below high, a
// second limit of one quantity) is left out and said in `refused`.
std::vector<AlarmLimit> readAlarmLimits(QSettings &settings,
                                        std::vector<std::string> *refused = nullptr);

// Replaces the limits `settings` keeps with `limits`.
void writeAlarmLimits(QSettings &settings, const std::vector<AlarmLimit> &limits);

} // namespace ampertrace
