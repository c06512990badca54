#include "publish/broker_connection.h"

#include "publish/mqtt_client.h"

#include <poll.h>

#include <algorithm>

namespace ampertrace
{

namespace
{

using std::chrono::milliseconds;

constexpr milliseconds kFirstRetry{250};
constexpr milliseconds kLongestRetry{5000};
constexpr milliseconds kRetryAfterRefusal{30000};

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

BrokerConnection::BrokerConnection(const PublishSetup &setup, std::string clientId,
                                   int keepAliveSeconds, Events events)
    : m_setup(setup), m_clientId(std::move(clientId)), m_keepAliveSeconds(keepAliveSeconds),
      m_events(std::move(events))
{
}

BrokerConnection::~BrokerConnection() = default;

int BrokerConnection::socket() const
{
    return m_client ? m_client->socket() : -1;
}

bool BrokerConnection::wantWrite() const
{
    return m_client && m_client->wantWrite();
}

void BrokerConnection::connect()
{
    const PublishSetup &setup = m_setup;
    MqttClient::Callbacks callbacks;
    callbacks.connected = [this](const MqttResult &answer) { onConnected(answer); };
    callbacks.acknowledged = [this](int mid) { m_events.acknowledged(mid); };
    callbacks.message = [this](const std::string &topic, std::string_view payload) {
        m_events.message(topic, payload);
    };
    m_client = std::make_unique<MqttClient>(m_clientId, std::move(callbacks));
    m_connected = false;
    m_dropAsked = false;
    m_events.starting();
    if (!m_client->isValid()) {
        drop(PublisherState::Unreachable, "cannot make an MQTT client");
        return;
    }
    m_client->setWill(setup.topic("status"), kStatusOffline, true);
    if (setup.credentials)
        m_client->setLogin(setup.credentials->user, setup.credentials->password);
    if (setup.address.tls) {
        if (const MqttResult set = m_client->setTls(setup.caFile, setup.certFile, setup.keyFile);
            !set) {
            drop(PublisherState::TlsFailed, set.text);
            return;
        }
    }
    const MqttResult started =
        m_client->connect(setup.address.host, setup.address.port, m_keepAliveSeconds);
    if (!started)
        drop(stateAfter(started), started.text);
}

void BrokerConnection::onConnected(const MqttResult &answer)
{
    if (answer) {
        m_connected = true;
        m_backoff = milliseconds(0);
        m_events.changed(PublisherState::Connected, m_setup.address.text());
        return;
    }
    // Destroying the client here, inside its own callback, is not allowed:
    // the loop drops it when the call returns.
    m_dropAsked = true;
    m_dropState = stateAfter(answer);
    m_dropDetail = answer.text;
}

void BrokerConnection::drop(PublisherState state, const std::string &detail)
{
    m_client.reset();
    m_connected = false;
    m_events.dropped();
    const bool refused =
        state == PublisherState::LoginRefused || state == PublisherState::TlsFailed;
    m_backoff = refused ? kRetryAfterRefusal
                        : std::min(kLongestRetry, std::max(kFirstRetry, m_backoff * 2));
    m_nextAttempt = Clock::now() + m_backoff;
    m_events.changed(state, detail);
}

void BrokerConnection::service(short events)
{
    MqttResult result;
    if (events & (POLLIN | POLLHUP | POLLERR))
        result = m_client->loopRead();
    if (result && m_client && (events & POLLOUT))
        result = m_client->loopWrite();
    if (result && m_client)
        result = m_client->loopMisc();
    if (m_dropAsked) {
        drop(m_dropState, m_dropDetail);
        return;
    }
    if (result)
        return;
    const PublisherState state = stateAfter(result);
    drop(state,
         state == PublisherState::Unreachable ? "connection lost: " + result.text : result.text);
}

bool BrokerConnection::publish(const std::string &topic, std::string_view payload, bool retain,
                               int qos, int *mid)
{
    if (const MqttResult sent = m_client->publish(topic, payload, retain, mid, qos); !sent) {
        drop(PublisherState::Unreachable, "connection lost: " + sent.text);
        return false;
    }
    return true;
}

bool BrokerConnection::publishQuietly(const std::string &topic, std::string_view payload,
                                      bool retain)
{
    int mid = 0;
    return static_cast<bool>(m_client->publish(topic, payload, retain, &mid));
}

bool BrokerConnection::subscribe(const std::string &pattern)
{
    if (const MqttResult asked = m_client->subscribe(pattern); !asked) {
        drop(PublisherState::Unreachable, "connection lost: " + asked.text);
        return false;
    }
    return true;
}

void BrokerConnection::close(const std::string &topic, std::string_view payload)
{
    // Said here rather than left to the last will, which only a lost
    // connection sends.
    if (m_connected) {
        int mid = 0;
        if (m_client->publish(topic, payload, true, &mid)) {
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
}

} // namespace ampertrace
