#include "history/history_window.h"

#include "decoder/value_units.h"
#include "history/axis_limits.h"
#include "history/csv_export.h"
#include "history/derived_lane_dialog.h"
#include "history/history_settings.h"
#include "history/lane_controls.h"
#include "history/local_time.h"
#include "history/picture_export.h"
#include "history/session_event_list.h"
#include "history/session_list_reader.h"
#include "history/statistics_panel.h"
#include "journal/journal.h"
#include "journal/journal_path.h"
#include "log/log_writers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// Never narrower than its text.
QWidget *whole(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Minimum, widget->sizePolicy().verticalPolicy());
    return widget;
}

} // namespace

HistoryWindow::HistoryWindow(RecordingJournal journal, QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_journal(std::move(journal))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    const auto tellFn = [this](const QString &text) { tell(text); };
    m_prompts = std::make_unique<ExportPrompts>(*this, tellFn);
    buildControls();
    m_pictures = std::make_unique<PictureExport>(m_lanes, *m_chart, *m_prompts, tellFn);
    m_csv = std::make_unique<CsvExport>(
        m_lanes, m_journal.path, [this] { return statisticsSpan(); }, *m_prompts, tellFn);

    m_progressTimer.setInterval(kProgressMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &HistoryWindow::showProgress);
    m_live = std::make_unique<LiveFollow>(m_journal, m_lanes);
    connect(m_live.get(), &LiveFollow::sessionGrew, m_sessions, &SessionList::updateSession);
    connect(m_live.get(), &LiveFollow::followed, this, &HistoryWindow::followed);
    m_listReader = std::make_unique<SessionListReader>(m_journal);
    connect(m_listReader.get(), &SessionListReader::listed, this, &HistoryWindow::listed);

    resize(1150, 760);
    m_settings = std::make_unique<HistorySettings>(
        *this, HistorySettings::Splitters{*m_splitter, *m_chartSplitter, *m_listSplitter});
    reloadSessions();
}

HistoryWindow::~HistoryWindow()
{
    m_loader.cancel();
}

void HistoryWindow::setPrompts(HistoryPrompts prompts)
{
    m_prompts->setPrompts(std::move(prompts));
}

