// What the program and the recorder both record through besides their own
// outputs: the journal (its file, the writer that follows the recording, the
// retry of a journal that cannot be written) and publishing to an MQTT
// broker (its configuration, with the credentials read once, and its
// status). Both programs hear the same notices with the same texts; the
// program shows them on the strip's note and in boxes, the recorder writes
// them to standard error.
#pragma once

#include "alarm/alarm_monitor.h"
#include "journal/journal_writer.h"
#include "log/number_ranges.h"
#include "log/record_listener.h"
#include "publish/publish_options.h"
#include "publish/publisher.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ampertrace
{

struct RecordingNotice {
    enum class Kind {
        JournalNotPlaced,  // no folder for the journal: recording goes on without it
        JournalMovedAside, // it could not be read; moved aside, a new one started
        JournalStopped,    // it cannot be written; readings wait in memory
        JournalDropping,   // so many wait that newer readings are not journaled
        JournalResumed,    // it is written again, with what waited
        JournalPruned,     // sessions older than the days to keep were removed at the start
        PublishingStarted,
        PublishingRefused, // the meter's name cannot be a topic level
        BrokerConnected,
        BrokerUnreachable,
        BrokerLoginRefused,
        BrokerNotVerified,
    };
    Kind kind;
    // One sentence for the user without its full stop, the paths and the
    // system's reason in it, beginning in lower case so that the recorder
    // can put it after its name: "the journal /x/j.db cannot be written: ...".
    std::string text;
    // The paths named in `text`, each as it is written there: a box puts
    // each on a line of its own rather than break it at a slash.
    std::vector<std::string> paths;
    // For JournalPruned: how many sessions were removed.
    std::int64_t count = 0;
};

class RecordingService : public QObject, public RecordListener, public AlarmListener
{
    Q_OBJECT

public:
    // A journal that cannot be written, or that waits for another program's
    // lock, is tried again this often while anything waits for it.
    static constexpr std::chrono::milliseconds kRetryInterval{JournalWriter::kRetryMs};

    struct Config {
        bool journal = true;
        std::filesystem::path journalPath; // empty: the default place
        int keepDays = 0;                  // ended sessions older are pruned; 0 keeps all
        // Sessions never pruned: one shown, or asked for.
        std::vector<std::int64_t> keepSessions;
        // Readings that may wait in memory for a journal that cannot be written.
        std::size_t journalBacklog = JournalWriter::kMaxBacklog;
        std::string source; // who records: kProgramSource or kRecorderSource
        std::string version;
        // Prepared by preparePublishing (the credentials read); the meter is
        // named when publishing starts. None: readings are not published.
        std::optional<PublishSetup> publishing;
        int publishWindow = Publisher::kWindow;
        // The port, and whether its readings are simulated, for a session that begins now.
        std::function<std::string()> port;
        std::function<bool()> simulated;
    };

    RecordingService(Config config, std::function<void(const RecordingNotice &)> told,
                     QObject *parent = nullptr);
    ~RecordingService() override;

    // Opens the journal: one that cannot be read is moved aside and a new one
    // started; ended sessions older than keepDays are pruned (but not those
    // of keepSessions), and how many is told. Without a journal wanted, or
    // no place for it, does nothing more than tell so.
    void startJournal();
    // The journal's writer; null without a journal.
    JournalWriter *journal() const { return m_writer.get(); }
    const std::filesystem::path &journalPath() const { return m_journalPath; }

    // Names the meter (--meter-id, else `defaultMeterId`) and starts
    // publishing, from the journal when there is one; false (and told) when
    // the name cannot be used. Nothing to do without publishing set up.
    bool startPublishing(std::string_view defaultMeterId, bool linkUp);
    bool publishingWanted() const { return m_config.publishing.has_value(); }
    Publisher *publisher() const { return m_publisher.get(); }

    // The recording.
    void recordStored(const StoredRecord &stored) override;
    void logCleared(LogClearCause cause) override;
    // The meter's port went away, or came back: an event in the journal, and
    // the broker's status follows.
    void portLost(const std::string &detail);
    void portBack(const std::string &detail);
    void setLinkUp(bool up);

    // Limit alarms: each change of state of `monitor` becomes an event of
    // the session in the journal (kind "alarm", the event's JSON as its
    // detail) and, while publishing, a message on PREFIX/METER/alarm/event
    // with the state of every limit retained on PREFIX/METER/alarm. The
    // state goes out as the monitor is attached (or publishing starts) and
    // when its limits change too. The monitor must outlive the service, or
    // be detached first.
    void attachAlarms(AlarmMonitor &monitor);
    void detachAlarms();
    void alarmChanged(const AlarmEvent &event, const AlarmMonitor &monitor) override;
    void alarmLimitsChanged(const AlarmMonitor &monitor) override;

    struct EndSummary {
        std::int64_t readings = 0;  // of the session that ended
        std::int64_t published = 0; // of those, acknowledged by the broker
        std::int64_t lost = 0;      // of those, neither in the journal nor published
        std::int64_t waiting = 0;   // in the journal and not yet published (any session)
    };
    // The end: the session ends as `end`, the journal is made durable, and
    // what is recorded goes out first if the broker takes it within `drain`.
    EndSummary finish(SessionEnd end, std::chrono::milliseconds drain);

private:
    SessionInfo sessionInfo() const;
    void journalFaulted(const JournalStatus &status);
    void journalResumed();
    void recordCommitted(std::int64_t session, std::int64_t number);
    // While the journal cannot take them, readings go to the broker from memory.
    void publishWaitingLive();
    void publishLive(std::int64_t session, const JournalRecord &record);
    void keepRetrying();
    void publisherChanged(const PublisherStatus &status);
    void publishAlarmState(std::int64_t utcMs);
    // Home Assistant's discovery: the quantity's config the first time it
    // is seen in the session, then the reading's value on its state topic.
    void publishDiscoveryState(const StoredRecord &stored);
    // Home Assistant's discovery: each limit's alarm as a problem sensor,
    // those of limits removed since taken away.
    void announceAlarmSensors();
    void tell(RecordingNotice::Kind kind, std::string text, std::vector<std::string> paths = {});

    Config m_config;
    std::function<void(const RecordingNotice &)> m_told;
    std::filesystem::path m_journalPath;
    std::unique_ptr<JournalWriter> m_writer;
    std::unique_ptr<Publisher> m_publisher;
    AlarmMonitor *m_alarms = nullptr;
    bool m_alarmStatePublished = false;
    std::set<std::string, std::less<>> m_discovered;   // quantities of the session announced
    std::set<std::string, std::less<>> m_alarmSensors; // quantities whose alarm is announced
    QTimer m_retry;
    bool m_linkUp = false;
    bool m_ended = false;
    bool m_droppingTold = false;
    // The records of the open session: numbers first to last, those in the
    // journal, and those published live while it could not take them.
    std::int64_t m_firstNumber = 1;
    std::int64_t m_lastNumber = 0;
    NumberRanges m_journaled;
    std::int64_t m_liveUpTo = 0; // published live through this number
    std::int64_t m_session = 0;  // the journal's session of those records, once known
};

} // namespace ampertrace
