// What the publisher says on its topics under PREFIX/METER, besides which
// readings go when (the queue's part): each reading as its JSON object on
// "reading" (and its frame on "frame" when asked); the meter's link on
// "status", retained ("online" or "offline"); the limit alarms' state on
// "alarm", retained, the newest again after each reconnect, and each change
// of state on "alarm/event", kept until the broker acknowledges it (the
// newest kMaxAlarmEvents while it is away); Home Assistant's discovery: a
// retained config per quantity, again after each reconnect and whenever Home
// Assistant says "online" on DISCOVERY_PREFIX/status, and each live value on
// its state topic, dropped while the broker is away. On the publisher's
// thread, but for the count of dropped events.
#pragma once

#include "decoder/meter_frame.h"
#include "journal/journal.h"
#include "publish/broker_connection.h"
#include "publish/publish_options.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ampertrace
{

class PublisherMessages
{
public:
    static constexpr std::size_t kMaxAlarmEvents = 1000;

    struct Message {
        std::string topic;
        std::string payload;
    };

    PublisherMessages(const PublishSetup &setup, BrokerConnection &connection);

    // What the callers handed over.
    void setLinkUp(bool up) { m_linkUp = up; }
    void setAlarmState(std::string json);
    void addAlarmEvent(std::string json);
    // One config per topic: a newer one replaces it.
    void setDiscoveryConfig(Message config);
    void addState(Message state);
    // While the broker is away the oldest alarm events go first: the
    // retained state still tells where every alarm stands.
    void dropOldAlarmEvents();

    // A journal's record, or a live reading's JSON, on "reading", then its
    // frame where asked: the message's id, or none when the connection dropped.
    std::optional<int> sendRecord(std::int64_t session, const JournalRecord &record,
                                  bool simulated);
    std::optional<int> sendLive(std::string_view json, const MeterFrame &frame);
    // The meter's link on "status", once it changed.
    void sendLinkStatus();
    // The alarms and the discovery, before the readings: small, and wanted at once.
    void sendAlarmsAndDiscovery();
    // Without a connection the live values are dropped.
    void dropStates() { m_statesToSend.clear(); }

    // A new connection: what the broker keeps goes again (it may have lost
    // it, one without persistence, restarted).
    void newConnection();
    // The connection dropped: the alarm events not acknowledged go again,
    // in order, on the next one.
    void connectionLost();
    // The broker acknowledged message `mid`: false when it was no alarm event.
    bool acknowledged(int mid);
    // A message on a topic subscribed to: Home Assistant's status.
    void received(const std::string &topic, std::string_view payload);
    // Nothing waits to be sent or acknowledged.
    bool idle() const;
    // Alarm events dropped for want of room while the broker was away.
    std::int64_t alarmEventsDropped() const { return m_alarmEventsDropped.load(); }

private:
    struct AlarmEventOut {
        std::string json;
        std::uint64_t sequence = 0;
        bool sent = false; // and not acknowledged yet
    };
    struct DiscoveryConfig {
        Message message;
        bool pending = true; // to be sent
    };

    void sendFrame(const MeterFrame &frame);

    const PublishSetup &m_setup;
    BrokerConnection &m_connection;
    bool m_linkUp = false;
    std::optional<bool> m_linkPublished;
    std::optional<std::string> m_alarmState;
    bool m_alarmStatePending = false;
    std::deque<AlarmEventOut> m_alarmEvents;
    std::uint64_t m_nextAlarmSequence = 1;
    std::unordered_map<int, std::uint64_t> m_alarmSequenceOfMid;
    std::atomic<std::int64_t> m_alarmEventsDropped{0};
    std::vector<DiscoveryConfig> m_configs;
    std::deque<Message> m_statesToSend;
    bool m_discoverySubscribed = false;
};

} // namespace ampertrace