void HistoryWindow::buildControls()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    setCentralWidget(m_splitter);

    // On the left the sessions, and under them the picked one's events.
    m_listSplitter = new QSplitter(Qt::Vertical, m_splitter);
    m_listSplitter->setObjectName(QStringLiteral("listSplitter"));
    m_sessions = new SessionList(m_listSplitter);
    m_sessions->setObjectName(QStringLiteral("sessionList"));
    connect(m_sessions, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { openSession(SessionList::sessionOf(item)); });
    connect(m_sessions, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const std::int64_t id = SessionList::sessionOf(item);
        if (shownSession() != id && m_loadingId != id)
            openSession(id);
    });
    // Another session as a lane under those shown: from the list's context menu.
    auto *addLane = new QAction(QStringLiteral("Add as a &lane"), m_sessions);
    addLane->setObjectName(QStringLiteral("addLaneAction"));
    addLane->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    addLane->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(addLane, &QAction::triggered, this, [this] {
        if (const QTreeWidgetItem *item = m_sessions->currentItem())
            addSessionLane(SessionList::sessionOf(item));
    });
    m_sessions->addAction(addLane);
    m_sessions->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *eventsPanel = new QWidget(m_listSplitter);
    auto *eventsColumn = new QVBoxLayout(eventsPanel);
    eventsColumn->setContentsMargins(2, 4, 0, 0);
    auto *eventsLabel = new QLabel(QStringLiteral("E&vents of the session:"), eventsPanel);
    eventsColumn->addWidget(eventsLabel);
    m_events = new SessionEventList(eventsPanel);
    m_events->setObjectName(QStringLiteral("sessionEvents"));
    eventsLabel->setBuddy(m_events);
    eventsColumn->addWidget(m_events, 1);
    connect(m_events, &SessionEventList::picked, this, &HistoryWindow::eventPicked);
    m_listSplitter->addWidget(m_sessions);
    m_listSplitter->addWidget(eventsPanel);
    m_listSplitter->setStretchFactor(0, 3);
    m_listSplitter->setStretchFactor(1, 2);

    m_chartSplitter = new QSplitter(Qt::Vertical, m_splitter);
    m_chartSplitter->setObjectName(QStringLiteral("chartSplitter"));
    // Neither the chart's side nor the statistics are ever squeezed to
    // nothing, and their boxes and buttons never below their texts.
    m_chartSplitter->setChildrenCollapsible(false);
    m_splitter->setChildrenCollapsible(false);
    auto *top = new QWidget(m_chartSplitter);
    auto *column = new QVBoxLayout(top);
    column->setContentsMargins(4, 4, 4, 0);

    m_span = new QLabel(top);
    m_span->setObjectName(QStringLiteral("spanLabel"));
    m_span->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_span);

    // Two rows of controls: what is shown (lane, quantity) with the lanes'
    // buttons, then the value axis with the export.
    m_laneControls = new LaneControls(top);
    connect(m_laneControls, &LaneControls::lanePicked, this, &HistoryWindow::lanePicked);
    connect(m_laneControls, &LaneControls::quantityPicked, this, &HistoryWindow::quantityPicked);
    connect(m_laneControls, &LaneControls::derivedAsked, this, &HistoryWindow::askDerivedLane);
    connect(m_laneControls, &LaneControls::removeAsked, this,
            [this] { removeLane(m_currentLane); });
    column->addWidget(m_laneControls);

    auto *axis = new QHBoxLayout;
    m_axisLimits = new AxisLimits(top);
    connect(m_axisLimits, &AxisLimits::edited, this, &HistoryWindow::limitsTyped);
    axis->addWidget(m_axisLimits);
    axis->addStretch(1);

    auto *exportButton = new QToolButton(top);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setText(QStringLiteral("&Export"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *exportMenu = new QMenu(exportButton);
    const auto exportAction = [&](const QString &text, const char *name, QKeySequence key,
                                  auto slot) {
        QAction *action = exportMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    exportAction(QStringLiteral("Picture as &PNG…"), "exportPngAction",
                 QKeySequence(Qt::CTRL | Qt::Key_E), [this] { m_pictures->ask(PlotFormat::Png); });
    exportAction(QStringLiteral("Picture as &SVG…"), "exportSvgAction", QKeySequence(),
                 [this] { m_pictures->ask(PlotFormat::Svg); });
    exportAction(QStringLiteral("Picture as P&DF…"), "exportPdfAction", QKeySequence(),
                 [this] { m_pictures->ask(PlotFormat::Pdf); });
    exportAction(QStringLiteral("Readings of the span as &CSV…"), "exportCsvAction",
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] { m_csv->ask(); });
    exportButton->setMenu(exportMenu);
    axis->addWidget(whole(exportButton));
    column->addLayout(axis);

    // Why the axis' fields cannot be the axis, under them.
    column->addWidget(m_axisLimits->refusal());

    m_progress = new QProgressBar(top);
    m_progress->setObjectName(QStringLiteral("loadProgress"));
    m_progress->setFormat(QStringLiteral("Reading the session: %p %"));
    m_progress->hide();
    column->addWidget(m_progress);

    m_chart = new HistoryChart(top);
    m_chart->setObjectName(QStringLiteral("chart"));
    m_chart->setToolTip(QStringLiteral(
        "Wheel: zoom. Drag: zoom into a span. Shift or middle drag: pan. Click or A, B: "
        "markers (Esc removes them). Home or double click: the whole session."));
    column->addWidget(m_chart, 1);
    connect(m_chart, &HistoryChart::viewChanged, this, &HistoryWindow::updateTexts);
    connect(m_chart, &HistoryChart::viewChanged, this, &HistoryWindow::updateStatistics);
    connect(m_chart, &HistoryChart::markersChanged, this, &HistoryWindow::updateStatistics);
    connect(m_chart, &HistoryChart::pointedChanged, this, &HistoryWindow::updateReadout);

    m_readout = new QLabel(top);
    m_readout->setObjectName(QStringLiteral("readoutLabel"));
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_readout);
    m_status = new QLabel(top);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    // Of a damaged journal, what could not be read of the lanes shown.
    m_missing = new QLabel(top);
    m_missing->setObjectName(QStringLiteral("missingNote"));
    m_missing->setWordWrap(true);
    m_missing->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    m_missing->hide();
    column->addWidget(m_missing);

    m_statisticsPanel = new StatisticsPanel([this] { return statisticsSpan(); }, m_chartSplitter);
    connect(m_statisticsPanel, &StatisticsPanel::saveAsked, this,
            &HistoryWindow::askStatisticsFile);

    m_chartSplitter->addWidget(top);
    m_chartSplitter->addWidget(m_statisticsPanel);
    m_chartSplitter->setStretchFactor(0, 1);
    m_chartSplitter->setStretchFactor(1, 0);

    m_splitter->addWidget(m_listSplitter);
    m_splitter->addWidget(m_chartSplitter);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);

    auto *reload = new QAction(QStringLiteral("Reload the sessions"), this);
    reload->setShortcut(QKeySequence::Refresh);
    connect(reload, &QAction::triggered, this, &HistoryWindow::reloadSessions);
    addAction(reload);
    auto *close = new QAction(QStringLiteral("Close"), this);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

