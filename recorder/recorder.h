// ampertrace-cli record: the meter's readings, without a window and without
// a limit, into the journal and into JSON-lines and CSV files, through the
// recording chain both programs build (recording/recording_chain.h). The
// reception is the program's own (link watch, quiet time, gate,
// decodeFrame); when the port goes away the recorder says so, watches for it
// once a second as the program does (link/port_recovery.h) and goes on in
// the same session when it is back. Each change of a limit alarm's state is
// a line on standard error and runs the --on-alarm command.
#pragma once

#include "link/link_reception.h"
#include "link/port_recovery.h"
#include "link/qt_link_timer.h"
#include "log/exit_codes.h"
#include "log/reading_log.h"
#include "platform/clock/locale_clock.h"
#include "platform/serial/qt_serial_control.h"
#include "recorder/alarm_command.h"
#include "recorder/record_options.h"
#include "recording/recording_chain.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <iosfwd>
#include <memory>
#include <optional>

namespace ampertrace
{

class VirtualMeter;

class Recorder : public QObject, private AlarmListener
{
    Q_OBJECT

public:
    // Diagnostics and the status go to `err`; with `statusInPlace` (a
    // terminal) the status is one line refreshed in place, otherwise one line
    // per change of state.
    Recorder(RecordOptions options, std::ostream &err, bool statusInPlace,
             QObject *parent = nullptr);
    ~Recorder() override;

    // How long the end waits for the broker to take what is still to publish.
    static constexpr std::chrono::milliseconds kPublishDrain{5000};

    // Runs until the count, the duration, SIGINT or SIGTERM, or a failure;
    // gives the exit status. Needs a running QCoreApplication's thread.
    int run();

    long long readings() const { return m_number; }

private:
    bool openMeter();
    bool prepareOutputs();
    void onReading(const Reading &reading, const MeterFrame &frame);
    void onPortLost(const std::string &reason);
    void tryReopen();
    void told(const RecordingNotice &notice);
    // A line of its own on standard error: the status line in place is
    // cleared first and drawn again after it.
    void say(const std::string &line);
    void showStatus(const char *change = nullptr);
    std::string statusLine() const;
    void reopenFiles();
    void followOutputs();
    void sayIfNotAligned();
    void setOnline(bool online);
    void finish(int status);
    void alarmChanged(const AlarmEvent &event, const AlarmMonitor &monitor) override;

    RecordOptions m_options;
    std::ostream &m_err;
    bool m_statusInPlace;
    std::string m_device;
    bool m_simulated = false;
    std::unique_ptr<VirtualMeter> m_meter;
    QtSerialControl m_comm;
    QTimer m_quiet;
    QTimer m_watch;
    QtLinkTimer m_quietTimer{m_quiet};
    QtLinkTimer m_watchTimer{m_watch};
    LinkReception m_reception{m_comm, m_watchTimer, m_quietTimer};
    ReadingLog m_noLimit; // stays empty: the recorder has no reading limit
    LocaleClock m_clock;
    std::unique_ptr<RecordingChain> m_chain;
    std::unique_ptr<AlarmCommand> m_alarmCommand; // --on-alarm
    QTimer m_reopen;
    QtLinkTimer m_reopenTimer{m_reopen};
    PortRecovery m_recovery{m_comm, m_reopenTimer};
    std::unique_ptr<QSocketNotifier> m_signals; // SIGINT, SIGTERM, SIGHUP
    QTimer m_status;
    QTimer m_outputWatch;
    long long m_number = 0;
    std::string m_lastText;
    bool m_online = false;
    std::chrono::steady_clock::time_point m_started;
    std::optional<int> m_exit;
};

} // namespace ampertrace
