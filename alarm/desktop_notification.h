// Desktop notifications of raised alarms through the freedesktop notification
// service: org.freedesktop.Notifications.Notify on the session bus, sent
// without waiting for the answer. A desktop without the service, or no
// session bus at all, is no error and costs nothing; a build without D-Bus
// (Windows) sends nothing. A raise replaces the notification of the last
// raise of its quantity, so that an alarm coming and going does not pile up
// notifications.
#pragma once

#include "alarm/alarm_notification.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <string>

namespace ampertrace
{

class DesktopNotifier : public QObject, public AlarmNotifier
{
    Q_OBJECT

public:
    // Who sends: the name the notifications carry, the desktop entry and the
    // icon they point to.
    static constexpr const char *kApplicationName = "Ampertrace";
    static constexpr const char *kDesktopEntry = "io.ampertrace.Ampertrace";

    // On the session bus.
    explicit DesktopNotifier(QObject *parent = nullptr);
    // On the bus at `busAddress` ("unix:path=...").
    explicit DesktopNotifier(const QString &busAddress, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Summary "HIGH ALARM" or "LOW ALARM" with the limit, body alarmEventText.
    void notify(const AlarmEvent &raised) override;

    // Whether there is a bus to send to.
    bool hasBus() const { return m_hasBus; }
    // Notifications sent whose answer (the service's, or the bus's error)
    // has not come back yet.
    int unanswered() const { return m_unanswered; }

private:
    QString m_connectionName; // empty: the session bus
    bool m_hasBus = false;
    int m_unanswered = 0;
    // Per quantity, the service's id of its last notification.
    std::map<std::string, std::uint32_t> m_shown;
};

} // namespace ampertrace
