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
//
// The window lays out and connects its pieces, each of a job of its own:
// the session list and the reading of it (session_list.h,
// session_list_reader.h), the chart (chart_widget.h), the lane and quantity
// boxes (lane_controls.h), the value axis as typed (axis_limits.h), the
// statistics table (statistics_table.h), the exports and their questions
// (picture_export.h, csv_export.h, export_prompts.h), the derived lane's
// question (derived_lane_dialog.h), the lanes following a recording
// (live_follow.h), and what it keeps between runs (history_settings.h).
#pragma once

#include "history/chart_widget.h"
#include "history/derived_series.h"
#include "history/export_prompts.h"
#include "history/file_painter.h"
#include "history/history_lane.h"
#include "history/live_follow.h"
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
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMessageBox;
class QProgressBar;
class QSplitter;

namespace ampertrace
{

class AxisLimits;
class CsvExport;
class HistorySettings;
class LaneControls;
class PictureExport;
class SessionEventList;
class SessionListReader;
class StatisticsPanel;

class HistoryWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Refreshes of a session being recorded, and of the progress of a load.
    static constexpr int kLiveRefreshMs = LiveFollow::kRefreshMs;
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
    bool isLive() const { return m_live->isActive(); }
    HistoryChart &chart() const { return *m_chart; }
    const RecordingJournal &journal() const { return m_journal; }
    // The message box last shown, while it is open.
    QMessageBox *messageBox() const;
    // The span the statistics cover: between the markers, else the view.
    ViewSpan statisticsSpan() const;
    // The figures shown, one per lane and quantity.
    using StatisticsRow = LaneStatistics;
    const std::vector<StatisticsRow> &statistics() const;
    // The CSV export's way of writing times, as last chosen (kept in the settings).
    CsvTimes csvTimes() const;

signals:
    // A session finished loading (or failed to).
    void sessionLoaded();
    void sessionsListed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void loaded(const SessionLoad &load, bool asLane);
    void startLoad(std::int64_t id, bool asLane);
    void listed(const SessionListing &listing, bool again);
    void showProgress();
    // What following a recording found: the view follows it.
    void followed(bool grew, bool eventsChanged, bool ended);
    void updateBounds();
    void updateScene();
    void updateLaneBox();
    void updateQuantities();
    // The counts in the lane and quantity boxes as a recording grows.
    void updateCounts();
    void quantityPicked(std::size_t series);
    void lanePicked(int index);
    void limitsTyped();
    void updateTexts();
    void updateReadout();
    void updateStatistics();
    // The list of the picked session's events, and a pick in it.
    void updateEventList();
    void eventPicked(std::int64_t atMs);
    void askDerivedLane();
    void askStatisticsFile();
    void tell(const QString &text);
    void showWaitingMessage();
    void updateMissingNote();

    RecordingJournal m_journal;
    QSplitter *m_splitter = nullptr;
    QSplitter *m_chartSplitter = nullptr;
    QSplitter *m_listSplitter = nullptr;
    SessionList *m_sessions = nullptr;
    SessionEventList *m_events = nullptr;
    QLabel *m_span = nullptr;
    LaneControls *m_laneControls = nullptr;
    AxisLimits *m_axisLimits = nullptr;
    QProgressBar *m_progress = nullptr;
    HistoryChart *m_chart = nullptr;
    QLabel *m_readout = nullptr;
    QLabel *m_status = nullptr;
    StatisticsPanel *m_statisticsPanel = nullptr;
    QPointer<QMessageBox> m_message;
    QString m_waitingMessage; // told while another box was open: shown once it is answered
    QLabel *m_missing = nullptr;

    SessionLoader m_loader;
    std::optional<std::int64_t> m_loadingId;
    bool m_loadingLane = false;
    QTimer m_progressTimer;
    std::vector<HistoryLane> m_lanes;
    std::size_t m_currentLane = 0;

    bool m_openNewestWhenListed = false;
    std::vector<ListedSession> m_listed;

    std::unique_ptr<ExportPrompts> m_prompts;
    std::unique_ptr<PictureExport> m_pictures;
    std::unique_ptr<CsvExport> m_csv;
    std::unique_ptr<HistorySettings> m_settings;
    std::unique_ptr<LiveFollow> m_live;
    std::unique_ptr<SessionListReader> m_listReader;
};

} // namespace ampertrace
