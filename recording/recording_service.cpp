#include "recording/recording_service.h"

#include "alarm/alarm_json.h"
#include "decoder/unit_scale.h"
#include "journal/journal_path.h"
#include "log/log_writers.h"
#include "log/record_json.h"
#include "publish/home_assistant_discovery.h"

namespace ampertrace
{

namespace
{

std::string pathText(const std::filesystem::path &path)
{
    return path.string();
}

} // namespace

RecordingService::RecordingService(Config config, std::function<void(const RecordingNotice &)> told,
                                   QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_told(std::move(told))
{
    m_retry.setInterval(static_cast<int>(kRetryInterval.count()));
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_writer)
            m_writer->retry();
        keepRetrying();
    });
}

RecordingService::~RecordingService()
{
    detachAlarms();
    // The publisher's thread may still tell its status: it goes first.
    m_publisher.reset();
}

void RecordingService::tell(RecordingNotice::Kind kind, std::string text,
                            std::vector<std::string> paths)
{
    if (m_told)
        m_told({kind, std::move(text), std::move(paths)});
}

SessionInfo RecordingService::sessionInfo() const
{
    SessionInfo info;
    info.port = m_config.port ? m_config.port() : std::string();
    info.simulated = m_config.simulated && m_config.simulated();
    info.source = m_config.source;
    info.version = m_config.version;
    if (m_publisher)
        info.publishTarget = m_publisher->setup().target();
    return info;
}

void RecordingService::startJournal()
{
    if (!m_config.journal || m_writer)
        return;
    m_journalPath = m_config.journalPath.empty() ? defaultJournalPath() : m_config.journalPath;
    if (m_journalPath.empty()) {
        tell(RecordingNotice::Kind::JournalNotPlaced,
             "no place for the journal (HOME is not set); give --journal PATH or --no-journal");
        return;
    }
    m_writer = std::make_unique<JournalWriter>(
        m_journalPath, [this] { return sessionInfo(); }, utcNowMs, m_config.journalBacklog);
    JournalWriter::Events events;
    events.faulted = [this](const JournalStatus &status) { journalFaulted(status); };
    events.resumed = [this] { journalResumed(); };
    events.recordCommitted = [this](std::int64_t session, std::int64_t number) {
        recordCommitted(session, number);
    };
    // Found as it opens, or damage found later (by the check off this
    // thread, or by a statement): told once each time.
    events.movedAside = [this](const JournalMovedAside &moved) {
        std::vector<std::string> paths{pathText(moved.journal)};
        if (moved.aside)
            paths.push_back(pathText(*moved.aside));
        tell(RecordingNotice::Kind::JournalMovedAside, movedAsideText(moved), std::move(paths));
    };
    m_writer->setEvents(std::move(events));
    const JournalWriter::StartResult started =
        m_writer->start(m_config.keepDays, m_config.keepSessions);
    if (started.pruned > 0 && m_told)
        m_told({RecordingNotice::Kind::JournalPruned,
                "removed " +
                    (started.pruned == 1 ? std::string("1 session")
                                         : std::to_string(started.pruned) + " sessions") +
                    " older than " +
                    (m_config.keepDays == 1 ? std::string("1 day")
                                            : std::to_string(m_config.keepDays) + " days") +
                    " from the journal " + pathText(m_journalPath) +
                    " (--journal-keep-days 0 keeps every session)",
                {pathText(m_journalPath)},
                started.pruned});
    keepRetrying();
}

