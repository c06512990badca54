// A real MQTT broker for tests: mosquitto in the foreground on 127.0.0.1 and
// a free port, with a configuration of the test's own (persistence, a
// password file, TLS) in the test's folder; and a subscriber that keeps what
// it receives, on a persistent session so that nothing published while it
// reconnects after a broker restart is lost to it.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ampertrace::testing
{

inline constexpr const char *kBrokerProgram = "/usr/sbin/mosquitto";

inline bool brokerInstalled()
{
    return ::access(kBrokerProgram, X_OK) == 0;
}

inline int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

inline bool portAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Runs a command to its end; true when it exits with 0.
inline bool runCommand(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A certificate authority and a server certificate for 127.0.0.1 and
// localhost signed by it, made with openssl in `folder`: ca.crt,
// server.crt, server.key. `name` tells authorities apart.
inline bool makeTestCertificates(const std::filesystem::path &folder, const std::string &name)
{
    const auto at = [&](const char *file) { return QString::fromStdString((folder / file).string()); };
    std::ofstream(folder / "san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    const QString openssl = QStringLiteral("openssl");
    return runCommand(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                "-subj", QString::fromStdString("/CN=" + name), "-keyout",
                                at("ca.key"), "-out", at("ca.crt")}) &&
           runCommand(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                                "-keyout", at("server.key"), "-out", at("server.csr")}) &&
           runCommand(openssl, {"x509", "-req", "-in", at("server.csr"), "-CA", at("ca.crt"),
                                "-CAkey", at("ca.key"), "-CAcreateserial", "-days", "2",
                                "-extfile", at("san.ext"), "-out", at("server.crt")});
}

class TestBroker
{
public:
    struct Options {
        bool persistence = true;
        std::string user;     // with a password: anonymous clients are refused
        std::string password;
        std::filesystem::path tlsFolder; // ca.crt, server.crt, server.key: a TLS listener
    };

    enum class Wait { Yes, No };

    explicit TestBroker(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~TestBroker() { stop(); }

    bool start(const Options &options)
    {
        m_options = options;
        if (m_port == 0)
            m_port = freeLoopbackPort();
        std::filesystem::create_directories(m_folder);
        std::ofstream conf(m_folder / "broker.conf");
        conf << "listener " << m_port << " 127.0.0.1\n";
        if (::getuid() == 0)
            conf << "user root\n"; // else it drops to a user that cannot write the folder
        if (options.persistence)
            conf << "persistence true\npersistence_location " << m_folder.string() << "/\n";
        // The tests read whole backlogs: nothing queued for a subscriber is dropped.
        conf << "max_queued_messages 0\nmax_inflight_messages 0\n";
        if (!options.user.empty()) {
            const std::filesystem::path passwords = m_folder / "passwords";
            std::filesystem::remove(passwords);
            if (!runCommand(QStringLiteral("mosquitto_passwd"),
                            {"-b", "-c", QString::fromStdString(passwords.string()),
                             QString::fromStdString(options.user),
                             QString::fromStdString(options.password)}))
                return false;
            conf << "allow_anonymous false\npassword_file " << passwords.string() << "\n";
        } else {
            conf << "allow_anonymous true\n";
        }
        if (!options.tlsFolder.empty())
            conf << "cafile " << (options.tlsFolder / "ca.crt").string() << "\ncertfile "
                 << (options.tlsFolder / "server.crt").string() << "\nkeyfile "
                 << (options.tlsFolder / "server.key").string() << "\n";
        conf.close();
        return restart();
    }

    // Starts it again on the same port with the same configuration; with
    // Wait::No without waiting for it to listen.
    bool restart(Wait wait = Wait::Yes)
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(5000))
            return false;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(QString::fromStdString((m_folder / "broker.log").string()),
                                        QIODevice::Append);
        m_process.start(QString::fromLatin1(kBrokerProgram),
                        {"-c", QString::fromStdString((m_folder / "broker.conf").string())});
        if (wait == Wait::No)
            return true;
        if (!m_process.waitForStarted(5000))
            return false;
        for (int i = 0; i < 500; ++i) {
            if (portAccepts(m_port))
                return true;
            if (m_process.state() != QProcess::Running)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // SIGTERM: the broker saves its persistent sessions and ends.
    void stop(Wait wait = Wait::Yes)
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT); // if frozen
        if (wait == Wait::No)
            return;
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Whether its process has ended, as far as the event loop has seen.
    bool ended() const { return m_process.state() == QProcess::NotRunning; }

    // SIGSTOP: the broker takes nothing more in and acknowledges nothing, as
    // over a network gone quiet, until it is stopped.
    void freeze() { ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP); }

    int port() const { return m_port; }
    std::string address(const std::string &prefix = {}) const
    {
        return std::string(m_options.tlsFolder.empty() ? "mqtt" : "mqtts") + "://127.0.0.1:" +
               std::to_string(m_port) + (prefix.empty() ? "" : "/" + prefix);
    }
    std::string log() const
    {
        std::ifstream in(m_folder / "broker.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_folder;
    Options m_options;
    int m_port = 0;
    QProcess m_process;
};

// Subscribes to `pattern` with QoS 1 on a persistent session and keeps every
// message with the moment it arrived.
class TestSubscriber
{
public:
    struct Message {
        std::string topic;
        std::string payload;
        std::chrono::steady_clock::time_point at;
    };

    struct Login {
        std::string caFile; // TLS, the broker checked against this authority
        std::string user;
        std::string password;
    };

    TestSubscriber(int port, std::string pattern, const Login &login = {},
                   std::string id = "ampertrace-test-subscriber")
        : m_pattern(std::move(pattern))
    {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(id.c_str(), false, this);
        if (!login.caFile.empty())
            mosquitto_tls_set(m_mosq, login.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (!login.user.empty())
            mosquitto_username_pw_set(m_mosq, login.user.c_str(), login.password.c_str());
        mosquitto_connect_callback_set(m_mosq, [](struct mosquitto *mosq, void *self, int code) {
            if (code == 0)
                mosquitto_subscribe(mosq, nullptr,
                                    static_cast<TestSubscriber *>(self)->m_pattern.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(
            m_mosq, [](struct mosquitto *, void *self, int, int, const int *) {
                auto *me = static_cast<TestSubscriber *>(self);
                const std::lock_guard lock(me->m_mutex);
                me->m_subscribed = true;
            });
        mosquitto_message_callback_set(
            m_mosq, [](struct mosquitto *, void *self, const struct mosquitto_message *message) {
                auto *me = static_cast<TestSubscriber *>(self);
                const std::lock_guard lock(me->m_mutex);
                me->m_messages.push_back(
                    {message->topic,
                     std::string(static_cast<const char *>(message->payload),
                                 static_cast<std::size_t>(message->payloadlen)),
                     std::chrono::steady_clock::now()});
            });
        mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
        mosquitto_connect(m_mosq, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_mosq);
    }
    ~TestSubscriber()
    {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, true);
        mosquitto_destroy(m_mosq);
    }

    bool subscribed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_subscribed;
    }
    std::size_t count() const
    {
        const std::lock_guard lock(m_mutex);
        return m_messages.size();
    }
    // Publishes as another client of the broker would (Home Assistant
    // saying it is online, for one); QoS 1, not retained.
    bool publish(const std::string &topic, const std::string &payload)
    {
        return mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                 payload.data(), 1, false) == MOSQ_ERR_SUCCESS;
    }
    std::vector<Message> messages() const
    {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // The payloads on `topic`, in order of arrival.
    std::vector<std::string> payloadsOn(const std::string &topic) const
    {
        std::vector<std::string> out;
        for (const Message &m : messages())
            if (m.topic == topic)
                out.push_back(m.payload);
        return out;
    }
    // The payloads on topics ending with `/leaf`, in order of arrival.
    std::vector<std::string> payloadsOf(const std::string &leaf) const
    {
        std::vector<std::string> out;
        const std::string end = "/" + leaf;
        for (const Message &m : messages())
            if (m.topic.size() >= end.size() &&
                m.topic.compare(m.topic.size() - end.size(), end.size(), end) == 0)
                out.push_back(m.payload);
        return out;
    }

private:
    std::string m_pattern;
    struct mosquitto *m_mosq = nullptr;
    mutable std::mutex m_mutex;
    bool m_subscribed = false;
    std::vector<Message> m_messages;
};

} // namespace ampertrace::testing
