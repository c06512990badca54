// A small owner of one libmosquitto client, driven by the caller's own loop
// (poll on socket(), then loopRead/loopWrite/loopMisc) so that the caller's
// thread decides when to wait and can be woken for its own work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct mosquitto;
struct mosquitto_message;

namespace ampertrace
{

class MqttClient
{
public:
    struct Callbacks {
        std::function<void(int code)> connected; // 0: accepted, else the broker's refusal
        std::function<void(int mid)> acknowledged;
        std::function<void(const std::string &topic, const std::string &payload)> message;
    };

    MqttClient(const std::string &clientId, Callbacks callbacks);
    ~MqttClient();
    MqttClient(const MqttClient &) = delete;
    MqttClient &operator=(const MqttClient &) = delete;

    bool isValid() const { return m_mosq != nullptr; }

    // Set-up, before connect. Each gives a libmosquitto result (0 for success).
    int setWill(const std::string &topic, std::string_view payload, bool retain);
    int setLogin(const std::string &user, const std::string &password);
    // TLS with the broker's certificate checked against `caFile` (or the
    // system's authorities when empty) and its host name checked.
    int setTls(const std::string &caFile, const std::string &certFile, const std::string &keyFile);

    // Starts connecting without waiting for the broker.
    int connect(const std::string &host, int port, int keepAliveSeconds);
    int socket() const;
    bool wantWrite() const;
    int loopRead();
    int loopWrite();
    int loopMisc();

    // QoS 1 unless told otherwise; `mid` gets the message's id for acknowledged().
    int publish(const std::string &topic, std::string_view payload, bool retain, int *mid,
                int qos = 1);
    int subscribe(const std::string &pattern, int qos = 1);
    void disconnect();

    // The last error the library logged (TLS failures say why here).
    const std::string &lastLoggedError() const { return m_lastError; }

    static std::string resultText(int code);
    static std::string refusalText(int code);

private:
    static void onConnect(struct mosquitto *, void *self, int code);
    static void onPublish(struct mosquitto *, void *self, int mid);
    static void onMessage(struct mosquitto *, void *self, const ::mosquitto_message *message);
    static void onLog(struct mosquitto *, void *self, int level, const char *text);

    struct mosquitto *m_mosq = nullptr;
    Callbacks m_callbacks;
    std::string m_lastError;
};

} // namespace ampertrace