bool RecordingService::startPublishing(std::string_view defaultMeterId, bool linkUp)
{
    if (!m_config.publishing || m_publisher)
        return true;
    PublishSetup setup = *m_config.publishing;
    std::string error;
    if (!nameMeter(setup, defaultMeterId, error)) {
        tell(RecordingNotice::Kind::PublishingRefused, "not publishing: " + error);
        return false;
    }
    Publisher::Config config;
    config.setup = std::move(setup);
    config.window = m_config.publishWindow;
    if (m_writer)
        config.journal = m_journalPath;
    m_publisher = std::make_unique<Publisher>(config, [this](const PublisherStatus &status) {
        // From the publisher's thread to this one.
        QMetaObject::invokeMethod(
            this, [this, status] { publisherChanged(status); }, Qt::QueuedConnection);
    });
    if (m_writer && m_writer->currentSession() != 0 && m_writer->journal().isOpen()) {
        // A session that began (or was restored) before publishing started is published too.
        m_writer->journal().registerPublishing(m_publisher->setup().target(),
                                               m_writer->currentSession());
    }
    tell(RecordingNotice::Kind::PublishingStarted,
         "publishing to " + m_publisher->setup().address.text() + " as " +
             m_publisher->setup().meterId +
             (m_writer ? ", from the journal"
                       : "; without a journal, readings the broker misses are lost"));
    m_linkUp = linkUp;
    m_publisher->start(linkUp);
    if (m_alarms)
        publishAlarmState(utcNowMs());
    announceAlarmSensors();
    return true;
}

void RecordingService::recordStored(const StoredRecord &stored)
{
    if (m_ended)
        return;
    if (m_lastNumber == 0)
        m_firstNumber = stored.record.number;
    m_lastNumber = stored.record.number;
    if (m_writer) {
        m_writer->recordStored(stored);
        if (!m_droppingTold && m_writer->notJournaled() > 0) {
            m_droppingTold = true;
            tell(RecordingNotice::Kind::JournalDropping,
                 "the journal " + pathText(m_journalPath) + " cannot take more waiting readings (" +
                     std::to_string(m_config.journalBacklog) +
                     "); newer ones are not journaled until it can be written again",
                 {pathText(m_journalPath)});
        }
        if (m_writer->isFaulted()) {
            publishWaitingLive();
            // One the waiting list had no room for goes too.
            if (stored.record.number > m_liveUpTo)
                publishLive(m_writer->currentSession(), journalRecordOf(stored));
        }
        keepRetrying();
    } else if (m_publisher) {
        publishLive(0, journalRecordOf(stored));
    }
    publishDiscoveryState(stored);
}

void RecordingService::publishDiscoveryState(const StoredRecord &stored)
{
    if (!m_publisher || m_publisher->setup().discoveryPrefix.empty())
        return;
    const DataRecord &record = stored.record;
    if (stored.gridUnit.empty())
        return; // the frame names no range: its value is no reading of a quantity
    const BaseValue base = baseValueOf(record.value, stored.gridUnit, isOverloadText(record.data));
    const std::optional<DiscoveryQuantity> quantity = discoveryQuantityOf(base.unit);
    if (!quantity)
        return;
    // In the sensor's unit (nanofarads, kilohms), rounded once.
    std::optional<double> value;
    if (base.value)
        value = valueInUnit(record.value, unitScale(stored.gridUnit), quantity->exponent);
    const PublishSetup &setup = m_publisher->setup();
    if (m_discovered.insert(std::string(quantity->word)).second) {
        const bool simulated = m_config.simulated && m_config.simulated();
        m_publisher->publishDiscoveryConfig(
            discoveryConfigTopic(setup, *quantity),
            discoveryConfigJson(setup, *quantity, m_config.version, simulated));
    }
    m_publisher->publishState(discoveryStateTopic(setup, *quantity), discoveryStatePayload(value));
}

