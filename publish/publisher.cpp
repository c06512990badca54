#include "publish/publisher.h"

#include "log/record_json.h"
#include "publish/mqtt_client.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ampertrace
{

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kFirstRetry{250};
constexpr milliseconds kLongestRetry{5000};
constexpr milliseconds kRetryAfterRefusal{30000};
constexpr milliseconds kPersistEvery{1000};
constexpr int kRecordsPerRead = 256;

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

// The state a failed connection leaves the publisher in.
PublisherState stateAfter(const MqttResult &failure)
{
    switch (failure.kind) {
    case MqttFailureKind::LoginRefused:
        return PublisherState::LoginRefused;
    case MqttFailureKind::NotVerified:
        return PublisherState::TlsFailed;
    case MqttFailureKind::None:
    case MqttFailureKind::Unreachable:
    case MqttFailureKind::Other:
        break;
    }
    return PublisherState::Unreachable;
}

} // namespace

const char *publisherStateName(PublisherState state)
{
    switch (state) {
    case PublisherState::Connecting:
        return "connecting";
    case PublisherState::Connected:
        return "connected";
    case PublisherState::Unreachable:
        return "unreachable";
    case PublisherState::LoginRefused:
        return "login refused";
    case PublisherState::TlsFailed:
        return "TLS failed";
    case PublisherState::Stopped:
        return "stopped";
    }
    return "";
}

Publisher::Publisher(Config config, StatusHandler onStatus)
    : m_config(std::move(config)), m_onStatus(std::move(onStatus))
{
    if (m_config.clientId.empty())
        m_config.clientId =
            "ampertrace-" + m_config.setup.meterId + "-" + std::to_string(::getpid());
    m_config.window = std::max(1, m_config.window);
}

Publisher::~Publisher()
{
    stop(milliseconds(0));
}

void Publisher::start(bool linkUp)
{
    if (m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_linkUp = linkUp;
        m_stop = false;
    }
    m_thread = std::thread([this] { run(); });
}

void Publisher::recordCommitted(std::int64_t session, std::int64_t number)
{
    {
        const std::lock_guard lock(m_mutex);
        std::int64_t &newest = m_commits[session];
        newest = std::max(newest, number);
    }
    m_wake.wake();
}

void Publisher::publishLive(std::string json, const MeterFrame &frame, std::int64_t number)
{
    {
        const std::lock_guard lock(m_mutex);
        m_live.push_back({std::move(json), frame, number});
    }
    m_wake.wake();
}

void Publisher::setLinkUp(bool up)
{
    {
        const std::lock_guard lock(m_mutex);
        m_linkUp = up;
    }
    m_wake.wake();
}

void Publisher::publishAlarmState(std::string json)
{
    {
        const std::lock_guard lock(m_mutex);
        m_alarmStateGiven = std::move(json);
    }
    m_wake.wake();
}

void Publisher::publishAlarmEvent(std::string json)
{
    {
        const std::lock_guard lock(m_mutex);
        m_alarmEventsGiven.push_back(std::move(json));
    }
    m_wake.wake();
}

void Publisher::publishDiscoveryConfig(std::string topic, std::string json)
{
    {
        const std::lock_guard lock(m_mutex);
        m_configsGiven.push_back({std::move(topic), std::move(json)});
    }
    m_wake.wake();
}

void Publisher::publishState(std::string topic, std::string payload)
{
    {
        const std::lock_guard lock(m_mutex);
        m_statesGiven.push_back({std::move(topic), std::move(payload)});
    }
    m_wake.wake();
}

void Publisher::stop(milliseconds drain)
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_drain = drain;
    }
    m_wake.wake();
    m_thread.join();
}

std::int64_t Publisher::acknowledgedThrough(std::int64_t session) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_ackedShared.find(session);
    return found == m_ackedShared.end() ? 0 : found->second;
}

NumberRanges Publisher::liveAcknowledged() const
{
    const std::lock_guard lock(m_mutex);
    return m_liveAcked;
}

void Publisher::forgetLiveAcknowledged()
{
    const std::lock_guard lock(m_mutex);
    m_liveAcked.clear();
}

PublisherStatus Publisher::status() const
{
    const std::lock_guard lock(m_mutex);
    return m_status;
}

void Publisher::report(PublisherState state, const std::string &detail)
{
    if (state == m_reportedState && detail == m_reportedDetail)
        return;
    m_reportedState = state;
    m_reportedDetail = detail;
    {
        const std::lock_guard lock(m_mutex);
        m_status = {state, detail};
    }
    if (m_onStatus)
        m_onStatus({state, detail});
}