std::optional<std::int64_t> HistoryWindow::shownSession() const
{
    if (m_lanes.empty())
        return std::nullopt;
    return m_lanes.front().data->summary.id;
}

const SessionData *HistoryWindow::sessionData() const
{
    return m_lanes.empty() ? nullptr : m_lanes.front().data.get();
}

const Series *HistoryWindow::shownSeries() const
{
    return m_currentLane < m_lanes.size() ? &m_lanes[m_currentLane].shown() : nullptr;
}

const Series *HistoryWindow::laneSeries(std::size_t lane) const
{
    return lane < m_lanes.size() ? &m_lanes[lane].shown() : nullptr;
}

QMessageBox *HistoryWindow::messageBox() const
{
    return m_message;
}

void HistoryWindow::tell(const QString &text)
{
    m_status->setText(text);
    if (m_message)
        m_message->close();
    m_waitingMessage = text;
    showWaitingMessage();
}

void HistoryWindow::showWaitingMessage()
{
    if (m_waitingMessage.isEmpty())
        return;
    // One box at a time: while another one (the program's) is open, this
    // one waits for it to be answered.
    if (const QWidget *modal = QApplication::activeModalWidget(); modal && modal != m_message) {
        QTimer::singleShot(100, this, &HistoryWindow::showWaitingMessage);
        return;
    }
    m_message = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Ampertrace"),
                                std::exchange(m_waitingMessage, {}), QMessageBox::Ok, this);
    m_message->setObjectName(QStringLiteral("historyMessage"));
    m_message->setAttribute(Qt::WA_DeleteOnClose);
    m_message->open();
}

void HistoryWindow::openSession(std::int64_t id)
{
    startLoad(id, false);
}

void HistoryWindow::addSessionLane(std::int64_t id)
{
    // A click on a session shows it: the session picked is often the one
    // shown already, and twice the same readings make no second meter.
    const std::vector<std::int64_t> shown = laneSessions(m_lanes);
    if (std::find(shown.begin(), shown.end(), id) != shown.end() || m_loadingId == id) {
        m_status->setText(QStringLiteral("Session %1 is shown already. To add another session "
                                         "as a lane, pick it with the arrow keys or a right "
                                         "click, then Ctrl+L.")
                              .arg(id));
        return;
    }
    startLoad(id, !m_lanes.empty());
}

void HistoryWindow::startLoad(std::int64_t id, bool asLane)
{
    if (!asLane)
        m_live->stop();
    m_loadingId = id;
    m_loadingLane = asLane;
    m_status->setText(QStringLiteral("Reading session %1 …").arg(id));
    m_progress->setRange(0, 0);
    m_progress->show();
    m_progressTimer.start();
    // The result comes back on the loader's thread: handed over to this one.
    m_loader.start(m_journal.path, id, [this, asLane](SessionLoad load) {
        QMetaObject::invokeMethod(
            this, [this, load = std::move(load), asLane] { loaded(load, asLane); },
            Qt::QueuedConnection);
    });
}

