#include "recorder/recorder.h"

#include "alarm/alarm_json.h"
#include "decoder/decode_frame.h"
#include "decoder/meter_line.h"
#include "link/bridge_lookup.h"
#include "link/port_names.h"
#include "link/receive_gate.h"
#include "log/iso_time.h"
#include "platform/wake/wake_pipe.h"
#include "recorder/terminal_line.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"

#include <QCoreApplication>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace ampertrace
{

namespace
{

std::atomic<int> g_signal{0};
std::atomic<bool> g_reopen{false};

// The handlers wake the event loop through this pipe: nothing polls.
WakePipe &signalPipe()
{
    static WakePipe pipe;
    return pipe;
}

extern "C" void noteSignal(int signal)
{
    g_signal.store(signal);
    signalPipe().wake();
}

extern "C" void noteHangUp(int)
{
    g_reopen.store(true);
    signalPipe().wake();
}

std::string isoNow()
{
    return isoLocalTime(utcNowMs());
}

// "1 reading", "2 readings".
std::string readingsText(long long count)
{
    return std::to_string(count) + (count == 1 ? " reading" : " readings");
}

// Clears the terminal's current line: the carriage return, then "erase to end of line".
constexpr const char *kClearLine = "\r\033[K";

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
    steps.record = [this](const Reading &reading, const MeterFrame &frame) {
        onReading(reading, frame);
    };
    m_reception.setReceiveSteps(m_noLimit, std::move(steps));

    // Away, the port is looked for once a second: no busy loop.
    m_reopen.setInterval(PortRecovery::kInterval);
    m_recovery.setStableNamesFolder(m_options.stableNames);
    connect(&m_reopen, &QTimer::timeout, this, &Recorder::tryReopen);
    if (signalPipe().isValid()) {
        m_signals =
            std::make_unique<QSocketNotifier>(signalPipe().readEnd(), QSocketNotifier::Read);
        m_signals->setEnabled(false);
        connect(m_signals.get(), &QSocketNotifier::activated, this, [this] {
            signalPipe().drain();
            if (g_signal.load() != 0)
                finish(kExitOk);
            else if (g_reopen.exchange(false))
                reopenFiles();
        });
    }
    m_status.setInterval(1000);
    connect(&m_status, &QTimer::timeout, this, [this] { showStatus(); });
    // Each output's path is looked at once a second: removed, replaced or gone.
    m_outputWatch.setInterval(1000);
    connect(&m_outputWatch, &QTimer::timeout, this, &Recorder::followOutputs);
}

Recorder::~Recorder()
{
    m_comm.OnComm = nullptr;
    m_comm.onPortLost = nullptr;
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
    m_recovery.opened(m_device);
    return true;
}

bool Recorder::prepareOutputs()
{
    std::optional<PublishSetup> publishing;
    if (m_options.publish.enabled()) {
        PublishSetup prepared;
        std::string error;
        if (!preparePublishing(m_options.publish, prepared, error)) {
            m_err << "ampertrace-cli record: " << error << '\n';
            m_exit = kExitOptionsRefused;
            return false;
        }
        publishing = std::move(prepared);
    }
    RecordingChain::Options chain;
    chain.source = kRecorderSource;
    chain.journal = m_options.journal;
    chain.journalPath = m_options.journalPath;
    chain.journalKeepDays = m_options.journalKeepDays;
    chain.publishing = std::move(publishing);
    chain.alarms = m_options.alarms;
    chain.jsonlPath = m_options.jsonlPath;
    chain.csvPath = m_options.csvPath;
    chain.rotation = m_options.rotation;
    chain.append = m_options.append;
    chain.port = [device = m_device] { return device; };
    chain.simulated = [simulated = m_simulated] { return simulated; };
    RecordingChain::Outputs outputs;
    outputs.told = [this](const RecordingNotice &notice) { told(notice); };
    outputs.filesFailed = [this](const std::string &why) {
        say("ampertrace-cli record: cannot write " + why);
        // Not from inside the recording of a reading: once it has returned.
        QMetaObject::invokeMethod(
            this, [this] { finish(kExitOutputFailed); }, Qt::QueuedConnection);
    };
    // The status line and --on-alarm show the alarms, after the journal has their events.
    outputs.alarmViews = {this};
    m_chain = std::make_unique<RecordingChain>(std::move(chain), m_clock, std::move(outputs));
    if (RecordFiles *files = m_chain->files())
        files->setSaid([this](const std::string &what) { say(isoNow() + ' ' + what); });
    if (!m_options.onAlarm.empty())
        m_alarmCommand = std::make_unique<AlarmCommand>(
            m_options.onAlarm, [this](const std::string &line) { say(isoNow() + ' ' + line); },
            m_options.onAlarmTimeLimit);
    std::string error;
    if (!m_chain->openFiles(error)) {
        m_err << "ampertrace-cli record: cannot write " << error << '\n';
        m_exit = kExitOutputFailed;
        return false;
    }
    return true;
}

void Recorder::told(const RecordingNotice &notice)
{
    using Kind = RecordingNotice::Kind;
    switch (notice.kind) {
    case Kind::JournalNotPlaced:
    case Kind::JournalMovedAside:
    case Kind::PublishingStarted:
    case Kind::PublishingRefused:
        say("ampertrace-cli record: " + notice.text);
        break;
    default:
        say(isoNow() + ' ' + notice.text);
        break;
    }
}

void Recorder::say(const std::string &line)
{
    if (m_statusInPlace)
        m_err << kClearLine;
    m_err << line << '\n';
    if (m_statusInPlace && m_status.isActive())
        showStatus();
    m_err << std::flush;
}

void Recorder::setOnline(bool online)
{
    m_online = online;
    if (m_chain)
        m_chain->service().setLinkUp(online);
}

int Recorder::run()
{
    if (!openMeter())
        return kExitNoMeter;
    if (!prepareOutputs())
        return m_exit.value_or(kExitOutputFailed);
    m_chain->startJournal();
    // The meter's name in the topics: the bridge's serial number, else the port's name.
    const std::string serialNumber =
        m_simulated ? std::string() : QtSerialControl::serialNumberOf(m_device);
    if (!m_chain->startPublishing(meterIdFromPort(serialNumber, m_device), true)) {
        finish(kExitOptionsRefused);
        return *m_exit;
    }
    if (m_simulated)
        say("ampertrace-cli record: SIMULATED readings from a virtual meter on " + m_device);
    if (!m_options.alarms.empty()) {
        std::string limits;
        for (const AlarmLimit &limit : m_options.alarms)
            limits += (limits.empty() ? "" : ", ") + limitText(limit);
        char deadband[32];
        std::snprintf(deadband, sizeof deadband, "%g", m_options.alarms.front().deadbandPercent);
        say("ampertrace-cli record: alarm when " + limits + " (deadband " + deadband + " %)" +
            (m_options.onAlarm.empty() ? "" : ", running " + m_options.onAlarm.front()));
    }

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
                           [this] { finish(kExitOk); });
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
    return m_exit.value_or(kExitOk);
}

