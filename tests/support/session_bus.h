// A session bus of a test's own and a notification service on it: the
// desktop's notifications as a test sees them, with no desktop around.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace ampertrace::testing
{

// `dbus-daemon --session --print-address --nofork`, stopped with the test.
class PrivateBus
{
public:
    PrivateBus()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        m_daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--print-address"),
                                 QStringLiteral("--nofork")});
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    // Empty when no daemon could be started.
    const QString &address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// A notification service on the bus: it keeps what each Notify call brought
// and answers with a new id, or holds its answers until told.
class FakeNotificationService : public QDBusVirtualObject
{
public:
    struct Call {
        QString application;
        quint32 replaces = 0;
        QString icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        qint32 timeout = 0;
    };

    explicit FakeNotificationService(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("fake-notifications")))
    {
        m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this);
        registered = m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotificationService() override
    {
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications") ||
            message.member() != QLatin1String("Notify"))
            return false;
        const QList<QVariant> a = message.arguments();
        if (a.size() != 8)
            return false;
        calls.push_back({a[0].toString(), a[1].toUInt(), a[2].toString(), a[3].toString(),
                         a[4].toString(), a[5].toStringList(), qdbus_cast<QVariantMap>(a[6]),
                         a[7].toInt()});
        if (holdAnswers)
            m_held.push_back(message);
        else
            connection.send(message.createReply(QVariant::fromValue(++m_lastId)));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

    void answerHeld()
    {
        for (const QDBusMessage &message : m_held)
            m_bus.send(message.createReply(QVariant::fromValue(++m_lastId)));
        m_held.clear();
    }

    bool registered = false;
    bool holdAnswers = false;
    std::vector<Call> calls;

private:
    QDBusConnection m_bus;
    std::vector<QDBusMessage> m_held;
    quint32 m_lastId = 40;
};

} // namespace ampertrace::testing