void HistoryWindow::showProgress()
{
    const std::int64_t expected = m_loader.expected();
    if (expected <= 0)
        return;
    m_progress->setRange(0, 1000);
    m_progress->setValue(static_cast<int>(std::min<std::int64_t>(
        1000, m_loader.read() * 1000 / std::max<std::int64_t>(1, expected))));
}

void HistoryWindow::loaded(const SessionLoad &load, bool asLane)
{
    m_loader.cancel(); // the thread has ended: join it
    m_progressTimer.stop();
    m_progress->hide();
    const std::int64_t id = m_loadingId.value_or(0);
    m_loadingId.reset();
    if (!load) {
        tell(load.failure == SessionLoad::Failure::NoSession
                 ? QStringLiteral("There is no session %1 in the journal %2.")
                       .arg(id)
                       .arg(qs(m_journal.path.string()))
                 : QStringLiteral("The journal cannot be read.\n%1").arg(qs(load.text)));
        emit sessionLoaded();
        return;
    }
    HistoryLane lane;
    lane.data = load.data;
    lane.series = lane.data->mainSeries();
    lane.live = m_live->isRecording(lane.data->summary);
    for (const std::string &missing : missingTexts(id, load))
        lane.missing.push_back(qs(missing));
    lane.missingReason = qs(load.missingReason);
    m_status->clear();
    if (!asLane) {
        m_lanes.clear();
        m_lanes.push_back(std::move(lane));
        m_currentLane = 0;
        setWindowTitle(QStringLiteral("History: session %1").arg(id));
        m_chart->setMarkers(std::nullopt, std::nullopt);
        updateBounds();
        m_chart->setView(m_chart->bounds());
        // Select its row in the list.
        if (QTreeWidgetItem *item = m_sessions->itemOf(id))
            m_sessions->setCurrentItem(item);
    } else {
        m_lanes.push_back(std::move(lane));
        m_currentLane = m_lanes.size() - 1;
        updateBounds();
    }
    if (m_lanes.back().data->readingCount() == 0)
        m_status->setText(QStringLiteral("Session %1 holds no reading yet.").arg(id));
    updateLaneBox();
    updateScene();
    updateMissingNote();
    if (!asLane)
        updateEventList();
    if (m_lanes.back().live)
        m_live->start();
    updateTexts();
    emit sessionLoaded();
}

bool HistoryWindow::addDerivedLane(std::size_t first, std::size_t second, DerivedOperation op)
{
    if (first >= m_lanes.size() || second >= m_lanes.size() || first == second ||
        m_lanes[first].derived || m_lanes[second].derived)
        return false;
    HistoryLane lane;
    lane.data = m_lanes[first].data;
    lane.second = m_lanes[second].data;
    lane.firstLane = first;
    lane.secondLane = second;
    lane.derived =
        std::make_shared<DerivedSeries>(op, m_lanes[first].shown(), m_lanes[second].shown());
    lane.derived->update(!m_lanes[second].live);
    lane.live = m_lanes[first].live || m_lanes[second].live;
    m_lanes.push_back(std::move(lane));
    m_currentLane = m_lanes.size() - 1;
    updateLaneBox();
    updateScene();
    return true;
}

void HistoryWindow::removeLane(std::size_t lane)
{
    if (lane == 0 || lane >= m_lanes.size())
        return;
    // The lane, the lanes derived from it, and the lane numbers after it.
    std::vector<HistoryLane> kept;
    std::vector<std::size_t> renumbered(m_lanes.size(), 0);
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        const HistoryLane &l = m_lanes[i];
        if (i == lane || (l.derived && (l.firstLane == lane || l.secondLane == lane)))
            continue;
        renumbered[i] = kept.size();
        kept.push_back(l);
    }
    for (HistoryLane &l : kept)
        if (l.derived) {
            l.firstLane = renumbered[l.firstLane];
            l.secondLane = renumbered[l.secondLane];
        }
    m_lanes = std::move(kept);
    m_currentLane = 0;
    updateBounds();
    updateLaneBox();
    updateScene();
    updateMissingNote();
}

