#include "publish/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

std::string libraryText(int code)
{
    std::string text = mosquitto_strerror(code);
    if (!text.empty() && text.back() == '.')
        text.pop_back(); // it goes inside a sentence of ours
    return text;
}

// The broker's refusal of a connection (the CONNACK code).
MqttResult refusalOf(int code)
{
    if (code == 0)
        return {};
    // 4: bad user name or password; 5: not authorised.
    const bool login = code == 4 || code == 5;
    return {login ? MqttFailureKind::LoginRefused : MqttFailureKind::Other,
            std::string("the broker refused the connection: ") + mosquitto_connack_string(code)};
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

MqttResult MqttClient::resultOf(int code) const
{
    const int error = errno;
    switch (code) {
    case MOSQ_ERR_SUCCESS:
        return {};
    case MOSQ_ERR_ERRNO:
        return {MqttFailureKind::Unreachable, std::strerror(error)};
    case MOSQ_ERR_TLS:
        return {MqttFailureKind::NotVerified,
                m_lastError.empty() ? libraryText(code) : m_lastError};
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_CONN_REFUSED:
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_KEEPALIVE:
        return {MqttFailureKind::Unreachable, libraryText(code)};
    default:
        return {MqttFailureKind::Other, libraryText(code)};
    }
}

MqttResult MqttClient::setWill(const std::string &topic, std::string_view payload, bool retain)
{
    return resultOf(mosquitto_will_set(m_mosq, topic.c_str(), static_cast<int>(payload.size()),
                                       payload.data(), 1, retain));
}

MqttResult MqttClient::setLogin(const std::string &user, const std::string &password)
{
    return resultOf(mosquitto_username_pw_set(m_mosq, user.c_str(), password.c_str()));
}

MqttResult MqttClient::setTls(const std::string &caFile, const std::string &certFile,
                              const std::string &keyFile)
{
    const int set = mosquitto_tls_set(m_mosq, caFile.empty() ? nullptr : caFile.c_str(),
                                      caFile.empty() ? "/etc/ssl/certs" : nullptr,
                                      certFile.empty() ? nullptr : certFile.c_str(),
                                      keyFile.empty() ? nullptr : keyFile.c_str(), nullptr);
    if (set != MOSQ_ERR_SUCCESS)
        return {MqttFailureKind::Other, "cannot use the certificate files: " + libraryText(set)};
    // The broker's certificate must verify, host name included.
    return resultOf(mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr));
}

MqttResult MqttClient::connect(const std::string &host, int port, int keepAliveSeconds)
{
    return resultOf(mosquitto_connect_async(m_mosq, host.c_str(), port, keepAliveSeconds));
}

int MqttClient::socket() const
{
    return mosquitto_socket(m_mosq);
}

bool MqttClient::wantWrite() const
{
    return mosquitto_want_write(m_mosq);
}

MqttResult MqttClient::loopRead()
{
    return resultOf(mosquitto_loop_read(m_mosq, 1));
}

MqttResult MqttClient::loopWrite()
{
    return resultOf(mosquitto_loop_write(m_mosq, 1));
}

MqttResult MqttClient::loopMisc()
{
    return resultOf(mosquitto_loop_misc(m_mosq));
}

MqttResult MqttClient::publish(const std::string &topic, std::string_view payload, bool retain,
                               int *mid, int qos)
{
    return resultOf(mosquitto_publish(m_mosq, mid, topic.c_str(), static_cast<int>(payload.size()),
                                      payload.data(), qos, retain));
}

MqttResult MqttClient::subscribe(const std::string &pattern, int qos)
{
    return resultOf(mosquitto_subscribe(m_mosq, nullptr, pattern.c_str(), qos));
}

void MqttClient::disconnect()
{
    mosquitto_disconnect(m_mosq);
}

void MqttClient::onConnect(struct mosquitto *, void *self, int code)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_callbacks.connected)
        client->m_callbacks.connected(refusalOf(code));
}

void MqttClient::onPublish(struct mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_callbacks.acknowledged)
        client->m_callbacks.acknowledged(mid);
}

void MqttClient::onMessage(struct mosquitto *, void *self, const struct mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!client->m_callbacks.message || !message->topic)
        return;
    client->m_callbacks.message(
        message->topic,
        std::string_view(static_cast<const char *>(message->payload),
                         static_cast<std::size_t>(std::max(0, message->payloadlen))));
}

void MqttClient::onLog(struct mosquitto *, void *self, int level, const char *text)
{
    if (level == MOSQ_LOG_ERR)
        static_cast<MqttClient *>(self)->m_lastError = text;
}

} // namespace ampertrace
