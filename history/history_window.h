// The history window: the journal's sessions on one side, newest first, the
// one picked drawn on a time axis on the other. A session is read on a
// thread of its own with its progress shown; the session being recorded
// grows in place twice a second, and the view follows its newest reading
// while its right edge is there. The window can be resized and maximised
// and keeps its size.
#pragma once

#include "history/history_chart.h"
#include "history/session_listing.h"
#include "history/session_loader.h"

#include <QMainWindow>
#include <QPointer>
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

namespace ampertrace
{

// What the window needs of the program that records: the journal it reads,
// and the session the program records into now (0 for none). The recorder
// writing the same journal is found by the sessions' locks.
struct RecordingJournal {
    std::filesystem::path path;
    std::function<std::int64_t()> recordingSession = [] { return std::int64_t{0}; };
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

    // Reads and shows session `id` (in the background); the list follows.
    void openSession(std::int64_t id);
    // Reads the journal's list of sessions again (F5).
    void reloadSessions();
    // Shows the newest session once the list is read (or says there is none).
    void openNewest();
    // Says that the journal held no session to show.
    void tellNoSession();

    // For tests and the program: what is shown.
    std::optional<std::int64_t> shownSession() const;
    const SessionData *sessionData() const { return m_data.get(); }
    const Series *shownSeries() const;
    bool isLoading() const { return m_loadingId.has_value(); }
    bool isLive() const { return m_liveTimer.isActive(); }
    HistoryChart &chart() const { return *m_chart; }
    const RecordingJournal &journal() const { return m_journal; }
    // The message box last shown, while it is open.
    QMessageBox *messageBox() const;

signals:
    // A session finished loading (or failed to).
    void sessionLoaded();
    void sessionsListed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void loaded(const SessionLoad &load);
    void listed(const SessionListing &listing);
    void showProgress();
    void refreshLive();
    void watchRecording();
    void stopLive();
    void updateScene();
    void updateQuantities();
    void quantityPicked(int index);
    void limitsTyped();
    void updateTexts();
    void updateReadout();
    void tell(const QString &text);
    bool sessionIsRecording(const SessionSummary &summary) const;

    RecordingJournal m_journal;
    QSplitter *m_splitter = nullptr;
    QTreeWidget *m_sessions = nullptr;
    QLabel *m_span = nullptr;
    QComboBox *m_quantity = nullptr;
    QLineEdit *m_low = nullptr;
    QLineEdit *m_high = nullptr;
    QPushButton *m_fit = nullptr;
    QProgressBar *m_progress = nullptr;
    HistoryChart *m_chart = nullptr;
    QLabel *m_readout = nullptr;
    QLabel *m_status = nullptr;
    QPointer<QMessageBox> m_message;

    SessionLoader m_loader;
    std::optional<std::int64_t> m_loadingId;
    QTimer m_progressTimer;
    std::shared_ptr<SessionData> m_data;
    std::size_t m_series = 0;
    std::optional<ValueRange> m_limits;

    QTimer m_liveTimer;
    QTimer m_watchTimer; // this program starting a session of its own
    SessionReader m_liveReader;
    std::int64_t m_seenRecording = 0;

    std::thread m_lister;
    bool m_listing = false;
    bool m_openNewestWhenListed = false;
    std::vector<ListedSession> m_listed;
};

} // namespace ampertrace