void HistoryWindow::updateMissingNote()
{
    QStringList stretches;
    QString reason;
    std::set<const SessionData *> named;
    for (const HistoryLane &lane : m_lanes) {
        if (lane.derived || !named.insert(lane.data.get()).second)
            continue;
        stretches += lane.missing;
        if (reason.isEmpty())
            reason = lane.missingReason;
    }
    if (stretches.isEmpty()) {
        m_missing->hide();
        m_missing->clear();
        return;
    }
    QString text = QStringLiteral("The journal is damaged: %1 cannot be read")
                       .arg(stretches.join(QStringLiteral("; ")));
    if (!reason.isEmpty())
        text += QStringLiteral(" (%1)").arg(reason);
    m_missing->setText(
        text + QStringLiteral(". The chart and the statistics show every reading that can be."));
    m_missing->show();
}

void HistoryWindow::updateBounds()
{
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    for (const HistoryLane &lane : m_lanes) {
        if (lane.derived || lane.data->readingCount() == 0)
            continue;
        first = std::min(first.value_or(lane.data->firstMs()), lane.data->firstMs());
        last = std::max(last.value_or(lane.data->lastMs()), lane.data->lastMs());
    }
    if (first)
        m_chart->setBounds(wholeSpan(*first, *last));
}

void HistoryWindow::followed(bool grew, bool eventsChanged, bool ended)
{
    if (grew) {
        // The bounds as they were before the readings came.
        const ViewSpan oldBounds = m_chart->bounds();
        const ViewSpan view = m_chart->view();
        updateBounds();
        const ViewSpan bounds = m_chart->bounds();
        updateCounts();
        updateScene();
        m_chart->setView(followNewest(view, oldBounds.fromMs, oldBounds.toMs, bounds.toMs));
        m_chart->refresh();
        updateTexts();
    } else if (eventsChanged) {
        // An acknowledgement comes without a reading: its mark all the same.
        updateScene();
    }
    if (eventsChanged)
        updateEventList();
    if (ended)
        reloadSessions();
}

void HistoryWindow::updateLaneBox()
{
    m_laneControls->showLanes(m_lanes, m_currentLane);
    if (m_currentLane < m_lanes.size())
        m_axisLimits->showLimits(m_lanes[m_currentLane].limits);
}

void HistoryWindow::updateQuantities()
{
    m_laneControls->showQuantities(m_lanes, m_currentLane);
    if (m_currentLane < m_lanes.size())
        m_axisLimits->showLimits(m_lanes[m_currentLane].limits);
}

void HistoryWindow::updateCounts()
{
    // What is picked and what is typed stays; a quantity new to the lane
    // fills the box anew.
    if (m_laneControls->updateCounts(m_lanes, m_currentLane) && m_currentLane < m_lanes.size())
        m_axisLimits->showLimits(m_lanes[m_currentLane].limits);
}

void HistoryWindow::lanePicked(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_lanes.size())
        return;
    m_currentLane = static_cast<std::size_t>(index);
    updateQuantities();
}

void HistoryWindow::quantityPicked(std::size_t series)
{
    if (m_currentLane >= m_lanes.size())
        return;
    HistoryLane &lane = m_lanes[m_currentLane];
    if (lane.derived || series >= lane.data->series().size())
        return;
    lane.series = series;
    lane.limits.reset();
    m_axisLimits->clearFields();
    updateLaneBox();
    updateScene();
}

void HistoryWindow::limitsTyped()
{
    const Series *series = shownSeries();
    if (!series)
        return;
    // What cannot be the axis is refused under the fields, and the axis
    // stays as it was.
    if (const std::optional<std::optional<ValueRange>> limits =
            m_axisLimits->read(series->quantity())) {
        m_lanes[m_currentLane].limits = *limits;
        updateScene();
    }
}

