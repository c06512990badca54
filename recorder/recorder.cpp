#include "recorder/recorder.h"

#include "decoder/decode_frame.h"
#include "decoder/meter_line.h"
#include "journal/journal_path.h"
#include "link/bridge_lookup.h"
#include "link/port_names.h"
#include "link/receive_gate.h"
#include "log/iso_time.h"
#include "log/log_writers.h"
#include "log/record_json.h"
#include "platform/clock/locale_clock.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"

#include <QCoreApplication>

#include <fcntl.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ampertrace
{

namespace
{

std::atomic<int> g_signal{0};
std::atomic<bool> g_reopen{false};
// The handlers wake the event loop through this pipe: nothing polls.
int g_wake[2] = {-1, -1};

void wakeUp()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_wake[1], &byte, 1);
}

extern "C" void noteSignal(int signal)
{
    g_signal.store(signal);
    wakeUp();
}

extern "C" void noteHangUp(int)
{
    g_reopen.store(true);
    wakeUp();
}

std::string isoNow()
{
    return isoLocalTime(utcNowMs());
}

// The link as the status shows it: a port that is open but has not found
// where a frame starts yet gives no reading, and says why.
std::string linkStateText(bool online, bool aligned)
{
    if (!online)
        return "OFFLINE";
    return aligned ? "ONLINE" : "ONLINE, waiting for a pause between frames";
}

// How long the link may take to align before a status written line by line says it.
constexpr int kAlignWaitMs = 3000;

} // namespace

// Makes the output files durable at most a second after they were written
// to, on a thread of its own; it sleeps while nothing is written.
struct Recorder::FileSyncer {
    FileSyncer() : m_thread([this] { run(); }) {}
    ~FileSyncer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void setFiles(std::vector<int> fds)
    {
        const std::lock_guard lock(m_filesMutex); // waits out a sync under way
        m_fds = std::move(fds);
    }
    void noteWrite()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_dirty) {
            m_dirty = true;
            m_wake.notify_all();
        }
    }
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_dirty; });
            if (m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; }))
                break; // the files sync as they close
            m_dirty = false;
            lock.unlock();
            {
                const std::lock_guard files(m_filesMutex);
                for (int fd : m_fds)
                    ::fdatasync(fd);
            }
            lock.lock();
        }
    }
    std::vector<int> m_fds; // under m_filesMutex
    std::mutex m_filesMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_dirty = false;
    bool m_stop = false;
    std::thread m_thread;
};

Recorder::Recorder(RecordOptions options, std::ostream &err, bool statusInPlace, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_err(err), m_statusInPlace(statusInPlace)
{
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    m_quiet.setInterval(kQuietAfterFrame);
    connect(&m_quiet, &QTimer::timeout, this, [this] { m_reception.quietElapsed(); });
    m_watch.setInterval(meter_line::kLinkWatchPause);
    connect(&m_watch, &QTimer::timeout, this, [this] { m_reception.watchTick(); });
    m_comm.OnComm = [this] { m_reception.onComm(); };
    m_comm.onPortLost = [this](const std::string &reason) { onPortLost(reason); };

    ReceiveSteps steps;
    steps.openRecord = [this](const MeterFrame &frame) { onFrameOpened(frame); };
    steps.recordReading = [this](const Reading &reading) { onReading(reading); };
    m_reception.setReceiveSteps(m_noLimit, std::move(steps));

    // Away, the port is looked for once a second: no busy loop.
    m_reopen.setInterval(1000);
    connect(&m_reopen, &QTimer::timeout, this, &Recorder::tryReopen);
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1;
    if (g_wake[0] >= 0) {
        m_signals = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
        m_signals->setEnabled(false);
        connect(m_signals.get(), &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            while (::read(g_wake[0], bytes, sizeof bytes) > 0) {
            }
            if (g_signal.load() != 0)
                finish(0);
            else if (g_reopen.exchange(false))
                reopenFiles();
        });
    }
    m_status.setInterval(1000);
    connect(&m_status, &QTimer::timeout, this, [this] { showStatus(); });
    // Each output's path is looked at once a second: removed, replaced or gone.
    m_outputWatch.setInterval(1000);
    connect(&m_outputWatch, &QTimer::timeout, this, &Recorder::followOutputs);
    m_journalRetry.setInterval(static_cast<int>(JournalWriter::kRetryMs));
    connect(&m_journalRetry, &QTimer::timeout, this, [this] {
        if (m_journal)
            m_journal->retry();
        if (!m_journal || !m_journal->needsRetry())
            m_journalRetry.stop(); // nothing waits: no more waking up for it
    });
}

