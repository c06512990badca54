// How the program tells of a raised alarm besides its windows: a sound and a
// message to the desktop. Each is an interface, so that the program can be
// given others (a test counts what it would have played or sent).
#pragma once

#include "alarm/alarm_monitor.h"

namespace ampertrace
{

class AlarmSound
{
public:
    virtual ~AlarmSound() = default;
    // Once for each alarm raised.
    virtual void play() = 0;
};

// The system's bell (QApplication::beep()).
class SystemBell final : public AlarmSound
{
public:
    void play() override;
};

class AlarmNotifier
{
public:
    virtual ~AlarmNotifier() = default;
    // `raised` has just been raised. Returns at once, whatever becomes of it.
    virtual void notify(const AlarmEvent &raised) = 0;
};

} // namespace ampertrace
