#include "app/main_form.h"

#include "app/program_alarms.h"
#include "app/program_recording.h"
#include "app/start_up.h"
#include "app/strip_note.h"
#include "datalog/data_form.h"
#include "datalog/print_data_report_default.h"
#include "datalog/recording_pipeline.h"
#include "datalog/user_prompts.h"
#include "graph/graph_window_host.h"
#include "history/history_window.h"
#include "journal/journal_path.h"
#include "journal/session_reader.h"
#include "link/connect_form.h"
#include "link/link_controller.h"
#include "panel/show_form.h"
#include "platform/clock/locale_clock.h"
#include "platform/dialogs/qt_save_path_prompt.h"
#include "platform/serial/qt_serial_control.h"
#include "platform/widgets/svg_pixmap.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace ampertrace
{

namespace
{

// Places of the child windows in the client area, in pixels: the strip
// across the top, the panel below it on the left, the data window beside it.
constexpr QPoint kStripPlace(0, 0);
constexpr QPoint kPanelPlace(0, ConnectForm::kSize.height());
constexpr QPoint kDataPlace(DataForm::kLeft, DataForm::kTop);

// The start-up look-up follows the first paint, or comes after this long at the latest.
constexpr int kLookUpAtLatestMs = 250;

// A child window that stays where it is put: no frame, no system menu, and it
// cannot be closed on its own (Ctrl+F4); it goes with the main window.
class FixedChild : public QMdiSubWindow
{
public:
    explicit FixedChild(QWidget *parent) : QMdiSubWindow(parent, Qt::FramelessWindowHint)
    {
        setSystemMenu(nullptr);
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// The exit's questions in the program's message boxes: no icon, title "Ampertrace".
class ExitPromptsOnBoxes : public ExitPrompts
{
public:
    explicit ExitPromptsOnBoxes(UserPrompts &prompts) : m_prompts(prompts) {}
    bool askSaveData() override { return m_prompts.askYesNo(kMessageTitle, kSaveDataQuestion); }
    void tellReportNotWritten(const std::string &reason) override
    {
        m_prompts.showMessage(kMessageTitle, "The data could not be saved.\n" + reason +
                                                 "\n\nChoose another file, or cancel to end "
                                                 "without saving.");
    }

private:
    UserPrompts &m_prompts;
};

// The journal the program records into (when it keeps one).
std::filesystem::path recordedJournalPath(const StartOptions &options)
{
    return options.journalPath.empty() ? defaultJournalPath()
                                       : std::filesystem::path(options.journalPath);
}

// The journal the history reads: one given to look at, else the program's
// own, even when it keeps none itself.
std::filesystem::path historyJournalPath(const StartOptions &options)
{
    return options.historyJournalPath.empty() ? recordedJournalPath(options)
                                              : std::filesystem::path(options.historyJournalPath);
}

// Whether two paths name one file, made or not yet.
bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b)
{
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error))
        return std::filesystem::equivalent(a, b, error);
    return std::filesystem::weakly_canonical(a, error) ==
           std::filesystem::weakly_canonical(b, error);
}

} // namespace

MainForm::MainForm(StartOptions options, QWidget *parent)
    : MainForm(std::move(options), Services{}, parent)
{
}