void RecordingService::announceAlarmSensors()
{
    if (!m_publisher || m_publisher->setup().discoveryPrefix.empty())
        return;
    std::set<std::string, std::less<>> limits;
    if (m_alarms)
        for (const AlarmStatus &status : m_alarms->statuses())
            limits.insert(status.limit.quantity);
    const PublishSetup &setup = m_publisher->setup();
    const bool simulated = m_config.simulated && m_config.simulated();
    // On while the limit's reading is beyond its bound, acknowledged or not.
    std::vector<std::string_view> active;
    for (const AlarmState state : {AlarmState::Normal, AlarmState::Active, AlarmState::Acknowledged,
                                   AlarmState::ClearedUnacknowledged})
        if (isActive(state))
            active.emplace_back(alarmStateName(state));
    for (const std::string &quantity : limits) {
        const std::optional<DiscoveryQuantity> known = discoveryQuantityOf(quantity);
        if (known && !m_alarmSensors.contains(quantity))
            m_publisher->publishDiscoveryConfig(
                discoveryAlarmConfigTopic(setup, *known),
                discoveryAlarmConfigJson(setup, *known, active, m_config.version, simulated));
    }
    // A limit removed: an empty retained config takes its sensor away.
    for (const std::string &quantity : m_alarmSensors) {
        const std::optional<DiscoveryQuantity> known = discoveryQuantityOf(quantity);
        if (known && !limits.contains(quantity))
            m_publisher->publishDiscoveryConfig(discoveryAlarmConfigTopic(setup, *known), {});
    }
    m_alarmSensors = std::move(limits);
}

void RecordingService::logCleared(LogClearCause cause)
{
    if (m_writer) {
        m_writer->logCleared(cause);
        keepRetrying();
    }
    m_lastNumber = 0;
    m_firstNumber = 1;
    m_journaled.clear();
    m_liveUpTo = 0;
    m_session = 0;
    m_discovered.clear(); // a new session announces its quantities again
    if (m_publisher)
        m_publisher->forgetLiveAcknowledged();
}

void RecordingService::portLost(const std::string &detail)
{
    if (m_writer) {
        m_writer->noteEvent(kPortLostEvent, detail);
        keepRetrying();
    }
    setLinkUp(false);
}

void RecordingService::portBack(const std::string &detail)
{
    if (m_writer) {
        m_writer->noteEvent(kPortBackEvent, detail);
        keepRetrying();
    }
    setLinkUp(true);
}

void RecordingService::attachAlarms(AlarmMonitor &monitor)
{
    detachAlarms();
    m_alarms = &monitor;
    monitor.addListener(*this);
    publishAlarmState(utcNowMs());
    announceAlarmSensors();
}

void RecordingService::publishAlarmState(std::int64_t utcMs)
{
    // No limits, and none published before: nothing to say. Limits all
    // removed after some were published: the retained state says so.
    if (!m_publisher || !m_alarms || (m_alarms->empty() && !m_alarmStatePublished))
        return;
    m_publisher->publishAlarmState(alarmStateJson(*m_alarms, utcMs));
    m_alarmStatePublished = true;
}

void RecordingService::detachAlarms()
{
    if (m_alarms)
        m_alarms->removeListener(*this);
    m_alarms = nullptr;
}

void RecordingService::alarmChanged(const AlarmEvent &event, const AlarmMonitor &)
{
    if (m_ended)
        return;
    const std::string json = alarmEventJson(event);
    if (m_writer) {
        m_writer->noteEvent(kAlarmEventKind, json, event.utcMs);
        keepRetrying();
    }
    if (m_publisher) {
        publishAlarmState(event.utcMs);
        m_publisher->publishAlarmEvent(json);
    }
}

void RecordingService::alarmLimitsChanged(const AlarmMonitor &)
{
    if (m_ended)
        return;
    publishAlarmState(utcNowMs());
    announceAlarmSensors();
}

void RecordingService::setLinkUp(bool up)
{
    m_linkUp = up;
    if (m_publisher)
        m_publisher->setLinkUp(up);
}

void RecordingService::recordCommitted(std::int64_t session, std::int64_t number)
{
    if (m_session == 0 || m_session == session) {
        m_session = session;
        m_journaled.insert(number);
    }
    if (m_publisher)
        m_publisher->recordCommitted(session, number);
}

void RecordingService::publishWaitingLive()
{
    if (!m_publisher || !m_writer)
        return;
    m_writer->forEachWaitingRecord([this](std::int64_t session, const JournalRecord &record) {
        if (record.number > m_liveUpTo)
            publishLive(session, record);
    });
}