Recorder::~Recorder()
{
    m_comm.OnComm = nullptr;
    m_comm.onPortLost = nullptr;
}

bool Recorder::openOutputs()
{
    const auto now = [] { return utcNowMs(); };
    if (!m_options.jsonlPath.empty())
        m_jsonl = std::make_unique<RotatingFile>(m_options.jsonlPath, m_options.rotation,
                                                 std::string(), now);
    if (!m_options.csvPath.empty()) {
        std::string head;
        if (m_simulated)
            head += kSimulatedMarkLine;
        head += kCsvHeaderLine;
        m_csv = std::make_unique<RotatingFile>(m_options.csvPath, m_options.rotation, head, now);
    }
    for (RotatingFile *file : {m_jsonl.get(), m_csv.get()}) {
        std::string error;
        if (file)
            file->setRules(outputRules(
                m_options, m_simulated, file == m_csv.get(), [this](const std::string &text) {
                    m_err << (m_statusInPlace ? "\n" : "") << isoNow() << ' ' << text << '\n';
                }));
        if (file && !file->open(error)) {
            m_err << "ampertrace-cli record: cannot write " << error << '\n';
            return false;
        }
    }
    m_syncer = std::make_unique<FileSyncer>();
    updateSyncedFiles();
    return true;
}

void Recorder::updateSyncedFiles()
{
    std::vector<int> fds;
    for (const RotatingFile *file : {m_jsonl.get(), m_csv.get()})
        if (file && !file->isStandardOutput())
            fds.push_back(file->descriptor());
    if (m_syncer)
        m_syncer->setFiles(std::move(fds));
}

void Recorder::followOutputs()
{
    for (RotatingFile *file : {m_jsonl.get(), m_csv.get()}) {
        if (m_exit || !file || file->isStillAtItsPath())
            continue;
        if (m_syncer)
            m_syncer->setFiles({}); // not while the syncer may touch the old file
        std::string error;
        if (!file->followPath(error)) {
            m_err << (m_statusInPlace ? "\n" : "") << "ampertrace-cli record: cannot write "
                  << error << '\n';
            finish(kExitOutputFailed);
            return;
        }
        updateSyncedFiles();
    }
}

void Recorder::reopenFiles()
{
    // The files are swapped while the syncer cannot touch them.
    if (m_syncer)
        m_syncer->setFiles({});
    for (RotatingFile *file : {m_jsonl.get(), m_csv.get()}) {
        std::string error;
        if (file && !file->isStandardOutput() && !file->reopen(error)) {
            m_err << "ampertrace-cli record: cannot write " << error << '\n';
            finish(kExitOutputFailed);
            return;
        }
    }
    updateSyncedFiles();
    m_err << isoNow() << " files opened again\n";
}

bool Recorder::openMeter()
{
    if (m_options.virtualMeter) {
        VirtualMeterOptions meterOptions;
        m_meter = std::make_unique<VirtualMeter>(makeWalkScenario(), meterOptions);
        m_device = m_meter->devicePath();
        m_simulated = true;
    } else if (!m_options.port.empty()) {
        m_device = m_options.port;
    } else if (const auto bridge = lookUpBridgePortName()) {
        m_device = *bridge;
    } else {
        m_err << "ampertrace-cli record: no meter bridge found; give its port (for example "
                 "/dev/ttyUSB0), or --virtual for a virtual meter\n";
        return false;
    }
    if (!isDevicePath(m_device)) {
        if (const auto number = portNumberForName(m_device))
            m_device = QtSerialControl::devicePathForPort(*number);
    }
    m_comm.setDevicePath(m_device);
    if (!m_comm.setPortOpen(true)) {
        m_err << "ampertrace-cli record: cannot open " << m_device << ": " << m_comm.errorText()
              << '\n';
        return false;
    }
    if (m_meter)
        m_meter->start();
    // The bridge's stable name, unless the port given is one already.
    m_stableName = stableNameOf(m_device, m_options.stableNames);
    return true;
}