void HistoryWindow::updateScene()
{
    ChartScene scene = m_chart->scene();
    scene.lanes.clear();
    for (const HistoryLane &lane : m_lanes) {
        ChartLane drawn;
        drawn.series = &lane.shown();
        drawn.name = lane.name();
        drawn.limits = lane.limits;
        drawn.gaps = lane.data->gaps();
        // A derived lane leaves its sources' alarms to their own lanes.
        if (!lane.derived)
            drawn.alarms = lane.data->alarms();
        if (lane.second)
            for (const TimeGap &gap : lane.second->gaps())
                drawn.gaps.push_back(gap);
        scene.lanes.push_back(std::move(drawn));
    }
    m_chart->setScene(std::move(scene));
    updateTexts();
    updateStatistics();
}

void HistoryWindow::updateTexts()
{
    const ViewSpan view = m_chart->view();
    m_span->setText(m_lanes.empty() ? QString() : qs(spanText(view.fromMs, view.toMs)));
}

void HistoryWindow::updateReadout()
{
    const std::optional<HistoryChart::Pointed> pointed = m_chart->pointed();
    const ChartScene &scene = m_chart->scene();
    if (const std::optional<HistoryChart::PointedAlarm> alarm = m_chart->pointedAlarm();
        alarm && alarm->lane < scene.lanes.size()) {
        m_readout->setText(QStringLiteral("%1   %2").arg(
            qs(scene.lanes[alarm->lane].name), m_chart->alarmText(alarm->lane, alarm->alarm)));
        return;
    }
    if (!pointed || pointed->lane >= scene.lanes.size() || !scene.lanes[pointed->lane].series) {
        m_readout->clear();
        return;
    }
    const Series &series = *scene.lanes[pointed->lane].series;
    const std::size_t i = pointed->index;
    const QString value = series.isOverloadBelow(i) ? QStringLiteral("-OL (negative overload)")
                          : series.isOverload(i)
                              ? QStringLiteral("OL (overload)")
                              : qs(valueWithUnit(series.value(i), series.quantity()));
    m_readout->setText(QStringLiteral("%1   %2   %3   #%4")
                           .arg(qs(scene.lanes[pointed->lane].name),
                                qs(localDateTimeText(series.time(i), ClockPrecision::Milliseconds)),
                                value)
                           .arg(series.number(i)));
}

void HistoryWindow::updateEventList()
{
    static const std::vector<SessionEvent> none;
    m_events->showEvents(m_lanes.empty() ? none : m_lanes.front().data->shownEvents());
}

void HistoryWindow::eventPicked(std::int64_t atMs)
{
    if (m_lanes.empty())
        return;
    m_chart->setView(centredOn(m_chart->view(), atMs, m_chart->bounds()));
}

ViewSpan HistoryWindow::statisticsSpan() const
{
    const std::optional<std::int64_t> a = m_chart->markerA();
    const std::optional<std::int64_t> b = m_chart->markerB();
    if (a && b)
        return {std::min(*a, *b), std::max(*a, *b)};
    return m_chart->view();
}

void HistoryWindow::updateStatistics()
{
    m_statisticsPanel->showFigures(m_lanes, m_chart->markerA() && m_chart->markerB());
}

const std::vector<HistoryWindow::StatisticsRow> &HistoryWindow::statistics() const
{
    return m_statisticsPanel->figures();
}

QString HistoryWindow::statisticsText() const
{
    return m_statisticsPanel->text();
}

bool HistoryWindow::saveStatistics(const QString &path)
{
    const WriteResult written = m_statisticsPanel->save(path);
    if (!written)
        tell(QStringLiteral("The statistics could not be saved.\n%1").arg(qs(written.error)));
    return static_cast<bool>(written);
}

bool HistoryWindow::exportPicture(const QString &path, PlotFormat format, QSize size)
{
    return m_pictures->write(path, format, size);
}

bool HistoryWindow::exportCsv(const QString &path, CsvTimes times)
{
    return m_csv->write(path, times);
}

CsvTimes HistoryWindow::csvTimes() const
{
    return m_csv->times();
}

void HistoryWindow::askStatisticsFile()
{
    if (m_lanes.empty())
        return;
    if (const std::optional<ChosenFile> chosen = m_prompts->askSaveFile(
            QStringLiteral("Save the statistics"), {QStringLiteral("JSON files (*.json)")}, 0))
        saveStatistics(chosen->path);
}

