// A small owner of one libmosquitto client, driven by the caller's own loop
// (poll on socket(), then loopRead/loopWrite/loopMisc) so that the caller's
// thread decides when to wait and can be woken for its own work. Every
// failure comes back as a kind, on which the caller decides, and a text for
// the user.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct mosquitto;
struct mosquitto_message;

namespace ampertrace
{

enum class MqttFailureKind {
    None,
    LoginRefused, // the broker refused the user or password
    NotVerified,  // the broker's certificate did not verify, or TLS failed
    Unreachable,  // no connection: refused, lost, no route, name not found
    Other,        // anything else (a file that cannot be used, out of memory, ...)
};

struct MqttResult {
    MqttFailureKind kind = MqttFailureKind::None;
    std::string text; // why, in words, to go inside a sentence; empty on success

    explicit operator bool() const { return kind == MqttFailureKind::None; }
};

class MqttClient
{
public:
    struct Callbacks {
        // The broker's answer to the connection: success, or why it refused.
        std::function<void(const MqttResult &)> connected;
        std::function<void(int mid)> acknowledged;
        // A message on a topic the client subscribed to.
        std::function<void(const std::string &topic, std::string_view payload)> message;
    };

    MqttClient(const std::string &clientId, Callbacks callbacks);
    ~MqttClient();
    MqttClient(const MqttClient &) = delete;
    MqttClient &operator=(const MqttClient &) = delete;

    bool isValid() const { return m_mosq != nullptr; }

    // Set-up, before connect.
    MqttResult setWill(const std::string &topic, std::string_view payload, bool retain);
    MqttResult setLogin(const std::string &user, const std::string &password);
    // TLS with the broker's certificate checked against `caFile` (or the
    // system's authorities when empty) and its host name checked.
    MqttResult setTls(const std::string &caFile, const std::string &certFile,
                      const std::string &keyFile);

    // Starts connecting without waiting for the broker.
    MqttResult connect(const std::string &host, int port, int keepAliveSeconds);
    int socket() const;
    bool wantWrite() const;
    MqttResult loopRead();
    MqttResult loopWrite();
    MqttResult loopMisc();

    // QoS 1 unless told otherwise; `mid` gets the message's id for acknowledged().
    MqttResult publish(const std::string &topic, std::string_view payload, bool retain, int *mid,
                       int qos = 1);
    // Asks the broker for the messages on `pattern`, delivered to
    // Callbacks::message; once connected, and again after each reconnect
    // (the client starts a clean session).
    MqttResult subscribe(const std::string &pattern, int qos = 1);
    void disconnect();

private:
    // The kind and text of a libmosquitto result, read right after the call
    // (errno and the library's last logged error go with it).
    MqttResult resultOf(int code) const;
    static void onConnect(struct mosquitto *, void *self, int code);
    static void onPublish(struct mosquitto *, void *self, int mid);
    static void onMessage(struct mosquitto *, void *self, const struct mosquitto_message *message);
    static void onLog(struct mosquitto *, void *self, int level, const char *text);

    struct mosquitto *m_mosq = nullptr;
    Callbacks m_callbacks;
    std::string m_lastError; // the last error the library logged (TLS failures say why there)
};

} // namespace ampertrace