void Publisher::takeShared(bool &stopping, milliseconds &drain)
{
    std::map<std::int64_t, std::int64_t> commits;
    std::vector<Message> configs;
    {
        const std::lock_guard lock(m_mutex);
        commits.swap(m_commits);
        for (LiveReading &reading : m_live)
            m_liveToSend.push_back(std::move(reading));
        m_live.clear();
        if (m_alarmStateGiven) {
            m_alarmState = std::move(m_alarmStateGiven);
            m_alarmStateGiven.reset();
            m_alarmStatePending = true;
        }
        for (std::string &json : m_alarmEventsGiven)
            m_alarmEvents.push_back({std::move(json), m_nextAlarmSequence++, false});
        m_alarmEventsGiven.clear();
        configs.swap(m_configsGiven);
        for (Message &state : m_statesGiven)
            m_statesToSend.push_back(std::move(state));
        m_statesGiven.clear();
        m_linkUpNow = m_linkUp;
        stopping = m_stop;
        drain = m_drain;
    }
    m_wake.drain();
    // While the broker is away the oldest events go first: the retained
    // state still tells where every alarm stands.
    while (m_alarmEvents.size() > kMaxAlarmEvents) {
        m_alarmEvents.pop_front();
        ++m_alarmEventsDropped;
    }
    for (Message &config : configs) {
        const auto same = std::find_if(m_configs.begin(), m_configs.end(), [&](const auto &known) {
            return known.message.topic == config.topic;
        });
        if (same == m_configs.end())
            m_configs.push_back({std::move(config), true});
        else
            *same = {std::move(config), true};
    }
    bool unknown = false;
    for (const auto &[session, newest] : commits) {
        const auto known = m_cursors.find(session);
        if (known == m_cursors.end())
            unknown = true;
        else
            known->second.newest = std::max(known->second.newest, newest);
    }
    // A new session: how far it was published, and whether it is simulated,
    // come from the journal (where it was registered as it began).
    if (unknown)
        loadBacklog();
}

void Publisher::ensureJournal()
{
    // A journal moved aside (found damaged) or removed: the recording goes on
    // in a new one at the same path, with the same session numbers.
    if (m_journal.isOpen() && !m_journal.isStillAtItsPath())
        m_journal.close();
    if (m_config.journal.empty() || m_journal.isOpen() || Clock::now() < m_nextJournalTry)
        return;
    if (!m_journal.open(m_config.journal)) {
        m_nextJournalTry = Clock::now() + std::chrono::seconds(1);
        return;
    }
    loadBacklog();
}

void Publisher::loadBacklog()
{
    if (!m_journal.isOpen())
        return;
    std::vector<PublishProgress> backlog;
    if (!m_journal.publishBacklog(m_config.setup.target(), backlog))
        return;
    for (const PublishProgress &progress : backlog) {
        Cursor &cursor = m_cursors[progress.session];
        cursor.acked = std::max(cursor.acked, progress.acked);
        cursor.sent = std::max(cursor.sent, cursor.acked);
        cursor.newest = std::max(cursor.newest, progress.newest);
        cursor.simulated = progress.simulated;
        const std::lock_guard lock(m_mutex);
        m_ackedShared[progress.session] = cursor.acked;
    }
}

