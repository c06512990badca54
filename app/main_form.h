// The main window: a multiple-document container captioned "Ampertrace" whose
// client area holds three fixed, borderless child windows: the connection
// strip, the meter panel and the data window. It owns the shared state, the
// serial control MSComm1 and the file dialog CommonDialog1, runs the start-up
// look-up once first painted and the exit when closed.
#pragma once

#include "app/shutdown_sequence.h"
#include "app/start_options.h"
#include "log/log_state.h"
#include "log/page_operations.h"
#include "recording/recording_chain.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>

class QAction;
class QMdiArea;
class QMdiSubWindow;

namespace ampertrace
{

class AlarmNotifier;
class AlarmSound;
class ConnectForm;
class DataForm;
class HistoryWindow;
class GraphWindowHost;
class JournalWriter;
class LinkController;
class ProgramAlarms;
class ProgramRecording;
class Publisher;
class QtSerialControl;
class RecordingPipeline;
class SavePathPrompt;
class ShowForm;
class StampClock;
class StartUpLink;
class StripNote;
class UserPrompts;

class MainForm : public QMainWindow
{
    Q_OBJECT

public:
    // Outer size (frame included), held fixed in the normal state.
    static constexpr QSize kOuterSize{950, 678};

    // What the window asks the user through and tells the time by. Left
    // empty, the program's own: Qt's file dialog and message boxes and the
    // system clock in the user's locale. Given ones outlive the window.
    struct Services {
        SavePathPrompt *mainDialog = nullptr; // CommonDialog1
        const StampClock *clock = nullptr;
        SavePathPrompt *dataDialog = nullptr; // the data window's CommonDialog1
        UserPrompts *prompts = nullptr;       // the data log's message boxes
        AlarmSound *alarmSound = nullptr;     // the system's bell
        AlarmNotifier *alarmNotifier = nullptr; // the desktop's notifications
    };

    explicit MainForm(StartOptions options = {}, QWidget *parent = nullptr);
    MainForm(StartOptions options, Services services, QWidget *parent = nullptr);
    ~MainForm() override;

    // varmax and varmin: the largest and smallest value recorded, 50000 until set.
    double &varmax() { return m_state->varmax; }
    double &varmin() { return m_state->varmin; }

    LogState &state() { return *m_state; }
    ConnectForm &connectForm() const { return *m_strip; }
    ShowForm &showForm() const { return *m_panel; }
    DataForm &dataForm() const { return *m_data; }
    RecordingPipeline &pipeline() const { return *m_pipeline; }
    QMdiArea &mdiArea() const { return *m_mdi; }
    LinkController &link() const { return *m_link; }
    QtSerialControl &serialControl() const { return *m_comm; }
    StartUpLink &startUp() const { return *m_startUp; }
    StripNote &stripNote() const { return *m_note; }
    GraphWindowHost &graphWindow() const { return *m_graph; }
    // The recording chain, with the journal and publishing where asked.
    ProgramRecording *recording() const { return m_recording; }
    RecordingChain &chain() const;
    JournalWriter *journal() const;
    Publisher *publisher() const;

    // Limit alarms: the monitor, the Alarms window (Ctrl+Shift+L, or the
    // window's context menu), acknowledging (Ctrl+Shift+K) and muting.
    ProgramAlarms &alarms() const { return *m_alarms; }

    // The history window (Ctrl+H, or the window's context menu): opened on
    // `session`, else on the newest session. None until first opened.
    void openHistory(std::optional<std::int64_t> session = std::nullopt);
    HistoryWindow *historyWindow() const;
    QAction *historyAction() const { return m_historyAction; }

    // True once the load (first showing) has run; the start-up look-up
    // follows the window's first paint.
    bool loaded() const { return m_loaded; }
    bool startUpLookUpRun() const { return m_lookUpRun; }
    // How the exit ended, once the window has been closed.
    std::optional<ShutdownSequence::Outcome> shutdownOutcome() const { return m_shutdown; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addFixedChild(QMdiSubWindow &child, QWidget &form, QPoint place);
    void load();
    void runStartUpLookUp();
    RecordingChain::Options recordingOptions();
    void startPublishing();
    void holdOuterSize();
    void openHistoryAtStart();
    HistoryWindow &historyWindowMade();

    StartOptions m_options;
    std::unique_ptr<LogState> m_state;
    std::unique_ptr<PageOperations> m_pages;
    // The program's own services, where none were given.
    std::unique_ptr<StampClock> m_ownClock;
    std::unique_ptr<SavePathPrompt> m_ownMainDialog;
    std::unique_ptr<ExitPrompts> m_exitPrompts; // the exit's questions, on `prompts`
    std::unique_ptr<SavePathPrompt> m_ownDataDialog;
    std::unique_ptr<UserPrompts> m_ownPrompts;
    Services m_services;

    QMdiArea *m_mdi = nullptr;
    QtSerialControl *m_comm = nullptr;
    ConnectForm *m_strip = nullptr;
    ShowForm *m_panel = nullptr;
    DataForm *m_data = nullptr;
    std::array<QMdiSubWindow *, 3> m_children{};
    LinkController *m_link = nullptr;
    RecordingPipeline *m_pipeline = nullptr;
    StartUpLink *m_startUp = nullptr;
    StripNote *m_note = nullptr;
    GraphWindowHost *m_graph = nullptr; // opens the graph window from the panel
    ProgramRecording *m_recording = nullptr;
    ProgramAlarms *m_alarms = nullptr;
    QAction *m_historyAction = nullptr;
    QPointer<HistoryWindow> m_history;
    // --history: the session to show once the window is up, found before
    // this start's own session could begin; none when there was none.
    std::optional<std::int64_t> m_historyAtStart;
    // The history reads the journal this program records into.
    bool m_historyReadsOwnJournal = false;
    bool m_loaded = false;
    bool m_lookUpRun = false;
    std::optional<ShutdownSequence::Outcome> m_shutdown;
};

} // namespace ampertrace