MainForm::MainForm(StartOptions options, Services services, QWidget *parent)
    : QMainWindow(parent), m_options(std::move(options)), m_state(std::make_unique<LogState>()),
      m_pages(std::make_unique<PageOperations>(*m_state))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ampertrace"));
    // Minimise and close, but no maximise button and so no Maximize or
    // Restore command in the window system's menu.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    if (!services.clock) {
        m_ownClock = std::make_unique<LocaleClock>();
        services.clock = m_ownClock.get();
    }
    if (!services.mainDialog) {
        m_ownMainDialog = std::make_unique<QtSavePathPrompt>(this);
        services.mainDialog = m_ownMainDialog.get();
    }
    if (!services.prompts) {
        m_ownPrompts = std::make_unique<QtUserPrompts>();
        services.prompts = m_ownPrompts.get();
    }

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    m_mdi->setFrameShape(QFrame::NoFrame);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mdi->setBackground(palette().brush(QPalette::Dark)); // the application workspace
    setCentralWidget(m_mdi);

    m_comm = new QtSerialControl(this);
    m_comm->setObjectName(QStringLiteral("MSComm1"));

    {
        // The fonts, then the panel's and the data window's artwork, are set
        // up on a second thread while this one makes the frames of the child
        // windows (no text there) and the strip.
        std::vector<SvgPicture> artwork = ShowForm::artwork();
        for (SvgPicture &picture : DataForm::artwork())
            artwork.push_back(std::move(picture));
        const SvgPrerendering prerendering(std::move(artwork));
        for (QMdiSubWindow *&child : m_children)
            child = new FixedChild(m_mdi);
        m_strip = new ConnectForm;
        m_panel = new ShowForm(*m_state, *m_pages);
        m_data = new DataForm(*services.clock);
    }
    if (!services.dataDialog) {
        m_ownDataDialog = std::make_unique<QtSavePathPrompt>(m_data);
        services.dataDialog = m_ownDataDialog.get();
    }
    m_services = services;
    m_exitPrompts = std::make_unique<ExitPromptsOnBoxes>(*services.prompts);
    addFixedChild(*m_children[0], *m_strip, kStripPlace);
    addFixedChild(*m_children[1], *m_panel, kPanelPlace);
    addFixedChild(*m_children[2], *m_data, kDataPlace);

    LinkController::PanelLook look{[this] { m_panel->showOnline(); },
                                   [this] { m_panel->showOffline(); }};
    m_link = new LinkController(*m_comm, *m_strip, std::move(look), this);

    // The data log: every record of the chain in the log, a row on top of the
    // data grid, the reading on the panel and a step of MIN, MAX and the
    // charts; the data window's toolbar.
    RecordingPipeline::Services recording;
    recording.limitDialog = services.mainDialog;
    recording.toolbarDialog = services.dataDialog;
    recording.prompts = services.prompts;
    recording.clock = services.clock;
    recording.resyncLink = [this] { m_link->resyncLink(); };
    recording.pauseReception = [this] { m_link->pauseReception(); };
    recording.readingsSimulated = [this] { return m_startUp && m_startUp->readingsSimulated(); };
    recording.printDataReport = [this] {
        UserPrompts *prompts = m_services.prompts;
        PrintDataReportOnDefaultPrinter(m_state->log, m_state->log.recordCount(),
                                        m_services.clock->now().date,
                                        [prompts](std::string_view text) {
                                            prompts->showMessage(kMessageTitle, std::string(text));
                                        });
    };
    m_pipeline =
        new RecordingPipeline(*m_state, *m_pages, *m_data, *m_panel, std::move(recording), this);
    m_alarms = new ProgramAlarms(*m_panel, m_data->grid(), *m_services.clock,
                                 {services.alarmSound, services.alarmNotifier}, *this, this);

    m_note = new StripNote(*m_strip, this);
    m_startUp = new StartUpLink(*m_link, *m_comm, *m_note, this);
    // "last" is the newest session before this start: looked up now, before
    // this program's own session can begin. A journal given to look at that
    // is not there is never made: the history says so.
    if (m_options.history) {
        if (*m_options.history == "last") {
            SessionReader reader;
            std::int64_t newest = 0;
            if (reader.open(historyJournalPath(m_options)) && reader.newestSessionId(newest) &&
                newest > 0)
                m_historyAtStart = newest;
        } else {
            m_historyAtStart = std::stoll(*m_options.history);
        }
    }
    m_historyReadsOwnJournal = m_options.journal && sameFile(historyJournalPath(m_options),
                                                             recordedJournalPath(m_options));
    // The recording chain, with the data log and the alarms' views showing
    // what it records; the link hands it every reading it decodes.
    m_recording =
        new ProgramRecording(recordingOptions(), *m_services.clock, {m_pipeline, m_alarms},
                             {m_alarms}, *m_pipeline, *m_link, *m_note, *m_services.prompts, this);
    RecordingChain &chain = m_recording->chain();
    m_pipeline->follow(chain.maker());
    m_alarms->follow(chain.alarms());
    ReceiveSteps steps;
    steps.record = [&chain](const Reading &reading, const MeterFrame &frame) {
        chain.record(reading, frame);
    };
    m_link->setReceiveSteps(m_state->log, std::move(steps));
    // The graph window: a top-level window of its own, opened from the panel.
    m_graph = new GraphWindowHost(*m_state, *m_pages, *m_panel, this);
    GraphForm::Links graphLinks;
    // The printed graph report shows the data window's clock as it reads then.
    graphLinks.clockText = [this] { return m_data->clockText(); };
    m_graph->setLinks(std::move(graphLinks));

    // The history window: a shortcut and an entry of the window's context
    // menu, as the fixed layout has no room for a button.
    m_historyAction = new QAction(QStringLiteral("&History…"), this);
    m_historyAction->setObjectName(QStringLiteral("historyAction"));
    m_historyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_historyAction->setShortcutContext(Qt::WindowShortcut);
    m_historyAction->setToolTip(QStringLiteral("Every recording in the journal, on a time axis"));
    connect(m_historyAction, &QAction::triggered, this, [this] { openHistory(); });
    addAction(m_historyAction);
    // The alarms: the same menu, and keys of their own.
    addActions({m_alarms->dialogAction(), m_alarms->acknowledgeAction(), m_alarms->muteAction()});
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Centred on the screen at first.
    resize(kOuterSize);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(), kOuterSize);
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
}