void Recorder::onReading(const Reading &reading, const MeterFrame &frame)
{
    if (m_exit)
        return;
    const StoredRecord stored = m_chain->record(reading, frame);
    m_number = stored.record.number;
    m_lastText = stored.record.data + " " + stored.record.unit;
    if (m_options.count && m_number >= *m_options.count)
        finish(kExitOk);
}

void Recorder::followOutputs()
{
    std::string error;
    RecordFiles *files = m_chain ? m_chain->files() : nullptr;
    if (m_exit || !files || files->followPaths(error))
        return;
    say("ampertrace-cli record: cannot write " + error);
    finish(kExitOutputFailed);
}

void Recorder::reopenFiles()
{
    std::string error;
    if (RecordFiles *files = m_chain->files(); files && !files->reopen(error)) {
        say("ampertrace-cli record: cannot write " + error);
        finish(kExitOutputFailed);
        return;
    }
    say(isoNow() + " files opened again");
}

void Recorder::onPortLost(const std::string &reason)
{
    m_reception.stop();
    m_recovery.lost(m_device);
    say(isoNow() + " OFFLINE: " + m_device + " went away (" + reason + "); watching for it");
    m_online = false;
    m_chain->service().portLost(m_device + ": " + reason);
}

void Recorder::tryReopen()
{
    const std::optional<PortRecovery::Back> back = m_recovery.tryAgain();
    if (!back)
        return; // not back yet
    m_online = true;
    const std::string seconds = back->awayText();
    std::string line = isoNow() + " ONLINE: " + m_device + " back after " + seconds + " s";
    if (back->backAs != m_device)
        line += " as " + back->backAs;
    say(line);
    m_chain->service().portBack(m_device + " after " + seconds + " s");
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

std::string Recorder::statusLine() const
{
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.2f",
                  elapsed > 0 ? static_cast<double>(m_number) / elapsed : 0.0);
    std::string line = readingsText(m_number) + ", " + rate + " a second, last " +
                       (m_lastText.empty() ? std::string("-") : m_lastText) + ", " +
                       linkStateText(m_online, m_reception.isArmed()) +
                       (m_simulated ? " (SIMULATED)" : "");
    if (m_chain && m_chain->alarms().anyActive()) {
        line += ", ALARM";
        for (const AlarmStatus &status : m_chain->alarms().statuses())
            if (isActive(status.state))
                line += ' ' + status.limit.quantity;
    }
    if (m_chain) {
        if (const Publisher *publisher = m_chain->service().publisher()) {
            line += std::string(", MQTT ") + publisherStateName(publisher->status().state);
            if (publisher->hasJournal())
                line += ", " + std::to_string(publisher->waiting()) + " to publish";
        }
    }
    return line;
}

