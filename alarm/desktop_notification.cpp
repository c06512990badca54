#include "alarm/desktop_notification.h"

#include "alarm/alarm_json.h"

#ifdef AMPERTRACE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#endif

namespace ampertrace
{

namespace
{

#ifdef AMPERTRACE_HAVE_DBUS
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The notification service's urgency levels: 0 low, 1 normal, 2 critical. An alarm
// is critical: most desktops keep such a notification until it is dismissed.
constexpr unsigned char kCritical = 2;
// The service's own choice of how long it shows.
constexpr qint32 kServerTimeout = -1;

QString summaryOf(const AlarmEvent &raised)
{
    AlarmStatus status;
    status.limit.quantity = raised.quantity;
    status.state = AlarmState::Active;
    status.bound = raised.bound;
    return QString::fromStdString(alarmShortText(status)) + QStringLiteral(": ") +
           QString::fromStdString(raised.quantity) +
           (raised.bound == AlarmBound::Low ? QStringLiteral(" < ") : QStringLiteral(" > ")) +
           QString::fromStdString(boundText(raised.limit, raised.quantity));
}
#endif

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent)
{
#ifdef AMPERTRACE_HAVE_DBUS
    // Without a session bus this is false at once.
    m_hasBus = QDBusConnection::sessionBus().isConnected();
#endif
}

DesktopNotifier::DesktopNotifier(const QString &busAddress, QObject *parent) : QObject(parent)
{
#ifdef AMPERTRACE_HAVE_DBUS
    m_connectionName =
        QStringLiteral("ampertrace-notifications-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    m_hasBus = QDBusConnection::connectToBus(busAddress, m_connectionName).isConnected();
#else
    Q_UNUSED(busAddress);
#endif
}

DesktopNotifier::~DesktopNotifier()
{
#ifdef AMPERTRACE_HAVE_DBUS
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
#endif
}

void DesktopNotifier::notify(const AlarmEvent &raised)
{
#ifdef AMPERTRACE_HAVE_DBUS
    if (!m_hasBus)
        return;
    QDBusConnection bus = m_connectionName.isEmpty() ? QDBusConnection::sessionBus()
                                                     : QDBusConnection(m_connectionName);
    const auto shown = m_shown.find(raised.quantity);
    const std::uint32_t replaces = shown == m_shown.end() ? 0 : shown->second;

    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kCritical));
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QString::fromLatin1(kApplicationName) << static_cast<quint32>(replaces)
         << QString::fromLatin1(kDesktopEntry) << summaryOf(raised)
         << QString::fromStdString(alarmEventText(raised)) << QStringList() << hints
         << kServerTimeout;
    // A service that is not there answers with an error, which is no fault
    // of the alarm: nothing is said about it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    ++m_unanswered;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, quantity = raised.quantity](QDBusPendingCallWatcher *answered) {
                const QDBusPendingReply<quint32> reply = *answered;
                if (!reply.isError())
                    m_shown[quantity] = reply.value();
                --m_unanswered;
                answered->deleteLater();
            });
#else
    Q_UNUSED(raised);
#endif
}

} // namespace ampertrace
