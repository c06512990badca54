// The history window: the journal's sessions on one side, newest first, the
// one picked drawn on a time axis on the other, with its alarms as marks on
// the axis; under the list the picked session's events (the port lost and
// back, alarms), a pick of which brings the view to it. A session is read on
// a thread of its own with its progress shown; the session being recorded
// grows in place twice a second, and the view follows its newest reading
// while its right edge is there. More sessions (a second meter's recorder)
// join as lanes under the first, on the same time axis, and a derived lane
// multiplies or divides two lanes. Below the chart the statistics of the
// span between the markers A and B (or of the view), per quantity. The
// view exports to PNG, SVG and PDF, the readings of the span to CSV. The
// window can be resized and maximised and keeps its size; at its default
// size every column, box and button shows whole, and it goes no smaller
// than they need.
#pragma once

#include "history/chart_widget.h"
#include "history/derived_series.h"
#include "history/file_painter.h"
#include "history/session_list.h"
#include "history/session_listing.h"
#include "history/session_loader.h"
#include "history/statistics.h"
#include "history/statistics_table.h"
#include "log/csv_stream.h"

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace ampertrace
{

// What the window needs of the program that records: the journal it reads,
// and the session the program records into now (0 for none). The recorder
// writing the same journal is found by the sessions' locks.
struct RecordingJournal {
    std::filesystem::path path;
    std::function<std::int64_t()> recordingSession = [] { return std::int64_t{0}; };
};

// A file chosen to save to, and which of the offered filters it was chosen under.
struct ChosenFile {
    QString path;
    int filter = 0;
};

// The window's questions: a file to save to (among `filters`, the one at
// `selected` offered first), the size of a picture, whether to replace a
// file that exists under a name the window completed with its extension.
// Left empty, the toolkit's file dialog and boxes.
struct HistoryPrompts {
    std::function<std::optional<ChosenFile>(const QString &title, const QStringList &filters,
                                            int selected)>
        saveFile;
    std::function<std::optional<QSize>(QSize suggested)> pictureSize;
    std::function<bool(const QString &path)> replaceFile;
};

class HistoryWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Refreshes of a session being recorded, and of the progress of a load.
    static constexpr int kLiveRefreshMs = 500;
    static constexpr int kProgressMs = 50;

    explicit HistoryWindow(RecordingJournal journal, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    void setPrompts(HistoryPrompts prompts);

    // Reads and shows session `id` (in the background), in place of every lane.
    void openSession(std::int64_t id);
    // Reads session `id` and adds it as a lane under those shown; a session
    // shown already is refused, with the reason on the status line.
    void addSessionLane(std::int64_t id);
    // Adds a lane of lane `first` times (or divided by) lane `second`.
    bool addDerivedLane(std::size_t first, std::size_t second, DerivedOperation op);
    // Removes lane `lane` (never the first) and the lanes derived from it.
    void removeLane(std::size_t lane);
    // Reads the journal's list of sessions again (F5).
    void reloadSessions();
    // Shows the newest session once the list is read (or says there is none).
    void openNewest();
    // Says that the journal held no session to show.
    void tellNoSession();
    // Says that there is no journal at its path (nothing is made there).
    void tellNoJournal();

    // Exports: the view as a picture, the readings of the span as CSV (one
    // file a lane: with more than one lane, each named after `path` and its
    // lane), the statistics as JSON. False after telling why in a box.
    bool exportPicture(const QString &path, PlotFormat format, QSize size);
    bool exportCsv(const QString &path, CsvTimes times = CsvTimes::Report);
    bool saveStatistics(const QString &path);
    // The statistics as text, as Copy puts them on the clipboard.
    QString statisticsText() const;

    // For tests and the program: what is shown.
    std::optional<std::int64_t> shownSession() const;
    const SessionData *sessionData() const;
    // The current lane's series (the quantity box and limits apply to it).
    const Series *shownSeries() const;
    std::size_t laneCount() const { return m_lanes.size(); }
    const Series *laneSeries(std::size_t lane) const;
    bool isLoading() const { return m_loadingId.has_value(); }
    bool isLive() const { return m_liveTimer.isActive(); }
    HistoryChart &chart() const { return *m_chart; }
    const RecordingJournal &journal() const { return m_journal; }
    // The message box last shown, while it is open.
    QMessageBox *messageBox() const;
    // The span the statistics cover: between the markers, else the view.
    ViewSpan statisticsSpan() const;
    // The figures shown, one per lane and quantity.
    using StatisticsRow = LaneStatistics;
    const std::vector<StatisticsRow> &statistics() const { return m_statistics; }
    // The CSV export's way of writing times, as last chosen (kept in the settings).
    CsvTimes csvTimes() const { return m_csvTimes; }

signals:
    // A session finished loading (or failed to).
    void sessionLoaded();
    void sessionsListed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Lane {
        std::shared_ptr<SessionData> data; // the session's, or the first source's of a derived lane
        std::size_t series = 0;
        std::shared_ptr<DerivedSeries> derived;
        std::shared_ptr<SessionData> second; // the second source's session of a derived lane
        std::size_t firstLane = 0;           // the lanes a derived one came from
        std::size_t secondLane = 0;
        std::optional<ValueRange> limits;
        bool live = false;
        // What of the session could not be read (a damaged journal), and why.
        QStringList missing;
        QString missingReason;
        // The quantities of a session's lane, the one with most readings
        // first, as the quantity box offers them (indices into the series).
        std::vector<std::size_t> quantityOrder() const;

        const Series &shown() const;
        std::string name() const;
    };

    void buildControls();
    void loaded(const SessionLoad &load, bool asLane);
    void startLoad(std::int64_t id, bool asLane);
    void listed(const SessionListing &listing);
    void showProgress();
    void refreshLive();
    void watchRecording();
    void stopLive();
    void updateBounds();
    void updateScene();
    void updateLaneBox();
    void updateQuantities();
    // The counts in the lane and quantity boxes as a recording grows.
    void updateCounts();
    void quantityPicked(int index);
    void lanePicked(int index);
    void limitsTyped();
    void updateTexts();
    void updateReadout();
    void updateStatistics();
    // The list of the picked session's events, and a pick in it.
    void updateEventList();
    void eventPicked(const QTreeWidgetItem *item);
    void askDerivedLane();
    void askExport(PlotFormat format);
    void askCsv();
    void askStatisticsFile();
    // Asks for a file among `filters`; the path ends with the extension of
    // the filter chosen (added where it did not), and a file that exists
    // under a name completed so is replaced only when the user agrees.
    std::optional<ChosenFile> askSaveFile(const QString &title, const QStringList &filters,
                                          int selected);
    // Tells under the axis' fields why what they hold cannot be the axis (empty: hides it).
    void tellLimits(const QString &text);
    // The session list's sessions being recorded: read again now and then.
    void refreshLiveList();
    void tell(const QString &text);
    void showWaitingMessage();
    void updateMissingNote();
    bool sessionIsRecording(const SessionSummary &summary) const;
    std::vector<std::int64_t> laneSessions() const;

    RecordingJournal m_journal;
    HistoryPrompts m_prompts;
    QSplitter *m_splitter = nullptr;
    QSplitter *m_chartSplitter = nullptr;
    QSplitter *m_listSplitter = nullptr;
    SessionList *m_sessions = nullptr;
    QTreeWidget *m_events = nullptr;
    QLabel *m_span = nullptr;
    QComboBox *m_laneBox = nullptr;
    QComboBox *m_quantity = nullptr;
    QLineEdit *m_low = nullptr;
    QLineEdit *m_high = nullptr;
    QPushButton *m_fit = nullptr;
    QLabel *m_limitsMessage = nullptr;
    QProgressBar *m_progress = nullptr;
    HistoryChart *m_chart = nullptr;
    QLabel *m_readout = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_statisticsSpan = nullptr;
    StatisticsTable *m_statisticsTable = nullptr;
    QPointer<QMessageBox> m_message;
    QString m_waitingMessage; // told while another box was open: shown once it is answered
    QLabel *m_missing = nullptr;

    SessionLoader m_loader;
    std::optional<std::int64_t> m_loadingId;
    bool m_loadingLane = false;
    QTimer m_progressTimer;
    std::vector<Lane> m_lanes;
    std::size_t m_currentLane = 0;
    std::vector<StatisticsRow> m_statistics;

    QTimer m_liveTimer;
    QTimer m_watchTimer;    // this program starting a session of its own
    QTimer m_liveListTimer; // rows of sessions being recorded grow
    SessionReader m_liveReader;
    std::int64_t m_seenRecording = 0;

    std::thread m_lister;
    bool m_listing = false;
    bool m_openNewestWhenListed = false;
    std::vector<ListedSession> m_listed;
    bool m_liveListing = false; // the list is read again for its live rows
    bool m_splitsKept = false;  // the splitters' sizes came from the settings
    CsvTimes m_csvTimes = CsvTimes::Report;
};

} // namespace ampertrace
