// Publishes the readings to an MQTT broker, on a thread of its own.
//
// With a journal, the journal is the source: the publisher reads each
// committed record back from it and keeps, per session, the number of the
// last one the broker acknowledged (in the journal too). While the broker
// cannot be reached recording goes on as usual; when it is back, what it
// missed goes out in order, then the live readings. After a restart the
// publishing picks up where the last acknowledgement left off. A reading may
// arrive twice after a reconnect (at least once, recognisable by session and
// number), never not at all.
//
// Without a journal, readings are published as they come and what the
// broker misses is lost.
//
// Status goes on PREFIX/METER/status, retained: "online" while the meter's
// link is up, "offline" when it is down or the publisher ends, and "offline"
// as the connection's last will, so that a killed process is seen too.
//
// Limit alarms: their state, retained on PREFIX/METER/alarm (the newest,
// again after each reconnect), and each change of state on
// PREFIX/METER/alarm/event, QoS 1, kept in memory while the broker is away
// and sent in order once it is back. With Home Assistant's discovery, a
// retained config per quantity (again after each reconnect and whenever Home
// Assistant says "online" on DISCOVERY_PREFIX/status) and each live reading
// on its state topic.
#pragma once

#include "decoder/meter_frame.h"
#include "journal/journal.h"
#include "log/number_ranges.h"
#include "platform/wake/wake_pipe.h"
#include "publish/publish_options.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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

class Publisher
{
public:
    // Readings sent and not yet acknowledged, at most.
    static constexpr int kWindow = 1000;

    struct Config {
        PublishSetup setup;
        std::filesystem::path journal; // empty: live readings only
        std::string clientId;          // empty: made from the meter's name and the process
        int window = kWindow;
        int keepAliveSeconds = 15;
    };
    // Called on the publisher's thread when its state changes.
    using StatusHandler = std::function<void(const PublisherStatus &)>;

    Publisher(Config config, StatusHandler onStatus);
    ~Publisher();
    Publisher(const Publisher &) = delete;
    Publisher &operator=(const Publisher &) = delete;

    void start(bool linkUp);
    // The journal holds `session`'s record `number` (and those before it).
    void recordCommitted(std::int64_t session, std::int64_t number);
    // A reading the journal does not hold (there is none, or it cannot be
    // written now) as its JSON object: published at once if the broker is
    // there, otherwise lost. `number` is the record's number, for
    // liveAcknowledged() (0: none).
    void publishLive(std::string json, const MeterFrame &frame, std::int64_t number = 0);
    void setLinkUp(bool up);

    // The state of every limit alarm as its JSON object, for the retained
    // PREFIX/METER/alarm: the newest one given is sent.
    void publishAlarmState(std::string json);
    // A change of state of a limit alarm as its JSON object, for
    // PREFIX/METER/alarm/event: kept until the broker acknowledges it, the
    // newest kMaxAlarmEvents while it is away, the older ones dropped.
    void publishAlarmEvent(std::string json);
    static constexpr std::size_t kMaxAlarmEvents = 1000;
    // Alarm events dropped for want of room while the broker was away.
    std::int64_t alarmEventsDropped() const { return m_alarmEventsDropped.load(); }

    // Home Assistant's discovery: the retained config message `json` on
    // `topic` (one already given for the topic is replaced), sent now and
    // again after each reconnect and whenever Home Assistant says it is
    // online.
    void publishDiscoveryConfig(std::string topic, std::string json);
    // A live value for a state topic: sent at once, dropped while the broker
    // is away (an old value is worth nothing there).
    void publishState(std::string topic, std::string payload);

    // Ends: sends what is committed and waits up to `drain` for the broker to
    // acknowledge it, says "offline", disconnects and keeps the progress.
    void stop(std::chrono::milliseconds drain);