MainForm::~MainForm()
{
    // The child windows and the link refer to the shared state and the page
    // operations (the panel unregisters its chart from m_pages when
    // destroyed), but QObject deletes children only after these members are
    // gone: delete them first.
    delete m_recording; // the chain, before the views it tells
    delete m_alarms;
    delete m_startUp;
    delete m_note;
    delete m_pipeline;
    delete m_link;
    delete m_graph;
    for (QMdiSubWindow *child : m_children)
        delete child;
    delete m_comm;
}

void MainForm::addFixedChild(QMdiSubWindow &child, QWidget &form, QPoint place)
{
    child.setObjectName(form.objectName() + QStringLiteral("Window"));
    child.setWidget(&form);
    m_mdi->addSubWindow(&child);
    child.setGeometry(QRect(place, form.size()));
    child.hide(); // shown by the load, in order
}

void MainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_loaded)
        load();
    // A window manager adds its frame once the window is on screen.
    QTimer::singleShot(0, this, &MainForm::holdOuterSize);
}

void MainForm::load()
{
    m_loaded = true;
    for (QMdiSubWindow *child : m_children)
        child->show();
    m_state->varmax = kExtremeNotSet;
    m_state->varmin = kExtremeNotSet;
    // The look-up opens a port and may start the virtual meter: it waits for
    // the window's first paint, so that the window shows at once and a "port
    // error!" box for a given port opens over a painted window. A window not
    // painted by then (started minimised) runs it all the same.
    m_strip->installEventFilter(this);
    QTimer::singleShot(kLookUpAtLatestMs, this, &MainForm::runStartUpLookUp);
}

void MainForm::openHistoryAtStart()
{
    const std::filesystem::path path = historyJournalPath(m_options);
    if (m_historyAtStart && journalFileProblem(path).empty()) {
        openHistory(m_historyAtStart);
        return;
    }
    HistoryWindow &history = historyWindowMade();
    history.show();
    if (!journalFileProblem(path).empty())
        history.tellNoJournal(); // a path to look at that holds no file is not made
    else
        history.tellNoSession(); // the journal held no session before this start
}

HistoryWindow &MainForm::historyWindowMade()
{
    if (!m_history) {
        // Only the journal's path and the session this program records into:
        // whatever owns the journal's writer, this is all the history needs.
        RecordingJournal source;
        source.path = historyJournalPath(m_options);
        // This program's session is one of the journal's only when it records into it.
        source.recordingSession = [this] {
            const JournalWriter *writer = m_historyReadsOwnJournal ? journal() : nullptr;
            return writer ? writer->currentSession() : std::int64_t{0};
        };
        m_history = new HistoryWindow(std::move(source), this);
    }
    return *m_history;
}

HistoryWindow *MainForm::historyWindow() const
{
    return m_history;
}

void MainForm::openHistory(std::optional<std::int64_t> session)
{
    historyWindowMade();
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
    if (session)
        m_history->openSession(*session);
    else if (!m_history->shownSession() && !m_history->isLoading())
        m_history->openNewest();
}

