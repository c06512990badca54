// The desktop's notifications on a session bus of the test's own (a
// dbus-daemon it starts): a raise is one Notify call with the event's texts
// to the notification service, sent without waiting for its answer; a bus
// without the service, or no bus at all, is no error and no wait.
#include "alarm/alarm_json.h"
#include "alarm/alarm_limit.h"
#include "alarm/alarm_monitor.h"
#include "alarm/desktop_notification.h"
#include "log/record_maker.h"
#include "log/stamp_clock.h"
#include "tests/support/event_wait.h"
#include "tests/support/frame_records.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace ampertrace
{
namespace
{

using testing::waitUntil;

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

// Raises of a monitor fed from meter frames, as the recording feeds it.
class Raises : public AlarmListener
{
public:
    explicit Raises(const char *option)
    {
        std::vector<AlarmLimit> limits;
        std::string error;
        EXPECT_TRUE(addAlarmOption(option, limits, error)) << error;
        monitor.setLimits(limits);
        maker.addListener(monitor);
        monitor.addListener(*this);
    }
    void alarmChanged(const AlarmEvent &event, const AlarmMonitor &) override
    {
        if (event.kind == AlarmEvent::Kind::Raised)
            events.push_back(event);
    }
    // A reading on the 2.2000 V range.
    void frame(int tenthsOfMillivolts)
    {
        const MeterFrame f = testing::voltageFrame(tenthsOfMillivolts, 0);
        maker.make(decodeFrame(f), f);
    }

    FixedStampClock clock{StampText{"2026-12-14", "10:00:00"}};
    RecordMaker maker{clock};
    AlarmMonitor monitor;
    std::vector<AlarmEvent> events;
};

TEST(DesktopNotification, ARaiseIsOneNotifyCallWithItsTextsAndNothingWaitsForTheAnswer)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a session bus (package dbus-daemon)";
    FakeNotificationService service(bus.address());
    ASSERT_TRUE(service.registered);
    DesktopNotifier notifier(bus.address());
    ASSERT_TRUE(notifier.hasBus());

    Raises raises("V<1");
    raises.frame(9000); // 0.9000 V
    ASSERT_EQ(raises.events.size(), 1u);

    // The service holds its answer: the notifier has gone on all the same.
    service.holdAnswers = true;
    notifier.notify(raises.events[0]);
    EXPECT_EQ(notifier.unanswered(), 1);
    ASSERT_TRUE(waitUntil([&] { return !service.calls.empty(); }, 5000));
    EXPECT_EQ(notifier.unanswered(), 1) << "sent, not waited for";
    service.answerHeld();
    ASSERT_TRUE(waitUntil([&] { return notifier.unanswered() == 0; }, 5000));
    ASSERT_EQ(service.calls.size(), 1u) << "one call for one raise";

    const FakeNotificationService::Call &call = service.calls[0];
    EXPECT_EQ(call.application, QStringLiteral("Ampertrace"));
    EXPECT_EQ(call.replaces, 0u);
    EXPECT_EQ(call.icon, QStringLiteral("io.ampertrace.Ampertrace"));
    EXPECT_EQ(call.summary.toStdString(), "LOW ALARM: V < 1 V");
    EXPECT_EQ(call.body.toStdString(), alarmEventText(raises.events[0]));
    EXPECT_EQ(call.body.toStdString(), "V below 1.0000 V: 900.00 mV (reading 1), alarm raised");
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints.value(QStringLiteral("urgency")).toInt(), 2) << "critical";
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("io.ampertrace.Ampertrace"));
    EXPECT_EQ(call.timeout, -1);

    // Raised again after it cleared: the new notification takes the old one's place.
    service.holdAnswers = false;
    raises.frame(12000);
    raises.frame(8000);
    ASSERT_EQ(raises.events.size(), 2u);
    notifier.notify(raises.events[1]);
    ASSERT_TRUE(waitUntil([&] { return notifier.unanswered() == 0; }, 5000));
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[1].replaces, 41u);
    EXPECT_EQ(service.calls[1].body.toStdString(), alarmEventText(raises.events[1]));
    EXPECT_TRUE(service.calls[1].body.contains(QStringLiteral("800.00 mV (reading 3)")));
}

TEST(DesktopNotification, ABusWithoutTheServiceIsNoErrorAndNoWait)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon to run a session bus (package dbus-daemon)";
    DesktopNotifier notifier(bus.address());
    ASSERT_TRUE(notifier.hasBus());
    Raises raises("V<1");
    raises.frame(9000);
    ASSERT_EQ(raises.events.size(), 1u);
    notifier.notify(raises.events[0]);
    EXPECT_EQ(notifier.unanswered(), 1) << "sent, not waited for";
    // The bus answers that nobody has the name; that is all.
    ASSERT_TRUE(waitUntil([&] { return notifier.unanswered() == 0; }, 5000));
    notifier.notify(raises.events[0]);
    ASSERT_TRUE(waitUntil([&] { return notifier.unanswered() == 0; }, 5000));
}

TEST(DesktopNotification, NoBusAtAllSendsNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A session bus address that leads nowhere, for this process's session bus too.
    const QString nowhere = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("none"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", nowhere.toUtf8());
    Raises raises("V<1");
    raises.frame(9000);
    ASSERT_EQ(raises.events.size(), 1u);
    const std::unique_ptr<DesktopNotifier> notifiers[] = {
        std::make_unique<DesktopNotifier>(nowhere), // a bus of its own
        std::make_unique<DesktopNotifier>()};       // the session bus
    for (const auto &notifier : notifiers) {
        EXPECT_FALSE(notifier->hasBus());
        notifier->notify(raises.events[0]);
        EXPECT_EQ(notifier->unanswered(), 0) << "nothing sent, nothing waited for";
    }
}

} // namespace
} // namespace ampertrace