    // Readings in the journal the broker has not acknowledged yet.
    std::int64_t waiting() const { return m_waiting.load(); }
    std::int64_t acknowledged() const { return m_acknowledged.load(); }
    // The number of the last record of `session` the broker acknowledged
    // (all before it too), from the journal; 0 for none.
    std::int64_t acknowledgedThrough(std::int64_t session) const;
    // Numbers of the live readings the broker acknowledged.
    NumberRanges liveAcknowledged() const;
    // Starts liveAcknowledged() afresh (the record numbers start again).
    void forgetLiveAcknowledged();
    // Live readings the broker did not get.
    std::int64_t lost() const { return m_lost.load(); }
    PublisherStatus status() const;
    const PublishSetup &setup() const { return m_config.setup; }
    bool hasJournal() const { return !m_config.journal.empty(); }

private:
    struct Cursor {
        std::int64_t acked = 0;  // acknowledged, all up to this number
        std::int64_t sent = 0;   // published, all up to this number
        std::int64_t newest = 0; // in the journal
        bool simulated = false;
    };
    struct InFlight {
        std::int64_t session = 0; // 0: a live reading, not a journal record
        std::int64_t number = 0;  // of the record (a live one's, if it has one)
        bool acked = false;
    };
    struct LiveReading {
        std::string json;
        MeterFrame frame;
        std::int64_t number = 0;
    };
    struct Message {
        std::string topic;
        std::string payload;
    };
    struct AlarmEventOut {
        std::string json;
        std::uint64_t sequence = 0;
        bool sent = false; // and not acknowledged yet
    };
    struct DiscoveryConfig {
        Message message;
        bool pending = true; // to be sent
    };

    void run();
    void takeShared(bool &stopping, std::chrono::milliseconds &drain);
    void ensureJournal();
    void loadBacklog();
    void connect();
    void dropConnection(PublisherState state, const std::string &detail);
    void onConnected(const MqttResult &answer);
    void onAcknowledged(int mid);
    void forward();
    bool sendRecord(std::int64_t session, Cursor &cursor, const JournalRecord &record);
    void sendLive();
    // Alarms and discovery, before the readings: small, and wanted at once.
    void sendAlarmsAndDiscovery();
    // Publishes, or drops the connection when the client cannot: false then.
    bool publishOrDrop(const std::string &topic, std::string_view payload, bool retain, int qos,
                       int *mid);
    void onMessage(const std::string &topic, std::string_view payload);
    bool send(const std::string &topic, std::string_view payload, bool retain,
              std::int64_t session, std::int64_t number);
    void sendFrame(const MeterFrame &frame);
    void syncLinkStatus();
    bool nothingToSend() const;
    void persist(bool now);
    void service(short events);
    void report(PublisherState state, const std::string &detail);
    void updateWaiting();

    Config m_config;
    StatusHandler m_onStatus;
    std::thread m_thread;
    WakePipe m_wake; // wakes the thread for what the callers hand over

    // Shared with the callers' threads.
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::int64_t> m_commits; // session -> newest committed
    std::deque<LiveReading> m_live;
    bool m_linkUp = false;
    bool m_stop = false;
    std::chrono::milliseconds m_drain{0};
    PublisherStatus m_status;
    std::atomic<std::int64_t> m_waiting{0};
    std::atomic<std::int64_t> m_acknowledged{0};
    std::map<std::int64_t, std::int64_t> m_ackedShared; // session -> acknowledged through
    NumberRanges m_liveAcked;
    std::atomic<std::int64_t> m_lost{0};
    std::optional<std::string> m_alarmStateGiven;
    std::deque<std::string> m_alarmEventsGiven;
    std::vector<Message> m_configsGiven;
    std::deque<Message> m_statesGiven;
    std::atomic<std::int64_t> m_alarmEventsDropped{0};

    // The publisher's thread only.
    Journal m_journal;
    std::chrono::steady_clock::time_point m_nextJournalTry;
    std::map<std::int64_t, Cursor> m_cursors;
    std::set<std::int64_t> m_unpersisted;
    std::chrono::steady_clock::time_point m_lastPersist;
    std::unique_ptr<MqttClient> m_client;
    bool m_connected = false;
    bool m_dropAsked = false; // a callback found the connection refused
    PublisherState m_dropState = PublisherState::Unreachable;
    std::string m_dropDetail;
    std::chrono::steady_clock::time_point m_nextAttempt;
    std::chrono::milliseconds m_backoff{0};
    std::deque<InFlight> m_inFlight;
    std::uint64_t m_frontSequence = 0;
    std::unordered_map<int, std::uint64_t> m_sequenceOfMid;
    std::deque<LiveReading> m_liveToSend;
    bool m_linkUpNow = false;
    std::optional<bool> m_linkPublished;
    std::optional<std::string> m_alarmState;
    bool m_alarmStatePending = false;
    std::deque<AlarmEventOut> m_alarmEvents;
    std::uint64_t m_nextAlarmSequence = 1;
    std::unordered_map<int, std::uint64_t> m_alarmSequenceOfMid;
    std::vector<DiscoveryConfig> m_configs;
    std::deque<Message> m_statesToSend;
    bool m_discoverySubscribed = false;
    PublisherState m_reportedState = PublisherState::Stopped;
    std::string m_reportedDetail;
};

const char *publisherStateName(PublisherState state);

} // namespace ampertrace