void Recorder::startJournal()
{
    if (!m_options.journal)
        return;
    const std::filesystem::path path = m_options.journalPath.empty()
                                           ? defaultJournalPath()
                                           : std::filesystem::path(m_options.journalPath);
    if (path.empty()) {
        m_err << "ampertrace-cli record: no place for the journal (HOME is not set); "
                 "give --journal PATH or --no-journal\n";
        return;
    }
    SessionInfo info{m_device, m_simulated, kRecorderSource, AMPERTRACE_VERSION,
                     m_publishSetup ? m_publishSetup->target() : std::string()};
    m_journal = std::make_unique<JournalWriter>(path, [info] { return info; });
    JournalWriter::Events events;
    events.faulted = [this, path](const JournalStatus &status) {
        m_err << isoNow() << " journal " << path.string() << " cannot be written: " << status.text
              << "; readings go on to the files and wait in memory for it\n";
    };
    events.resumed = [this, path] {
        m_err << isoNow() << " journal " << path.string() << " written again\n";
    };
    events.recordCommitted = [this](std::int64_t session, std::int64_t number) {
        if (m_publisher)
            m_publisher->recordCommitted(session, number);
    };
    events.movedAside = [this](const JournalMovedAside &moved) {
        m_err << (m_statusInPlace && m_status.isActive() ? "\n" : "")
              << "ampertrace-cli record: " << movedAsideText(moved, false) << '\n';
    };
    m_journal->setEvents(std::move(events));
    m_journal->start(m_options.journalKeepDays);
    keepJournalRetrying();
}

void Recorder::keepJournalRetrying()
{
    // What could not be written waits in memory; it is tried each second (so
    // is the finding of the journal's damage check taken).
    if (m_journal && m_journal->needsRetry() && !m_journalRetry.isActive())
        m_journalRetry.start();
}

bool Recorder::startPublishing()
{
    if (!m_options.publish.enabled())
        return true;
    const std::string serialNumber =
        m_simulated ? std::string() : QtSerialControl::serialNumberOf(m_device);
    PublishSetup setup;
    std::string error;
    if (!resolvePublishing(m_options.publish, meterIdFromPort(serialNumber, m_device), setup,
                           error)) {
        m_err << "ampertrace-cli record: " << error << '\n';
        return false;
    }
    m_publishSetup = std::move(setup);
    return true;
}

void Recorder::publisherChanged(const PublisherStatus &status)
{
    if (!m_publisher || m_exit)
        return;
    m_err << (m_statusInPlace ? "\n" : "") << isoNow() << " MQTT " << publisherStateName(status.state);
    if (!status.detail.empty())
        m_err << ": " << status.detail;
    if (status.state != PublisherState::Connected && status.state != PublisherState::Connecting) {
        if (m_publisher->hasJournal())
            m_err << "; recording goes on, the journal keeps the readings for the broker";
        else
            m_err << "; without a journal the readings it misses are lost";
    }
    m_err << '\n';
}

void Recorder::setOnline(bool online)
{
    m_online = online;
    if (m_publisher)
        m_publisher->setLinkUp(online);
}

