#include "publish/mqtt_client.h"

#include <mosquitto.h>

#include <mutex>

namespace ampertrace
{

namespace
{
void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}
} // namespace

MqttClient::MqttClient(const std::string &clientId, Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
{
    initialiseLibrary();
    m_mosq = mosquitto_new(clientId.c_str(), true, this);
    if (!m_mosq)
        return;
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);
    // The caller keeps its own window of messages in flight; the library
    // sends each one at once instead of holding some back in a queue.
    mosquitto_max_inflight_messages_set(m_mosq, 0);
}

MqttClient::~MqttClient()
{
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

int MqttClient::setWill(const std::string &topic, std::string_view payload, bool retain)
{
    return mosquitto_will_set(m_mosq, topic.c_str(), static_cast<int>(payload.size()),
                              payload.data(), 1, retain);
}

int MqttClient::setLogin(const std::string &user, const std::string &password)
{
    return mosquitto_username_pw_set(m_mosq, user.c_str(), password.c_str());
}

int MqttClient::setTls(const std::string &caFile, const std::string &certFile,
                       const std::string &keyFile)
{
    const int set = mosquitto_tls_set(m_mosq, caFile.empty() ? nullptr : caFile.c_str(),
                                      caFile.empty() ? "/etc/ssl/certs" : nullptr,
                                      certFile.empty() ? nullptr : certFile.c_str(),
                                      keyFile.empty() ? nullptr : keyFile.c_str(), nullptr);
    if (set != MOSQ_ERR_SUCCESS)
        return set;
    // The broker's certificate must verify, host name included.
    return mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr);
}

int MqttClient::connect(const std::string &host, int port, int keepAliveSeconds)
{
    return mosquitto_connect_async(m_mosq, host.c_str(), port, keepAliveSeconds);
}

int MqttClient::socket() const
{
    return mosquitto_socket(m_mosq);
}

bool MqttClient::wantWrite() const
{
    return mosquitto_want_write(m_mosq);
}

int MqttClient::loopRead()
{
    return mosquitto_loop_read(m_mosq, 1);
}

int MqttClient::loopWrite()
{
    return mosquitto_loop_write(m_mosq, 1);
}

int MqttClient::loopMisc()
{
    return mosquitto_loop_misc(m_mosq);
}

int MqttClient::publish(const std::string &topic, std::string_view payload, bool retain, int *mid,
                        int qos)
{
    return mosquitto_publish(m_mosq, mid, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain);
}

int MqttClient::subscribe(const std::string &pattern, int qos)
{
    return mosquitto_subscribe(m_mosq, nullptr, pattern.c_str(), qos);
}

void MqttClient::disconnect()
{
    mosquitto_disconnect(m_mosq);
}

std::string MqttClient::resultText(int code)
{
    std::string text = mosquitto_strerror(code);
    if (!text.empty() && text.back() == '.')
        text.pop_back(); // it goes inside a sentence of ours
    return text;
}

std::string MqttClient::refusalText(int code)
{
    return mosquitto_connack_string(code);
}

void MqttClient::onConnect(struct mosquitto *, void *self, int code)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_callbacks.connected)
        client->m_callbacks.connected(code);
}

void MqttClient::onPublish(struct mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_callbacks.acknowledged)
        client->m_callbacks.acknowledged(mid);
}

void MqttClient::onMessage(struct mosquitto *, void *self, const ::mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_callbacks.message)
        client->m_callbacks.message(
            message->topic,
            std::string(static_cast<const char *>(message->payload),
                        static_cast<std::size_t>(message->payloadlen)));
}

void MqttClient::onLog(struct mosquitto *, void *self, int level, const char *text)
{
    if (level == MOSQ_LOG_ERR)
        static_cast<MqttClient *>(self)->m_lastError = text;
}

} // namespace ampertrace
