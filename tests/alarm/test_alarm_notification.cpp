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
#include "tests/support/session_bus.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace ampertrace
{
namespace
{

using testing::FakeNotificationService;
using testing::PrivateBus;
using testing::waitUntil;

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