int Recorder::run()
{
    if (!openMeter())
        return kExitNoMeter;
    if (!startPublishing())
        return kExitOptionsRefused;
    if (!openOutputs())
        return kExitOutputFailed;
    startJournal();
    if (m_publishSetup) {
        Publisher::Config config;
        config.setup = *m_publishSetup;
        if (m_journal)
            config.journal = m_journal->path();
        m_publisher = std::make_unique<Publisher>(config, [this](const PublisherStatus &status) {
            QMetaObject::invokeMethod(this, [this, status] { publisherChanged(status); },
                                      Qt::QueuedConnection);
        });
        m_err << "ampertrace-cli record: publishing to " << m_publishSetup->address.text()
              << " as " << m_publishSetup->meterId
              << (m_journal ? ", from the journal"
                            : "; without a journal, readings the broker misses are lost")
              << '\n';
        m_publisher->start(true);
    }
    if (m_simulated)
        m_err << "ampertrace-cli record: SIMULATED readings from a virtual meter on " << m_device
              << "\n";

    g_signal.store(0);
    std::signal(SIGINT, noteSignal);
    std::signal(SIGTERM, noteSignal);
    g_reopen.store(false);
    std::signal(SIGHUP, noteHangUp);
    // A file-size limit makes a write fail (and is told) instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    if (m_signals)
        m_signals->setEnabled(true);
    if (m_statusInPlace)
        m_status.start();
    m_outputWatch.start();
    if (m_options.durationSeconds)
        QTimer::singleShot(static_cast<int>(*m_options.durationSeconds * 1000), this,
                           [this] { finish(0); });
    m_started = std::chrono::steady_clock::now();
    setOnline(true);
    showStatus("ONLINE");
    m_reception.resync();
    sayIfNotAligned();
    if (!m_exit)
        QCoreApplication::exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    return m_exit.value_or(0);
}

std::optional<int> Recorder::openWithoutMeter()
{
    m_device = "(frames handed in)";
    if (!openOutputs())
        return kExitOutputFailed;
    startJournal();
    m_started = std::chrono::steady_clock::now();
    return std::nullopt;
}

void Recorder::recordFrame(const MeterFrame &frame)
{
    onFrameOpened(frame);
    onReading(decodeFrame(frame));
}

void Recorder::onFrameOpened(const MeterFrame &frame)
{
    m_frame = frame;
}

void Recorder::onReading(const Reading &reading)
{
    if (m_exit)
        return;
    ++m_number;
    if (reading.functionText)
        m_function = std::string(*reading.functionText);
    if (reading.unitText)
        m_unit = std::string(*reading.unitText);
    static const LocaleClock clock;
    const std::int64_t utc = utcNowMs();
    DataRecord record;
    record.number = static_cast<std::int32_t>(m_number);
    record.value = reading.value;
    record.function = m_function;
    record.time = recordTimeStamp(clock);
    record.unit = m_unit;
    record.data = reading.valueText;
    if (m_journal) {
        m_journal->recordStored({record, reading.gridFunctionText.value_or(std::string_view()),
                                 reading.unitText.value_or(std::string_view()), m_frame, utc});
        keepJournalRetrying();
    }
    if (m_jsonl) {
        const std::optional<std::int64_t> session =
            m_journal && m_journal->currentSession() != 0
                ? std::optional<std::int64_t>(m_journal->currentSession())
                : std::nullopt;
        writeLine(*m_jsonl,
                  recordJsonLine(session, record.number, utc, record.function, record.data,
                                 record.value, record.unit, m_frame, m_simulated));
    }
    if (m_publisher && !m_journal) {
        m_publisher->publishLive(recordJson(std::nullopt, record.number, utc, record.function,
                                            record.data, record.value, record.unit, m_frame,
                                            m_simulated),
                                 m_frame);
    }
    if (m_csv) {
        std::string row;
        appendCsvRow(row, record);
        writeLine(*m_csv, row);
    }
    m_lastText = record.data + " " + record.unit;
    if (m_options.count && m_number >= *m_options.count)
        finish(0);
}

void Recorder::writeLine(RotatingFile &file, const std::string &line)
{
    if (m_exit)
        return;
    const std::string before = file.currentPath();
    std::string error;
    if (!file.write(line, error)) {
        m_err << "ampertrace-cli record: cannot write " << error << '\n';
        finish(kExitOutputFailed);
        return;
    }
    if (file.currentPath() != before)
        updateSyncedFiles(); // rotated to a new file
    if (m_syncer && !file.isStandardOutput())
        m_syncer->noteWrite();
}

