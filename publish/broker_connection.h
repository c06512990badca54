// The publisher's connection to its broker: one MQTT client at a time, made
// with the meter's last will ("offline" on its status topic, retained, so
// that a killed process is seen too), the login and the TLS the setup asks
// for. When it cannot be made or drops, it is made again after a pause that
// doubles from a quarter of a second up to 5 s (30 s after a refused login
// or certificate). Driven by the publisher's loop, on its thread: the loop
// polls socket() and hands what it saw to service().
#pragma once

#include "publish/publish_options.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ampertrace
{

class MqttClient;
struct MqttResult;

enum class PublisherState {
    Connecting,
    Connected,
    Unreachable,  // down, refused, network gone: tried again and again
    LoginRefused, // the broker refused the user or password
    TlsFailed,    // the broker's certificate did not verify, or TLS failed otherwise
    Stopped,
};

struct PublisherStatus {
    PublisherState state = PublisherState::Connecting;
    std::string detail; // why, in words (never the password)
};

const char *publisherStateName(PublisherState state);

class BrokerConnection
{
public:
    using Clock = std::chrono::steady_clock;

    // What the connection tells its owner, on the publisher's thread.
    struct Events {
        // The connection's state changed (connected, or why not).
        std::function<void(PublisherState, const std::string &detail)> changed;
        // A new client is about to connect: what the broker keeps goes again.
        std::function<void()> starting;
        // The client is gone: what was sent and not acknowledged goes again.
        std::function<void()> dropped;
        // The broker acknowledged message `mid`.
        std::function<void(int mid)> acknowledged;
        // A message on a topic subscribed to.
        std::function<void(const std::string &topic, std::string_view payload)> message;
    };

    BrokerConnection(const PublishSetup &setup, std::string clientId, int keepAliveSeconds,
                     Events events);
    ~BrokerConnection();
    BrokerConnection(const BrokerConnection &) = delete;
    BrokerConnection &operator=(const BrokerConnection &) = delete;

    // A client, connecting or connected.
    bool exists() const { return m_client != nullptr; }
    // The broker accepted the client.
    bool connected() const { return m_connected; }
    // When a new client may be made, after a failure.
    Clock::time_point nextAttempt() const { return m_nextAttempt; }
    // Makes a client and starts connecting (without waiting for the broker).
    void connect();
    // The client's socket to wait on (-1: none), and whether to wait for
    // room to write too.
    int socket() const;
    bool wantWrite() const;
    // Reads, writes and keeps the connection alive after a poll that saw
    // `events` on the socket; drops the connection when it is lost.
    void service(short events);

    // Publishes, or drops the connection (as lost) when the client cannot:
    // false then. `mid` gets the message's id for Events::acknowledged.
    bool publish(const std::string &topic, std::string_view payload, bool retain, int qos,
                 int *mid);
    // Publishes at QoS 1; a failure leaves the connection as it is.
    bool publishQuietly(const std::string &topic, std::string_view payload, bool retain);
    // Subscribes, or drops the connection (as lost): false then.
    bool subscribe(const std::string &pattern);
    // The end: `payload` on `topic`, retained, given a second to go out,
    // then a clean disconnect (no last will).
    void close(const std::string &topic, std::string_view payload);

private:
    void onConnected(const MqttResult &answer);
    void drop(PublisherState state, const std::string &detail);

    const PublishSetup &m_setup;
    std::string m_clientId;
    int m_keepAliveSeconds;
    Events m_events;
    std::unique_ptr<MqttClient> m_client;
    bool m_connected = false;
    bool m_dropAsked = false; // a callback found the connection refused
    PublisherState m_dropState = PublisherState::Unreachable;
    std::string m_dropDetail;
    Clock::time_point m_nextAttempt = Clock::now();
    std::chrono::milliseconds m_backoff{0};
};

} // namespace ampertrace