void RecordingService::publishLive(std::int64_t session, const JournalRecord &record)
{
    if (!m_publisher)
        return;
    MeterFrame frame{};
    std::copy(record.frame.begin(), record.frame.end(), frame.begin());
    const bool simulated = m_config.simulated && m_config.simulated();
    m_publisher->publishLive(
        recordJson(session != 0 ? std::optional<std::int64_t>(session) : std::nullopt,
                   record.number, record.utcMs, record.function, record.data, record.value,
                   record.unit, frame, simulated),
        frame, record.number);
    m_liveUpTo = std::max<std::int64_t>(m_liveUpTo, record.number);
}

void RecordingService::journalFaulted(const JournalStatus &status)
{
    tell(RecordingNotice::Kind::JournalStopped,
         "the journal " + pathText(m_journalPath) + " cannot be written: " + status.text +
             (m_publisher ? "; readings wait in memory for it and go to the broker meanwhile"
                          : "; readings wait in memory for it"),
         {pathText(m_journalPath)});
    // What waits already goes to the broker now; what comes next as it comes.
    publishWaitingLive();
}

void RecordingService::journalResumed()
{
    m_droppingTold = false;
    tell(RecordingNotice::Kind::JournalResumed,
         "the journal " + pathText(m_journalPath) + " is written again", {pathText(m_journalPath)});
}

void RecordingService::keepRetrying()
{
    // What could not be written waits in memory and is tried each second,
    // also when no more readings come to carry it, and so is the finding of
    // the journal's damage check taken; with nothing waiting the timer rests.
    const bool waiting = m_writer && m_writer->needsRetry() && !m_ended;
    if (waiting && !m_retry.isActive())
        m_retry.start();
    else if (!waiting && m_retry.isActive())
        m_retry.stop();
}

void RecordingService::publisherChanged(const PublisherStatus &status)
{
    if (!m_publisher || m_ended)
        return;
    const bool fromJournal = m_publisher->hasJournal();
    std::string text = std::string("MQTT ") + publisherStateName(status.state);
    if (!status.detail.empty())
        text += ": " + status.detail;
    using Kind = RecordingNotice::Kind;
    Kind kind = Kind::BrokerUnreachable;
    switch (status.state) {
    case PublisherState::Connected:
        kind = Kind::BrokerConnected;
        break;
    case PublisherState::LoginRefused:
        kind = Kind::BrokerLoginRefused;
        break;
    case PublisherState::TlsFailed:
        kind = Kind::BrokerNotVerified;
        break;
    case PublisherState::Unreachable:
        kind = Kind::BrokerUnreachable;
        break;
    case PublisherState::Connecting:
    case PublisherState::Stopped:
        return; // nothing to tell: connecting is what starting said, stopping what ending says
    }
    if (kind != Kind::BrokerConnected)
        text += fromJournal ? "; recording goes on, the journal keeps the readings for the broker"
                            : "; recording goes on, readings the broker misses are lost";
    tell(kind, std::move(text));
}

RecordingService::EndSummary RecordingService::finish(SessionEnd end,
                                                      std::chrono::milliseconds drain)
{
    EndSummary summary;
    if (m_ended)
        return summary;
    m_ended = true;
    m_retry.stop();
    if (m_writer)
        m_writer->end(end);
    if (m_publisher)
        m_publisher->stop(drain);

    if (m_lastNumber > 0) {
        summary.readings = m_lastNumber - m_firstNumber + 1;
        NumberRanges published;
        NumberRanges live;
        if (m_publisher) {
            live = m_publisher->liveAcknowledged();
            published = live;
            if (m_session != 0)
                published.insert(1, m_publisher->acknowledgedThrough(m_session));
        }
        summary.published = published.countWithin(m_firstNumber, m_lastNumber);
        summary.lost =
            summary.readings - m_journaled.countUnionWithin(live, m_firstNumber, m_lastNumber);
    }
    if (m_publisher && m_publisher->hasJournal())
        summary.waiting = m_publisher->waiting();
    return summary;
}

} // namespace ampertrace