void Recorder::showStatus(const char *change)
{
    if (m_statusInPlace) {
        // Cut to the terminal's width, so that it never wraps onto a second line.
        m_err << kClearLine << fitToColumns(statusLine(), terminalColumns()) << std::flush;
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
    m_recovery.stop();
    if (m_signals)
        m_signals->setEnabled(false);
    m_status.stop();
    m_outputWatch.stop();
    if (m_meter)
        m_meter->stop();
    m_comm.setPortOpen(false);
    if (m_statusInPlace)
        m_err << kClearLine;
    // The commands of the last alarms run before the end is said.
    if (m_alarmCommand)
        m_alarmCommand->finish(m_options.onAlarmTimeLimit);
    if (!m_chain) {
        QCoreApplication::exit(status);
        return;
    }
    const bool publishing = m_chain->service().publisher() != nullptr;
    // A run that ends on a failure is not listed as clean.
    const RecordingService::EndSummary summary =
        m_chain->finish(status == kExitOk ? SessionEnd::Clean : SessionEnd::Failed, kPublishDrain);
    if (publishing && summary.waiting > 0)
        m_err << isoNow() << " MQTT: " << readingsText(summary.waiting)
              << " not yet published; they go out on the next run\n";
    m_err << isoNow() << " ended: " << readingsText(m_number);
    if (publishing)
        m_err << ", " << summary.published << " published";
    // Readings that only the files (if any) hold: the journal could not take
    // them, and the broker (if any) did not get them.
    if (summary.lost > 0 && (m_options.journal || publishing))
        m_err << ", " << summary.lost
              << (publishing ? " neither journaled nor published" : " not journaled");
    m_err << '\n' << std::flush;
    QCoreApplication::exit(status);
}

void Recorder::alarmChanged(const AlarmEvent &event, const AlarmMonitor &)
{
    say(isoLocalTime(event.utcMs) + ' ' + alarmEventText(event));
    if (m_alarmCommand)
        m_alarmCommand->run(alarmEventJson(event) + '\n',
                            event.quantity + ' ' + alarmEventKindName(event.kind) + " at reading " +
                                std::to_string(event.number));
}

} // namespace ampertrace
