// Publishes the readings to an MQTT broker, on a thread of its own.
//
// With a journal, the journal is the source: the publisher reads each
// committed record back from it and keeps, per session, the number of the
// last one the broker acknowledged (in the journal too). While the broker
// cannot be reached recording goes on as usual; when it is back, what it
// missed goes out in order, then the live readings. After a restart the
// publishing picks up where the last acknowledgement left off. A reading may
// arrive twice after a reconnect (at least once, recognisable by session and
// number), never not at all.
//
// Without a journal, readings are published as they come and what the
// broker misses is lost.
//
// Status goes on PREFIX/METER/status, retained: "online" while the meter's
// link is up, "offline" when it is down or the publisher ends, and "offline"
// as the connection's last will, so that a killed process is seen too.
//
// Limit alarms: their state, retained on PREFIX/METER/alarm (the newest,
// again after each reconnect), and each change of state on
// PREFIX/METER/alarm/event, QoS 1, kept in memory while the broker is away
// and sent in order once it is back. With Home Assistant's discovery, a
// retained config per quantity (again after each reconnect and whenever Home
// Assistant says "online" on DISCOVERY_PREFIX/status) and each live reading
// on its state topic.
//
// Three units do the work, on the publisher's thread: the queue of readings
// and how far the broker has them (publish_queue.h), the connection to the
// broker (broker_connection.h) and what goes out on which topic
// (publisher_messages.h). The publisher takes what the callers hand over
// and runs the thread that drives them.
#pragma once

#include "decoder/meter_frame.h"
#include "log/number_ranges.h"
#include "platform/wake/wake_pipe.h"
#include "publish/broker_connection.h"
#include "publish/publish_options.h"
#include "publish/publish_queue.h"
#include "publish/publisher_messages.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ampertrace
{

class Publisher
{
public:
    // Readings sent and not yet acknowledged, at most.
    static constexpr int kWindow = 1000;

    struct Config {
        PublishSetup setup;
        std::filesystem::path journal; // empty: live readings only
        std::string clientId;          // empty: made from the meter's name and the process
        int window = kWindow;
        int keepAliveSeconds = 15;
    };
    // Called on the publisher's thread when its state changes.
    using StatusHandler = std::function<void(const PublisherStatus &)>;

    Publisher(Config config, StatusHandler onStatus);
    ~Publisher();
    Publisher(const Publisher &) = delete;
    Publisher &operator=(const Publisher &) = delete;

    void start(bool linkUp);
    // The journal holds `session`'s record `number` (and those before it).
    void recordCommitted(std::int64_t session, std::int64_t number);
    // A reading the journal does not hold (there is none, or it cannot be
    // written now) as its JSON object: published at once if the broker is
    // there, otherwise lost. `number` is the record's number, for
    // liveAcknowledged() (0: none).
    void publishLive(std::string json, const MeterFrame &frame, std::int64_t number = 0);
    void setLinkUp(bool up);

    // The state of every limit alarm as its JSON object, for the retained
    // PREFIX/METER/alarm: the newest one given is sent.
    void publishAlarmState(std::string json);
    // A change of state of a limit alarm as its JSON object, for
    // PREFIX/METER/alarm/event: kept until the broker acknowledges it, the
    // newest kMaxAlarmEvents while it is away, the older ones dropped.
    void publishAlarmEvent(std::string json);
    static constexpr std::size_t kMaxAlarmEvents = PublisherMessages::kMaxAlarmEvents;
    // Alarm events dropped for want of room while the broker was away.
    std::int64_t alarmEventsDropped() const { return m_messages.alarmEventsDropped(); }

    // Home Assistant's discovery: the retained config message `json` on
    // `topic` (one already given for the topic is replaced), sent now and
    // again after each reconnect and whenever Home Assistant says it is
    // online.
    void publishDiscoveryConfig(std::string topic, std::string json);
    // A live value for a state topic: sent at once, dropped while the broker
    // is away (an old value is worth nothing there).
    void publishState(std::string topic, std::string payload);

    // Ends: sends what is committed and waits up to `drain` for the broker to
    // acknowledge it, says "offline", disconnects and keeps the progress.
    void stop(std::chrono::milliseconds drain);

    // Readings in the journal the broker has not acknowledged yet.
    std::int64_t waiting() const { return m_queue.waiting(); }
    std::int64_t acknowledged() const { return m_queue.acknowledgedCount(); }
    // The number of the last record of `session` the broker acknowledged
    // (all before it too), from the journal; 0 for none.
    std::int64_t acknowledgedThrough(std::int64_t session) const;
    // Numbers of the live readings the broker acknowledged.
    NumberRanges liveAcknowledged() const;
    // Starts liveAcknowledged() afresh (the record numbers start again).
    void forgetLiveAcknowledged();
    // Live readings the broker did not get.
    std::int64_t lost() const { return m_queue.lost(); }
    PublisherStatus status() const;
    const PublishSetup &setup() const { return m_config.setup; }
    bool hasJournal() const { return !m_config.journal.empty(); }

private:
    using Message = PublisherMessages::Message;

    void run();
    void takeShared(bool &stopping, std::chrono::milliseconds &drain);
    void report(PublisherState state, const std::string &detail);

    Config m_config;
    StatusHandler m_onStatus;
    std::thread m_thread;
    WakePipe m_wake; // wakes the thread for what the callers hand over

    // Shared with the callers' threads.
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::int64_t> m_commits; // session -> newest committed
    std::deque<PublishQueue::LiveReading> m_live;
    bool m_linkUp = false;
    bool m_stop = false;
    std::chrono::milliseconds m_drain{0};
    PublisherStatus m_status;
    std::optional<std::string> m_alarmStateGiven;
    std::deque<std::string> m_alarmEventsGiven;
    std::vector<Message> m_configsGiven;
    std::deque<Message> m_statesGiven;

    // The publisher's thread, but for the figures they keep for others.
    BrokerConnection m_connection;
    PublishQueue m_queue;
    PublisherMessages m_messages;
    PublisherState m_reportedState = PublisherState::Stopped;
    std::string m_reportedDetail;
};

} // namespace ampertrace