void Publisher::run()
{
    m_lastPersist = Clock::now();
    m_nextAttempt = Clock::now();
    report(PublisherState::Connecting, m_config.setup.address.text());
    std::optional<Clock::time_point> drainUntil;
    for (;;) {
        bool stopping = false;
        milliseconds drain{0};
        takeShared(stopping, drain);
        ensureJournal();
        if (stopping && !drainUntil)
            drainUntil = Clock::now() + drain;
        if (!m_client && Clock::now() >= m_nextAttempt && !stopping)
            connect();
        if (m_connected) {
            syncLinkStatus();
            sendAlarmsAndDiscovery();
            forward();
            sendLive();
        } else {
            m_lost += static_cast<std::int64_t>(m_liveToSend.size());
            m_liveToSend.clear();
            m_statesToSend.clear();
        }
        updateWaiting();
        if (drainUntil &&
            (!m_client || (m_connected && nothingToSend()) || Clock::now() >= *drainUntil))
            break;
        persist(false);

        milliseconds timeout{1000};
        if (!m_client)
            timeout = std::min(timeout, std::chrono::duration_cast<milliseconds>(
                                            m_nextAttempt - Clock::now()));
        if (drainUntil)
            timeout = std::min(timeout, std::chrono::duration_cast<milliseconds>(
                                            *drainUntil - Clock::now()));
        timeout = std::max(timeout, milliseconds(0));
        pollfd fds[2] = {{m_wake.readEnd(), POLLIN, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        if (m_client && m_client->socket() >= 0) {
            fds[1] = {m_client->socket(),
                      static_cast<short>(POLLIN | (m_client->wantWrite() ? POLLOUT : 0)), 0};
            count = 2;
        }
        const int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
        if (ready < 0 && errno != EINTR)
            break;
        if (m_client)
            service(count == 2 ? fds[1].revents : 0);
    }

    // The end: the meter's status goes offline (not left to the last will,
    // which only a lost connection sends), then a clean disconnect.
    if (m_connected) {
        int mid = 0;
        if (m_client->publish(m_config.setup.topic("status"), kStatusOffline, true, &mid)) {
            const auto until = Clock::now() + milliseconds(1000);
            while (m_connected && m_client->wantWrite() && Clock::now() < until) {
                pollfd fd{m_client->socket(), POLLOUT, 0};
                ::poll(&fd, 1, 100);
                service(fd.revents);
            }
        }
        if (m_client)
            m_client->disconnect();
    }
    m_client.reset();
    m_connected = false;
    persist(true);
    updateWaiting();
    report(PublisherState::Stopped, {});
}

void Publisher::connect()
{
    const PublishSetup &setup = m_config.setup;
    MqttClient::Callbacks callbacks;
    callbacks.connected = [this](const MqttResult &answer) { onConnected(answer); };
    callbacks.acknowledged = [this](int mid) { onAcknowledged(mid); };
    callbacks.message = [this](const std::string &topic, std::string_view payload) {
        onMessage(topic, payload);
    };
    m_client = std::make_unique<MqttClient>(m_config.clientId, std::move(callbacks));
    m_connected = false;
    m_dropAsked = false;
    m_linkPublished.reset();
    m_discoverySubscribed = false;
    // A new connection: the retained messages go again, in case the broker
    // lost them (one without persistence, restarted).
    m_alarmStatePending = m_alarmState.has_value();
    for (DiscoveryConfig &config : m_configs)
        config.pending = true;
    if (!m_client->isValid()) {
        dropConnection(PublisherState::Unreachable, "cannot make an MQTT client");
        return;
    }
    m_client->setWill(setup.topic("status"), kStatusOffline, true);
    if (setup.credentials)
        m_client->setLogin(setup.credentials->user, setup.credentials->password);
    if (setup.address.tls) {
        if (const MqttResult set = m_client->setTls(setup.caFile, setup.certFile, setup.keyFile);
            !set) {
            dropConnection(PublisherState::TlsFailed, set.text);
            return;
        }
    }
    const MqttResult started =
        m_client->connect(setup.address.host, setup.address.port, m_config.keepAliveSeconds);
    if (!started)
        dropConnection(stateAfter(started), started.text);
}

void Publisher::onConnected(const MqttResult &answer)
{
    if (answer) {
        m_connected = true;
        m_backoff = milliseconds(0);
        report(PublisherState::Connected, m_config.setup.address.text());
        return;
    }
    // Destroying the client here, inside its own callback, is not allowed:
    // the loop drops it when the call returns.
    m_dropAsked = true;
    m_dropState = stateAfter(answer);
    m_dropDetail = answer.text;
}

void Publisher::dropConnection(PublisherState state, const std::string &detail)
{
    m_client.reset();
    m_connected = false;
    // What was sent and not acknowledged goes again on the next connection;
    // live readings have nowhere to come from again and are lost.
    for (auto &[session, cursor] : m_cursors)
        cursor.sent = cursor.acked;
    m_lost += std::count_if(m_inFlight.begin(), m_inFlight.end(), [](const InFlight &sent) {
        return sent.session == 0 && !sent.acked;
    });
    m_inFlight.clear();
    m_sequenceOfMid.clear();
    m_frontSequence = 0;
    // Alarm events not acknowledged go again, in order, on the next connection.
    for (AlarmEventOut &event : m_alarmEvents)
        event.sent = false;
    m_alarmSequenceOfMid.clear();
    const bool refused = state == PublisherState::LoginRefused || state == PublisherState::TlsFailed;
    m_backoff = refused ? kRetryAfterRefusal
                        : std::min(kLongestRetry, std::max(kFirstRetry, m_backoff * 2));
    m_nextAttempt = Clock::now() + m_backoff;
    report(state, detail);
}

void Publisher::service(short events)
{
    MqttResult result;
    if (events & (POLLIN | POLLHUP | POLLERR))
        result = m_client->loopRead();
    if (result && m_client && (events & POLLOUT))
        result = m_client->loopWrite();
    if (result && m_client)
        result = m_client->loopMisc();
    if (m_dropAsked) {
        dropConnection(m_dropState, m_dropDetail);
        return;
    }
    if (result)
        return;
    const PublisherState state = stateAfter(result);
    dropConnection(state, state == PublisherState::Unreachable ? "connection lost: " + result.text
                                                               : result.text);
}

void Publisher::onAcknowledged(int mid)
{
    if (const auto alarm = m_alarmSequenceOfMid.find(mid); alarm != m_alarmSequenceOfMid.end()) {
        const std::uint64_t sequence = alarm->second;
        m_alarmSequenceOfMid.erase(alarm);
        std::erase_if(m_alarmEvents,
                      [&](const AlarmEventOut &event) { return event.sequence == sequence; });
        return;
    }
    const auto found = m_sequenceOfMid.find(mid);
    if (found == m_sequenceOfMid.end())
        return; // the status
    const std::uint64_t index = found->second - m_frontSequence;
    m_sequenceOfMid.erase(found);
    if (index >= m_inFlight.size())
        return;
    m_inFlight[index].acked = true;
    // Acknowledged in order of sending, the session's mark moves on.
    while (!m_inFlight.empty() && m_inFlight.front().acked) {
        const InFlight &done = m_inFlight.front();
        if (done.session != 0) {
            Cursor &cursor = m_cursors[done.session];
            cursor.acked = std::max(cursor.acked, done.number);
            m_unpersisted.insert(done.session);
            const std::lock_guard lock(m_mutex);
            m_ackedShared[done.session] = cursor.acked;
        } else if (done.number != 0) {
            const std::lock_guard lock(m_mutex);
            m_liveAcked.insert(done.number);
        }
        ++m_acknowledged;
        m_inFlight.pop_front();
        ++m_frontSequence;
    }
}

bool Publisher::send(const std::string &topic, std::string_view payload, bool retain,
                     std::int64_t session, std::int64_t number)
{
    int mid = 0;
    if (!publishOrDrop(topic, payload, retain, 1, &mid))
        return false;
    m_sequenceOfMid[mid] = m_frontSequence + m_inFlight.size();
    m_inFlight.push_back({session, number, false});
    return true;
}

void Publisher::sendFrame(const MeterFrame &frame)
{
    if (!m_config.setup.frames)
        return;
    int mid = 0;
    m_client->publish(m_config.setup.topic("frame"), hexOf(frame), false, &mid);
}

bool Publisher::sendRecord(std::int64_t session, Cursor &cursor, const JournalRecord &record)
{
    MeterFrame frame{};
    std::copy(record.frame.begin(), record.frame.end(), frame.begin());
    const std::string json = recordJson(session, record.number, record.utcMs, record.function,
                                        record.data, record.value, record.unit, frame,
                                        cursor.simulated);
    if (!send(m_config.setup.topic("reading"), json, false, session, record.number))
        return false;
    cursor.sent = record.number;
    sendFrame(frame);
    return true;
}

void Publisher::forward()
{
    if (!m_journal.isOpen())
        return;
    const auto window = static_cast<std::size_t>(m_config.window);
    // Sessions oldest first; a newer one only once the older is all sent.
    for (auto &[session, cursor] : m_cursors) {
        while (m_connected && cursor.sent < cursor.newest && m_inFlight.size() < window) {
            const std::int64_t before = cursor.sent;
            const int limit =
                static_cast<int>(std::min<std::size_t>(window - m_inFlight.size(), kRecordsPerRead));
            bool sending = true;
            const std::int64_t id = session;
            Cursor &current = cursor;
            const JournalStatus read = m_journal.recordsAfter(
                session, cursor.sent, limit, [&](JournalRecord &&record) {
                    if (sending)
                        sending = sendRecord(id, current, record);
                });
            if (!read || cursor.sent == before)
                return; // busy, or not there yet: the next wake-up tries again
        }
        if (!m_connected || cursor.sent < cursor.newest)
            return;
    }
}

void Publisher::sendLive()
{
    while (m_connected && !m_liveToSend.empty()) {
        const LiveReading &reading = m_liveToSend.front();
        if (!send(m_config.setup.topic("reading"), reading.json, false, 0, reading.number))
            break;
        sendFrame(reading.frame);
        m_liveToSend.pop_front();
    }
}

bool Publisher::publishOrDrop(const std::string &topic, std::string_view payload, bool retain,
                              int qos, int *mid)
{
    if (const MqttResult sent = m_client->publish(topic, payload, retain, mid, qos); !sent) {
        dropConnection(PublisherState::Unreachable, "connection lost: " + sent.text);
        return false;
    }
    return true;
}

void Publisher::sendAlarmsAndDiscovery()
{
    const PublishSetup &setup = m_config.setup;
    int mid = 0;
    if (!setup.discoveryPrefix.empty() && !m_discoverySubscribed) {
        // Home Assistant says "online" there when it starts: it has
        // forgotten the configs that were not retained, so they go again.
        if (const MqttResult asked = m_client->subscribe(setup.discoveryPrefix + "/status");
            !asked) {
            dropConnection(PublisherState::Unreachable, "connection lost: " + asked.text);
            return;
        }
        m_discoverySubscribed = true;
    }
    if (m_alarmStatePending && m_alarmState) {
        if (!publishOrDrop(setup.topic("alarm"), *m_alarmState, true, 1, &mid))
            return;
        m_alarmStatePending = false;
    }
    for (AlarmEventOut &event : m_alarmEvents) {
        if (event.sent)
            continue;
        if (!publishOrDrop(setup.topic("alarm/event"), event.json, false, 1, &mid))
            return;
        event.sent = true;
        m_alarmSequenceOfMid[mid] = event.sequence;
    }
    for (DiscoveryConfig &config : m_configs) {
        if (!config.pending)
            continue;
        if (!publishOrDrop(config.message.topic, config.message.payload, true, 1, &mid))
            return;
        config.pending = false;
    }
    // A config goes before the first state of its quantity: Home Assistant
    // takes states only for a sensor it knows.
    while (m_connected && !m_statesToSend.empty()) {
        const Message &state = m_statesToSend.front();
        if (!publishOrDrop(state.topic, state.payload, false, 0, &mid))
            return;
        m_statesToSend.pop_front();
    }
}

void Publisher::onMessage(const std::string &topic, std::string_view payload)
{
    const std::string &prefix = m_config.setup.discoveryPrefix;
    if (prefix.empty() || topic != prefix + "/status" || payload != "online")
        return;
    for (DiscoveryConfig &config : m_configs)
        config.pending = true;
}

void Publisher::syncLinkStatus()
{
    if (m_linkPublished && *m_linkPublished == m_linkUpNow)
        return;
    int mid = 0;
    if (m_client->publish(m_config.setup.topic("status"),
                          m_linkUpNow ? kStatusOnline : kStatusOffline, true, &mid))
        m_linkPublished = m_linkUpNow;
}

bool Publisher::nothingToSend() const
{
    if (!m_inFlight.empty() || !m_liveToSend.empty() || !m_alarmEvents.empty() ||
        m_alarmStatePending)
        return false;
    if (std::any_of(m_configs.begin(), m_configs.end(),
                    [](const DiscoveryConfig &config) { return config.pending; }))
        return false;
    if (!m_journal.isOpen())
        return true;
    return std::all_of(m_cursors.begin(), m_cursors.end(),
                       [](const auto &entry) { return entry.second.sent >= entry.second.newest; });
}

void Publisher::persist(bool now)
{
    if (m_unpersisted.empty() || !m_journal.isOpen())
        return;
    if (!now && Clock::now() - m_lastPersist < kPersistEvery)
        return;
    std::vector<std::pair<std::int64_t, std::int64_t>> acked;
    for (std::int64_t session : m_unpersisted)
        acked.emplace_back(session, m_cursors[session].acked);
    if (!m_journal.setPublished(m_config.setup.target(), acked))
        return; // busy or full: kept, and tried again
    m_unpersisted.clear();
    m_lastPersist = Clock::now();
    // Sessions done and not the newest need no cursor any more.
    while (m_cursors.size() > 1 && m_cursors.begin()->second.acked >= m_cursors.begin()->second.newest)
        m_cursors.erase(m_cursors.begin());
}

void Publisher::updateWaiting()
{
    std::int64_t waiting = 0;
    for (const auto &[session, cursor] : m_cursors)
        waiting += std::max<std::int64_t>(0, cursor.newest - cursor.acked);
    m_waiting = waiting;
}

} // namespace ampertrace
