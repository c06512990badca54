#include "publish/publisher_messages.h"

#include "log/record_json.h"

#include <algorithm>

namespace ampertrace
{

namespace
{

std::string hexOf(const MeterFrame &frame)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(frame.size() * 2);
    for (std::uint8_t byte : frame) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace

PublisherMessages::PublisherMessages(const PublishSetup &setup, BrokerConnection &connection)
    : m_setup(setup), m_connection(connection)
{
}

void PublisherMessages::setAlarmState(std::string json)
{
    m_alarmState = std::move(json);
    m_alarmStatePending = true;
}

void PublisherMessages::addAlarmEvent(std::string json)
{
    m_alarmEvents.push_back({std::move(json), m_nextAlarmSequence++, false});
}

void PublisherMessages::dropOldAlarmEvents()
{
    while (m_alarmEvents.size() > kMaxAlarmEvents) {
        m_alarmEvents.pop_front();
        ++m_alarmEventsDropped;
    }
}

void PublisherMessages::setDiscoveryConfig(Message config)
{
    const auto same = std::find_if(m_configs.begin(), m_configs.end(), [&](const auto &known) {
        return known.message.topic == config.topic;
    });
    if (same == m_configs.end())
        m_configs.push_back({std::move(config), true});
    else
        *same = {std::move(config), true};
}

void PublisherMessages::addState(Message state)
{
    m_statesToSend.push_back(std::move(state));
}

void PublisherMessages::sendFrame(const MeterFrame &frame)
{
    if (!m_setup.frames)
        return;
    m_connection.publishQuietly(m_setup.topic("frame"), hexOf(frame), false);
}

std::optional<int> PublisherMessages::sendRecord(std::int64_t session, const JournalRecord &record,
                                                 bool simulated)
{
    MeterFrame frame{};
    std::copy(record.frame.begin(), record.frame.end(), frame.begin());
    const std::string json = recordJson(session, record.number, record.utcMs, record.function,
                                        record.data, record.value, record.unit, frame, simulated);
    int mid = 0;
    if (!m_connection.publish(m_setup.topic("reading"), json, false, 1, &mid))
        return std::nullopt;
    sendFrame(frame);
    return mid;
}

std::optional<int> PublisherMessages::sendLive(std::string_view json, const MeterFrame &frame)
{
    int mid = 0;
    if (!m_connection.publish(m_setup.topic("reading"), json, false, 1, &mid))
        return std::nullopt;
    sendFrame(frame);
    return mid;
}

void PublisherMessages::sendLinkStatus()
{
    if (m_linkPublished && *m_linkPublished == m_linkUp)
        return;
    if (m_connection.publishQuietly(m_setup.topic("status"),
                                    m_linkUp ? kStatusOnline : kStatusOffline, true))
        m_linkPublished = m_linkUp;
}

void PublisherMessages::sendAlarmsAndDiscovery()
{
    const PublishSetup &setup = m_setup;
    int mid = 0;
    if (!setup.discoveryPrefix.empty() && !m_discoverySubscribed) {
        // Home Assistant says "online" there when it starts: it has
        // forgotten the configs that were not retained, so they go again.
        if (!m_connection.subscribe(setup.discoveryPrefix + "/status"))
            return;
        m_discoverySubscribed = true;
    }
    if (m_alarmStatePending && m_alarmState) {
        if (!m_connection.publish(setup.topic("alarm"), *m_alarmState, true, 1, &mid))
            return;
        m_alarmStatePending = false;
    }
    for (AlarmEventOut &event : m_alarmEvents) {
        if (event.sent)
            continue;
        if (!m_connection.publish(setup.topic("alarm/event"), event.json, false, 1, &mid))
            return;
        event.sent = true;
        m_alarmSequenceOfMid[mid] = event.sequence;
    }
    for (DiscoveryConfig &config : m_configs) {
        if (!config.pending)
            continue;
        if (!m_connection.publish(config.message.topic, config.message.payload, true, 1, &mid))
            return;
        config.pending = false;
    }
    // A config goes before the first state of its quantity: Home Assistant
    // takes states only for a sensor it knows.
    while (m_connection.connected() && !m_statesToSend.empty()) {
        const Message &state = m_statesToSend.front();
        if (!m_connection.publish(state.topic, state.payload, false, 0, &mid))
            return;
        m_statesToSend.pop_front();
    }
}

void PublisherMessages::newConnection()
{
    m_linkPublished.reset();
    m_discoverySubscribed = false;
    m_alarmStatePending = m_alarmState.has_value();
    for (DiscoveryConfig &config : m_configs)
        config.pending = true;
}

void PublisherMessages::connectionLost()
{
    for (AlarmEventOut &event : m_alarmEvents)
        event.sent = false;
    m_alarmSequenceOfMid.clear();
}

bool PublisherMessages::acknowledged(int mid)
{
    const auto alarm = m_alarmSequenceOfMid.find(mid);
    if (alarm == m_alarmSequenceOfMid.end())
        return false;
    const std::uint64_t sequence = alarm->second;
    m_alarmSequenceOfMid.erase(alarm);
    std::erase_if(m_alarmEvents,
                  [&](const AlarmEventOut &event) { return event.sequence == sequence; });
    return true;
}

void PublisherMessages::received(const std::string &topic, std::string_view payload)
{
    const std::string &prefix = m_setup.discoveryPrefix;
    if (prefix.empty() || topic != prefix + "/status" || payload != "online")
        return;
    for (DiscoveryConfig &config : m_configs)
        config.pending = true;
}

bool PublisherMessages::idle() const
{
    if (!m_alarmEvents.empty() || m_alarmStatePending)
        return false;
    return std::none_of(m_configs.begin(), m_configs.end(),
                        [](const DiscoveryConfig &config) { return config.pending; });
}

} // namespace ampertrace
