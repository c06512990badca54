#include "publish/publisher.h"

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

Publisher::Config completed(Publisher::Config config)
{
    if (config.clientId.empty())
        config.clientId = "ampertrace-" + config.setup.meterId + "-" + std::to_string(::getpid());
    config.window = std::max(1, config.window);
    return config;
}

} // namespace

Publisher::Publisher(Config config, StatusHandler onStatus)
    : m_config(completed(std::move(config))), m_onStatus(std::move(onStatus)),
      m_connection(
          m_config.setup, m_config.clientId, m_config.keepAliveSeconds,
          {[this](PublisherState state, const std::string &detail) { report(state, detail); },
           [this] { m_messages.newConnection(); },
           [this] {
               m_queue.connectionLost();
               m_messages.connectionLost();
           },
           [this](int mid) {
               // The status's and the frames' acknowledgements are no one's.
               if (!m_messages.acknowledged(mid))
                   m_queue.acknowledged(mid);
           },
           [this](const std::string &topic, std::string_view payload) {
               m_messages.received(topic, payload);
           }}),
      m_queue(m_config.journal, m_config.setup.target(), static_cast<std::size_t>(m_config.window)),
      m_messages(m_config.setup, m_connection)
{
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
    return m_queue.acknowledgedThrough(session);
}

NumberRanges Publisher::liveAcknowledged() const
{
    return m_queue.liveAcknowledged();
}

void Publisher::forgetLiveAcknowledged()
{
    m_queue.forgetLiveAcknowledged();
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
        for (PublishQueue::LiveReading &reading : m_live)
            m_queue.addLive(std::move(reading));
        m_live.clear();
        if (m_alarmStateGiven) {
            m_messages.setAlarmState(std::move(*m_alarmStateGiven));
            m_alarmStateGiven.reset();
        }
        for (std::string &json : m_alarmEventsGiven)
            m_messages.addAlarmEvent(std::move(json));
        m_alarmEventsGiven.clear();
        configs.swap(m_configsGiven);
        for (Message &state : m_statesGiven)
            m_messages.addState(std::move(state));
        m_statesGiven.clear();
        m_messages.setLinkUp(m_linkUp);
        stopping = m_stop;
        drain = m_drain;
    }
    m_wake.drain();
    m_messages.dropOldAlarmEvents();
    for (Message &config : configs)
        m_messages.setDiscoveryConfig(std::move(config));
    m_queue.takeCommits(commits);
}

void Publisher::run()
{
    m_queue.begin();
    report(PublisherState::Connecting, m_config.setup.address.text());
    std::optional<Clock::time_point> drainUntil;
    for (;;) {
        bool stopping = false;
        milliseconds drain{0};
        takeShared(stopping, drain);
        m_queue.ensureJournal();
        if (stopping && !drainUntil)
            drainUntil = Clock::now() + drain;
        if (!m_connection.exists() && Clock::now() >= m_connection.nextAttempt() && !stopping)
            m_connection.connect();
        if (m_connection.connected()) {
            m_messages.sendLinkStatus();
            m_messages.sendAlarmsAndDiscovery();
            // Each reading goes until one cannot: the connection dropped.
            if (m_connection.connected())
                m_queue.forward(
                    [this](std::int64_t session, const JournalRecord &record, bool simulated) {
                        return m_messages.sendRecord(session, record, simulated);
                    });
            if (m_connection.connected())
                m_queue.sendLive([this](const PublishQueue::LiveReading &reading) {
                    return m_messages.sendLive(reading.json, reading.frame);
                });
        } else {
            m_queue.dropLive();
            m_messages.dropStates();
        }
        m_queue.updateWaiting();
        if (drainUntil && (!m_connection.exists() ||
                           (m_connection.connected() && m_queue.idle() && m_messages.idle()) ||
                           Clock::now() >= *drainUntil))
            break;
        m_queue.persist(false);

        milliseconds timeout{1000};
        if (!m_connection.exists())
            timeout = std::min(timeout, std::chrono::duration_cast<milliseconds>(
                                            m_connection.nextAttempt() - Clock::now()));
        if (drainUntil)
            timeout = std::min(
                timeout, std::chrono::duration_cast<milliseconds>(*drainUntil - Clock::now()));
        timeout = std::max(timeout, milliseconds(0));
        pollfd fds[2] = {{m_wake.readEnd(), POLLIN, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        if (m_connection.socket() >= 0) {
            fds[1] = {m_connection.socket(),
                      static_cast<short>(POLLIN | (m_connection.wantWrite() ? POLLOUT : 0)), 0};
            count = 2;
        }
        const int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
        if (ready < 0 && errno != EINTR)
            break;
        if (m_connection.exists())
            m_connection.service(count == 2 ? fds[1].revents : 0);
    }

    // The end: the meter's status goes offline, then a clean disconnect.
    m_connection.close(m_config.setup.topic("status"), kStatusOffline);
    m_queue.persist(true);
    m_queue.updateWaiting();
    report(PublisherState::Stopped, {});
}

} // namespace ampertrace