void Recorder::onPortLost(const std::string &reason)
{
    m_reception.stop();
    setOnline(false);
    m_lostAt = std::chrono::steady_clock::now();
    m_err << (m_statusInPlace ? "\n" : "") << isoNow() << " OFFLINE: " << m_device << " went away ("
          << reason << "); watching for it\n";
    if (m_journal) {
        m_journal->noteEvent("port-lost", m_device + ": " + reason);
        keepJournalRetrying();
    }
    m_reopen.start();
}

void Recorder::tryReopen()
{
    // The bridge by its stable name first: its old path may now be another device's.
    bool back = false;
    for (const std::string &path : {m_stableName, m_device}) {
        // A look at the device list first: opening costs more than a look.
        std::error_code missing;
        if (path.empty() || !std::filesystem::exists(path, missing))
            continue;
        m_comm.setDevicePath(path);
        if (m_comm.setPortOpen(true)) {
            back = true;
            break;
        }
    }
    if (!back)
        return; // not back yet
    m_reopen.stop();
    setOnline(true);
    const double away =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_lostAt).count();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", away);
    m_err << isoNow() << " ONLINE: " << m_device << " back after " << seconds << " s";
    if (m_comm.devicePath() != m_device)
        m_err << " as " << m_comm.devicePath();
    m_err << '\n';
    if (m_journal)
        m_journal->noteEvent("port-back", m_device + " after " + seconds + " s");
    m_reception.resync();
    sayIfNotAligned();
}

void Recorder::sayIfNotAligned()
{
    // On a terminal the status line says it each second already.
    if (m_statusInPlace)
        return;
    QTimer::singleShot(kAlignWaitMs, this, [this] {
        if (!m_exit && m_online && !m_reception.isArmed())
            showStatus("waiting for a pause between frames");
    });
}

void Recorder::showStatus(const char *change)
{
    if (m_statusInPlace) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        char line[256];
        std::string broker;
        if (m_publisher)
            broker = std::string(", MQTT ") + publisherStateName(m_publisher->status().state) +
                     (m_publisher->hasJournal()
                          ? ", " + std::to_string(m_publisher->waiting()) + " to publish"
                          : std::string());
        std::snprintf(line, sizeof line, "\r%lld readings, %.2f a second, last %s, %s%s%s   ",
                      m_number, elapsed > 0 ? static_cast<double>(m_number) / elapsed : 0.0,
                      m_lastText.empty() ? "-" : m_lastText.c_str(),
                      linkStateText(m_online, m_reception.isArmed()).c_str(),
                      m_simulated ? " (SIMULATED)" : "", broker.c_str());
        m_err << line << std::flush;
    } else if (change) {
        m_err << isoNow() << ' ' << change << ": " << m_device
              << (m_simulated ? " (SIMULATED)" : "") << '\n';
    }
}

void Recorder::finish(int status)
{
    if (m_exit)
        return;
    m_exit = status;
    m_reception.stop();
    m_reopen.stop();
    if (m_signals)
        m_signals->setEnabled(false);
    m_status.stop();
    m_outputWatch.stop();
    m_journalRetry.stop();
    if (m_meter)
        m_meter->stop();
    m_comm.setPortOpen(false);
    if (m_journal)
        m_journal->end(status == kExitOk ? SessionEnd::Clean : SessionEnd::Failed);
    if (m_publisher) {
        // What is recorded goes out before the end, if the broker is there.
        m_publisher->stop(kPublishDrain);
        if (m_publisher->hasJournal() && m_publisher->waiting() > 0)
            m_err << isoNow() << " MQTT: " << m_publisher->waiting()
                  << " readings not yet published; they go out on the next run\n";
    }
    m_syncer.reset();
    m_jsonl.reset(); // the last sync of the files, as they close
    m_csv.reset();
    if (m_statusInPlace)
        m_err << '\n';
    m_err << isoNow() << " ended: " << m_number << " readings";
    if (m_publisher)
        m_err << ", " << m_publisher->acknowledged() << " published";
    m_err << '\n';
    QCoreApplication::exit(status);
}

} // namespace ampertrace