void HistoryWindow::askDerivedLane()
{
    if (std::count_if(m_lanes.begin(), m_lanes.end(),
                      [](const HistoryLane &lane) { return !lane.derived; }) < 2) {
        tell(QStringLiteral("A derived lane needs two lanes: add another session as a lane "
                            "first (the session list's context menu, Ctrl+L)."));
        return;
    }
    if (const std::optional<DerivedLaneChoice> choice = ampertrace::askDerivedLane(*this, m_lanes))
        if (!addDerivedLane(choice->first, choice->second, choice->operation))
            tell(QStringLiteral("Pick two different lanes."));
}

void HistoryWindow::openNewest()
{
    if (m_listReader->isReading()) {
        m_openNewestWhenListed = true;
        return;
    }
    if (m_listed.empty())
        tellNoSession();
    else
        openSession(m_listed.front().summary.id);
}

void HistoryWindow::tellNoSession()
{
    tell(QStringLiteral("The journal %1 holds no session.").arg(qs(m_journal.path.string())));
}

void HistoryWindow::tellNoJournal()
{
    std::error_code error;
    if (std::filesystem::is_directory(m_journal.path, error))
        tell(qs(journalFileProblem(m_journal.path) + "."));
    else if (!journalFileProblem(m_journal.path).empty())
        tell(QStringLiteral("There is no journal at %1.").arg(qs(m_journal.path.string())));
}

void HistoryWindow::reloadSessions()
{
    m_listReader->read();
}

void HistoryWindow::listed(const SessionListing &listing, bool again)
{
    if (!listing.status) {
        // A list read again for its live rows that fails this time stays as it was.
        if (again) {
            emit sessionsListed();
            return;
        }
        m_sessions->setSessions({});
        m_listed.clear();
        const QString text =
            QStringLiteral("The journal cannot be read.\n%1").arg(qs(listing.status.text));
        if (std::exchange(m_openNewestWhenListed, false))
            tell(text);
        else
            m_status->setText(text);
        emit sessionsListed();
        return;
    }
    m_listed = listing.sessions;
    if (std::exchange(m_openNewestWhenListed, false))
        QTimer::singleShot(0, this, &HistoryWindow::openNewest);
    // Of a damaged journal, the sessions that cannot be listed are named.
    if (!listing.unreadable.empty()) {
        QStringList named;
        for (const UnreadableSession &u : listing.unreadable)
            named << (u.lastId && *u.lastId == u.id ? QStringLiteral("session %1").arg(u.id)
                      : u.lastId ? QStringLiteral("sessions %1 to %2").arg(u.id).arg(*u.lastId)
                                 : QStringLiteral("sessions from %1 on").arg(u.id));
        m_status->setText(QStringLiteral("The journal is damaged: %1 cannot be read.")
                              .arg(named.join(QStringLiteral(", "))));
    }
    const std::int64_t own = m_journal.recordingSession ? m_journal.recordingSession() : 0;
    std::vector<ListedSession> shown = listing.sessions;
    for (ListedSession &s : shown) {
        s.live = s.live || (own != 0 && own == s.summary.id);
        // A session shown live has grown since the list read it, maybe.
        for (const HistoryLane &lane : m_lanes)
            if (!lane.derived && lane.data->summary.id == s.summary.id &&
                lane.data->summary.readings > s.summary.readings) {
                s.summary.readings = lane.data->summary.readings;
                s.summary.lastUtcMs = lane.data->summary.lastUtcMs;
            }
    }
    m_sessions->setSessions(shown);
    if (const std::optional<std::int64_t> id = shownSession())
        if (QTreeWidgetItem *item = m_sessions->itemOf(*id); item && !m_sessions->currentItem())
            m_sessions->setCurrentItem(item);
    // Rows of sessions being recorded grow: the list is read again now and then.
    m_listReader->followLive(m_sessions->anyLive());
    emit sessionsListed();
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    m_settings->shown([this] { return m_sessions->wholeWidth(); },
                      [this] { return m_statisticsPanel->wholeHeight(); });
}

void HistoryWindow::closeEvent(QCloseEvent *event)
{
    m_settings->keep();
    m_live->stop();
    QMainWindow::closeEvent(event);
}

} // namespace ampertrace