bool MainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_strip && event->type() == QEvent::Paint) {
        m_strip->removeEventFilter(this);
        // Once the whole window has been painted.
        QTimer::singleShot(0, this, &MainForm::runStartUpLookUp);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainForm::runStartUpLookUp()
{
    // Once; and not after the window has been closed.
    if (m_lookUpRun || m_shutdown)
        return;
    m_lookUpRun = true;
    m_strip->removeEventFilter(this);
    // The journal opens (and offers back what a crash left) before the port does.
    m_recording->startJournal();
    m_startUp->run(m_options);
    startPublishing();
    // The history asked for on the command line, once the boxes of the
    // journal's start (and of the port) have been answered: one box at a time.
    if (m_options.history)
        QTimer::singleShot(0, this, &MainForm::openHistoryAtStart);
}

RecordingChain::Options MainForm::recordingOptions()
{
    RecordingChain::Options options;
    options.source = kProgramSource;
    options.journal = m_options.journal;
    options.journalPath = m_options.journalPath;
    options.journalKeepDays = m_options.journalKeepDays;
    // The session the history shows at start stays, however old it is.
    if (m_historyAtStart && m_historyReadsOwnJournal)
        options.keepSessions.push_back(*m_historyAtStart);
    options.alarms = alarmLimitsInSettings();
    options.port = [this] { return m_comm->devicePath(); };
    options.simulated = [this] { return m_startUp->readingsSimulated(); };
    if (m_options.publish.enabled()) {
        // Checked and with its credentials read once, by the program's entry
        // (or here, for a window made without it).
        std::string error;
        PublishSetup prepared;
        if (m_options.publishPrepared)
            options.publishing = m_options.publishPrepared;
        else if (preparePublishing(m_options.publish, prepared, error))
            options.publishing = std::move(prepared);
        else {
            std::fprintf(stderr, "ampertrace: not publishing: %s\n", error.c_str());
            m_note->setBrokerLine(QStringLiteral("NOT PUBLISHING"), QString::fromStdString(error));
        }
    }
    // The history looks at another journal: the strip says which one is recorded into.
    if (options.journal && m_options.history && !m_historyReadsOwnJournal) {
        const std::filesystem::path recorded = recordedJournalPath(m_options);
        m_note->setJournalNote(
            StripNote::JournalNote::RecordedInto,
            QStringLiteral("JOURNAL %1").arg(QString::fromStdString(recorded.filename().string())),
            QStringLiteral("Readings are recorded into the journal %1; the history shows %2, "
                           "which is only read.")
                .arg(QString::fromStdString(recorded.string()),
                     QString::fromStdString(historyJournalPath(m_options).string())));
    }
    return options;
}

void MainForm::startPublishing()
{
    if (!m_recording->service().publishingWanted())
        return;
    // The meter's name comes from the port now open, unless one was given.
    const std::string device = m_comm->devicePath();
    const std::string serialNumber =
        m_startUp->readingsSimulated() ? std::string() : QtSerialControl::serialNumberOf(device);
    m_recording->startPublishing(meterIdFromPort(serialNumber, device));
}

JournalWriter *MainForm::journal() const
{
    return m_recording->journal();
}

Publisher *MainForm::publisher() const
{
    return m_recording->publisher();
}

RecordingChain &MainForm::chain() const
{
    return m_recording->chain();
}

void MainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    holdOuterSize();
}

void MainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        holdOuterSize();
}

void MainForm::holdOuterSize()
{
    // Only in the normal state; a dragged border snaps back.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QSize frame = frameGeometry().size() - size();
    const QSize client = kOuterSize - frame;
    if (size() != client)
        resize(client);
}

void MainForm::closeEvent(QCloseEvent *event)
{
    // The close cannot be refused, and the exit runs once.
    event->accept();
    if (m_shutdown)
        return;
    const auto closeGraphWindow = [this] {
        if (GraphForm *graph = m_graph->graphForm())
            graph->close(); // closing destroys it
    };
    if (m_history)
        m_history->close();
    m_alarms->closeDialog();
    m_link->stopReconnecting(); // the port closes for good now
    ShutdownSequence sequence({*m_comm, m_state->log, *m_services.mainDialog, *m_exitPrompts,
                               *m_services.clock, closeGraphWindow});
    m_shutdown = sequence.run();
    // Whatever the answer to the save question, the session ended cleanly.
    m_recording->end();
    m_startUp->stopVirtualMeter();
}

} // namespace ampertrace
