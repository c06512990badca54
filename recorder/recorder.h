// ampertrace-cli record: the meter's readings, without a window and without
// a limit, into the journal and into JSON-lines and CSV files. The reception
// is the program's own (link watch, quiet time, gate, decodeFrame); when the
// port goes away the recorder says so, watches for it once a second and goes
// on in the same session when it is back.
#pragma once

#include "journal/journal_writer.h"
#include "link/link_reception.h"
#include "link/qt_link_timer.h"
#include "log/exit_codes.h"
#include "log/reading_log.h"
#include "platform/serial/qt_serial_control.h"
#include "publish/publisher.h"
#include "recorder/record_options.h"
#include "recorder/rotating_file.h"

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

class Recorder : public QObject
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

    // For a caller that hands frames in itself (the benchmark): opens the
    // outputs and the journal without a meter; gives the exit status when
    // that fails. Then recordFrame as the receive handler would, and finish.
    std::optional<int> openWithoutMeter();
    void recordFrame(const MeterFrame &frame);
    void finish(int status);

private:
    bool openOutputs();
    bool openMeter();
    void startJournal();
    void onFrameOpened(const MeterFrame &frame);
    void onReading(const Reading &reading);
    void onPortLost(const std::string &reason);
    void tryReopen();
    void showStatus(const char *change = nullptr);
    void sayIfNotAligned();
    void writeLine(RotatingFile &file, const std::string &line);
    void reopenFiles();
    void followOutputs();
    void keepJournalRetrying();
    bool startPublishing();
    void publisherChanged(const PublisherStatus &status);
    void setOnline(bool online);
    void updateSyncedFiles();

    RecordOptions m_options;
    std::ostream &m_err;
    bool m_statusInPlace;
    std::string m_device;
    std::string m_stableName; // the bridge's name in RecordOptions::stableNames, if any
    bool m_simulated = false;
    std::unique_ptr<VirtualMeter> m_meter;
    QtSerialControl m_comm;
    QTimer m_quiet;
    QTimer m_watch;
    QtLinkTimer m_quietTimer{m_quiet};
    QtLinkTimer m_watchTimer{m_watch};
    LinkReception m_reception{m_comm, m_watchTimer, m_quietTimer};
    ReadingLog m_noLimit; // stays empty: the recorder has no reading limit
    std::unique_ptr<JournalWriter> m_journal;
    std::optional<PublishSetup> m_publishSetup;
    std::unique_ptr<Publisher> m_publisher;
    std::unique_ptr<RotatingFile> m_jsonl;
    std::unique_ptr<RotatingFile> m_csv;
    QTimer m_reopen;
    std::unique_ptr<QSocketNotifier> m_signals; // SIGINT, SIGTERM, SIGHUP
    QTimer m_status;
    QTimer m_outputWatch;
    QTimer m_journalRetry;
    MeterFrame m_frame{};
    std::string m_function;      // as a panel would show them: a frame
    std::string m_unit = "UNIT"; // without texts keeps the earlier ones
    long long m_number = 0;
    std::string m_lastText;
    bool m_online = false;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_lostAt;
    std::optional<int> m_exit;
    // Makes the output files durable once a second, off this thread.
    struct FileSyncer;
    std::unique_ptr<FileSyncer> m_syncer;
};

} // namespace ampertrace
