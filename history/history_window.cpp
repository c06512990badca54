#include "history/history_window.h"

#include "decoder/unit_scale.h"
#include "history/local_time.h"
#include "journal/journal.h"
#include "journal/journal_path.h"
#include "log/csv_stream.h"
#include "log/iso_time.h"
#include "log/log_writers.h"
#include "log/streamed_output.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <set>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// How often the list reads the journal again while a session in it is
// recorded, at the most.
constexpr int kLiveListMs = 2000;

QSettings windowSettings()
{
    return QSettings(QStringLiteral("ampertrace"), QStringLiteral("history"));
}

// A quantity in a file name: letters only.
std::string fileWord(std::string_view quantity)
{
    if (quantity == "\u03A9")
        return "ohm";
    if (quantity == "\u00B0C")
        return "degC";
    if (quantity == "%")
        return "pct";
    std::string word;
    for (const char c : quantity)
        word += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '-';
    return word;
}

} // namespace

const Series &HistoryWindow::Lane::shown() const
{
    static const Series none;
    if (derived)
        return derived->series();
    return series < data->series().size() ? data->series()[series] : none;
}

std::vector<std::size_t> HistoryWindow::Lane::quantityOrder() const
{
    std::vector<std::size_t> order(derived ? 0 : data->series().size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Most readings first; of equal counts the one measured first.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return data->series()[a].size() > data->series()[b].size();
    });
    return order;
}

std::string HistoryWindow::Lane::name() const
{
    if (derived)
        return derivedName(derived->operation(), derived->first().quantity(),
                           derived->second().quantity()) +
               " (" + derived->series().quantity() + ")" +
               (data->summary.info.simulated || second->summary.info.simulated ? " (SIMULATED)"
                                                                               : "");
    return laneName(data->summary.id, shown(), data->summary.info.simulated);
}

HistoryWindow::HistoryWindow(RecordingJournal journal, QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_journal(std::move(journal))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildControls();

    m_progressTimer.setInterval(kProgressMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &HistoryWindow::showProgress);
    m_liveTimer.setInterval(kLiveRefreshMs);
    connect(&m_liveTimer, &QTimer::timeout, this, &HistoryWindow::refreshLive);
    m_watchTimer.setInterval(1000);
    connect(&m_watchTimer, &QTimer::timeout, this, &HistoryWindow::watchRecording);
    m_watchTimer.start();
    m_liveListTimer.setInterval(kLiveListMs);
    connect(&m_liveListTimer, &QTimer::timeout, this, &HistoryWindow::refreshLiveList);

    resize(1150, 760);
    const QSettings settings = windowSettings();
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    // Splits kept from an earlier time; else set at the first show, when the
    // window has its size.
    m_splitsKept =
        m_splitter->restoreState(settings.value(QStringLiteral("splitter")).toByteArray());
    m_splitsKept = m_chartSplitter->restoreState(
                       settings.value(QStringLiteral("chartSplitter")).toByteArray()) &&
                   m_splitsKept;
    m_listSplitter->restoreState(settings.value(QStringLiteral("listSplitter")).toByteArray());
    m_csvTimes = settings.value(QStringLiteral("csvTimes")).toString() == QStringLiteral("iso")
                     ? CsvTimes::Iso
                     : CsvTimes::Report;
    m_seenRecording = m_journal.recordingSession ? m_journal.recordingSession() : 0;
    reloadSessions();
}

HistoryWindow::~HistoryWindow()
{
    m_loader.cancel();
    if (m_lister.joinable())
        m_lister.join();
}

void HistoryWindow::setPrompts(HistoryPrompts prompts)
{
    m_prompts = std::move(prompts);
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
    m_events = new QTreeWidget(eventsPanel);
    m_events->setObjectName(QStringLiteral("sessionEvents"));
    m_events->setRootIsDecorated(false);
    m_events->setUniformRowHeights(true);
    m_events->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Event")});
    m_events->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_events->setToolTip(QStringLiteral("Picking an event (arrow keys, Enter or a click) "
                                        "brings the chart to it"));
    eventsLabel->setBuddy(m_events);
    eventsColumn->addWidget(m_events, 1);
    // The arrow keys walk through the events; a click or Enter on the
    // current one brings it back into view.
    connect(m_events, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { eventPicked(item); });
    connect(m_events, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { eventPicked(item); });
    connect(m_events, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { eventPicked(item); });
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
    const auto whole = [](QWidget *widget) {
        // Never narrower than its text.
        widget->setSizePolicy(QSizePolicy::Minimum, widget->sizePolicy().verticalPolicy());
        return widget;
    };
    auto *shown = new QHBoxLayout;
    auto *laneLabel = new QLabel(QStringLiteral("La&ne:"), top);
    shown->addWidget(whole(laneLabel));
    m_laneBox = new QComboBox(top);
    m_laneBox->setObjectName(QStringLiteral("laneBox"));
    m_laneBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    laneLabel->setBuddy(m_laneBox);
    connect(m_laneBox, &QComboBox::activated, this, &HistoryWindow::lanePicked);
    shown->addWidget(whole(m_laneBox));
    shown->addSpacing(8);
    auto *quantityLabel = new QLabel(QStringLiteral("&Quantity:"), top);
    shown->addWidget(whole(quantityLabel));
    m_quantity = new QComboBox(top);
    m_quantity->setObjectName(QStringLiteral("quantityBox"));
    m_quantity->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    quantityLabel->setBuddy(m_quantity);
    connect(m_quantity, &QComboBox::activated, this, &HistoryWindow::quantityPicked);
    shown->addWidget(whole(m_quantity));
    shown->addStretch(1);
    auto *derived = new QPushButton(QStringLiteral("&Derived…"), top);
    derived->setObjectName(QStringLiteral("derivedLaneButton"));
    derived->setToolTip(QStringLiteral("A lane of two lanes multiplied or divided (W = V × A)"));
    connect(derived, &QPushButton::clicked, this, &HistoryWindow::askDerivedLane);
    shown->addWidget(whole(derived));
    auto *remove = new QPushButton(QStringLiteral("&Remove lane"), top);
    remove->setObjectName(QStringLiteral("removeLaneButton"));
    connect(remove, &QPushButton::clicked, this, [this] { removeLane(m_currentLane); });
    shown->addWidget(whole(remove));
    column->addLayout(shown);

    auto *axis = new QHBoxLayout;
    auto *limitsLabel = new QLabel(QStringLiteral("&Axis from"), top);
    axis->addWidget(whole(limitsLabel));
    m_low = new QLineEdit(top);
    m_low->setObjectName(QStringLiteral("lowLimit"));
    m_low->setPlaceholderText(QStringLiteral("auto"));
    m_low->setMaximumWidth(90);
    limitsLabel->setBuddy(m_low);
    axis->addWidget(m_low);
    axis->addWidget(whole(new QLabel(QStringLiteral("to"), top)));
    m_high = new QLineEdit(top);
    m_high->setObjectName(QStringLiteral("highLimit"));
    m_high->setPlaceholderText(QStringLiteral("auto"));
    m_high->setMaximumWidth(90);
    axis->addWidget(m_high);
    for (QLineEdit *edit : {m_low, m_high}) {
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("150.00 mV")) +
                              12);
        edit->setToolTip(QStringLiteral("A value with a prefix and the unit if you like: 0.1, "
                                        "150 mV, 1.5 V. Both empty: fit to the readings."));
        connect(edit, &QLineEdit::editingFinished, this, &HistoryWindow::limitsTyped);
    }
    m_fit = new QPushButton(QStringLiteral("&Fit"), top);
    m_fit->setObjectName(QStringLiteral("fitButton"));
    m_fit->setToolTip(QStringLiteral("Fit the value axis to the readings in view"));
    connect(m_fit, &QPushButton::clicked, this, [this] {
        m_low->clear();
        m_high->clear();
        limitsTyped();
    });
    axis->addWidget(whole(m_fit));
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
                 QKeySequence(Qt::CTRL | Qt::Key_E), [this] { askExport(PlotFormat::Png); });
    exportAction(QStringLiteral("Picture as &SVG…"), "exportSvgAction", QKeySequence(),
                 [this] { askExport(PlotFormat::Svg); });
    exportAction(QStringLiteral("Picture as P&DF…"), "exportPdfAction", QKeySequence(),
                 [this] { askExport(PlotFormat::Pdf); });
    exportAction(QStringLiteral("Readings of the span as &CSV…"), "exportCsvAction",
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] { askCsv(); });
    exportButton->setMenu(exportMenu);
    axis->addWidget(whole(exportButton));
    column->addLayout(axis);

    // Why the axis' fields cannot be the axis, as the Alarms window says it.
    m_limitsMessage = new QLabel(top);
    m_limitsMessage->setObjectName(QStringLiteral("limitsMessage"));
    m_limitsMessage->setWordWrap(true);
    m_limitsMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_limitsMessage->setStyleSheet(QStringLiteral("QLabel { color: #c01c28; font-weight: bold; }"));
    m_limitsMessage->hide();
    column->addWidget(m_limitsMessage);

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

    auto *bottom = new QWidget(m_chartSplitter);
    auto *statistics = new QVBoxLayout(bottom);
    statistics->setContentsMargins(4, 0, 4, 4);
    auto *statisticsBar = new QHBoxLayout;
    m_statisticsSpan = new QLabel(bottom);
    m_statisticsSpan->setObjectName(QStringLiteral("statisticsSpan"));
    m_statisticsSpan->setWordWrap(true);
    statisticsBar->addWidget(m_statisticsSpan, 1);
    auto *copy = new QPushButton(QStringLiteral("&Copy"), bottom);
    copy->setObjectName(QStringLiteral("copyStatisticsButton"));
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(statisticsText()); });
    statisticsBar->addWidget(whole(copy));
    auto *save = new QPushButton(QStringLiteral("&Save as JSON…"), bottom);
    save->setObjectName(QStringLiteral("saveStatisticsButton"));
    connect(save, &QPushButton::clicked, this, &HistoryWindow::askStatisticsFile);
    statisticsBar->addWidget(whole(save));
    statistics->addLayout(statisticsBar);
    m_statisticsTable = new StatisticsTable(bottom);
    m_statisticsTable->setObjectName(QStringLiteral("statisticsTable"));
    statistics->addWidget(m_statisticsTable, 1);

    m_chartSplitter->addWidget(top);
    m_chartSplitter->addWidget(bottom);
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
    const std::vector<std::int64_t> shown = laneSessions();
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
        stopLive();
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
    Lane lane;
    lane.data = load.data;
    lane.series = lane.data->mainSeries();
    lane.live = sessionIsRecording(lane.data->summary);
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
    if (m_lanes.back().live && !m_liveTimer.isActive()) {
        m_liveReader.close();
        m_liveTimer.start();
    }
    updateTexts();
    emit sessionLoaded();
}

bool HistoryWindow::sessionIsRecording(const SessionSummary &summary) const
{
    const std::int64_t own = m_journal.recordingSession ? m_journal.recordingSession() : 0;
    return (own != 0 && own == summary.id) || isRecordingNow(m_journal.path, summary);
}

bool HistoryWindow::addDerivedLane(std::size_t first, std::size_t second, DerivedOperation op)
{
    if (first >= m_lanes.size() || second >= m_lanes.size() || first == second ||
        m_lanes[first].derived || m_lanes[second].derived)
        return false;
    Lane lane;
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
    std::vector<Lane> kept;
    std::vector<std::size_t> renumbered(m_lanes.size(), 0);
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        const Lane &l = m_lanes[i];
        if (i == lane || (l.derived && (l.firstLane == lane || l.secondLane == lane)))
            continue;
        renumbered[i] = kept.size();
        kept.push_back(l);
    }
    for (Lane &l : kept)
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
    for (const Lane &lane : m_lanes) {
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

void HistoryWindow::stopLive()
{
    m_liveTimer.stop();
    m_liveReader.close();
}

void HistoryWindow::watchRecording()
{
    // A new session of this program's own: the list shows it.
    const std::int64_t recording = m_journal.recordingSession ? m_journal.recordingSession() : 0;
    if (recording != m_seenRecording) {
        m_seenRecording = recording;
        reloadSessions();
    }
}

void HistoryWindow::updateBounds()
{
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    for (const Lane &lane : m_lanes) {
        if (lane.derived || lane.data->readingCount() == 0)
            continue;
        first = std::min(first.value_or(lane.data->firstMs()), lane.data->firstMs());
        last = std::max(last.value_or(lane.data->lastMs()), lane.data->lastMs());
    }
    if (first)
        m_chart->setBounds(wholeSpan(*first, *last));
}

void HistoryWindow::refreshLive()
{
    if (m_lanes.empty())
        return;
    if (!m_liveReader.isOpen() && !m_liveReader.open(m_journal.path))
        return; // tried again at the next refresh
    const ViewSpan oldBounds = m_chart->bounds();
    bool grew = false;
    bool eventsChanged = false;
    bool ended = false;
    std::set<SessionData *> refreshed;
    for (Lane &lane : m_lanes) {
        if (!lane.live || lane.derived || !refreshed.insert(lane.data.get()).second)
            continue;
        SessionData &session = *lane.data;
        std::vector<JournalEvent> events;
        std::optional<SessionSummary> summary;
        const std::int64_t before = session.readingCount();
        // Events and readings from one state of the file.
        if (!m_liveReader.beginSnapshot())
            return;
        bool read = static_cast<bool>(m_liveReader.sessionInfo(session.summary.id, summary)) &&
                    summary && static_cast<bool>(m_liveReader.events(session.summary.id, events));
        if (read) {
            if (events.size() != session.events().size()) {
                session.setEvents(std::move(events));
                eventsChanged = true;
            }
            read = static_cast<bool>(m_liveReader.rowsAfter(
                session.summary.id, session.lastNumber(), [&session](const SessionRow &row) {
                    session.append(row);
                    return true;
                }));
        }
        m_liveReader.endSnapshot();
        if (!read)
            continue;
        if (session.readingCount() != before) {
            grew = true;
            session.updateLevels();
            session.summary.readings = session.readingCount();
            session.summary.lastUtcMs = session.lastMs();
            m_sessions->updateSession(session.summary);
            // The session's first readings: its lane shows its main quantity.
            if (before == 0 && lane.shown().empty())
                lane.series = session.mainSeries();
        }
        if (!sessionIsRecording(*summary)) {
            session.summary.end = summary->end;
            session.summary.ended = summary->ended;
            for (Lane &other : m_lanes)
                if (other.data.get() == &session && !other.derived)
                    other.live = false;
            ended = true;
        }
    }
    // Derived lanes take in what their two lanes gained.
    for (Lane &lane : m_lanes)
        if (lane.derived) {
            const bool secondLive = m_lanes[lane.secondLane].live;
            lane.derived->update(!secondLive);
            lane.live = m_lanes[lane.firstLane].live || secondLive;
        }
    if (grew) {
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
    if (ended) {
        if (std::none_of(m_lanes.begin(), m_lanes.end(), [](const Lane &l) { return l.live; }))
            stopLive();
        reloadSessions();
    }
}

void HistoryWindow::updateLaneBox()
{
    m_laneBox->clear();
    for (const Lane &lane : m_lanes)
        m_laneBox->addItem(qs(lane.name()));
    m_laneBox->setCurrentIndex(static_cast<int>(m_currentLane));
    m_laneBox->setEnabled(m_lanes.size() > 1);
    updateQuantities();
}

void HistoryWindow::updateQuantities()
{
    m_quantity->clear();
    if (m_currentLane >= m_lanes.size())
        return;
    const Lane &lane = m_lanes[m_currentLane];
    if (lane.derived) {
        m_quantity->addItem(QStringLiteral("%1 (%2 readings)")
                                .arg(qs(lane.shown().quantity()))
                                .arg(lane.shown().size()));
        m_quantity->setEnabled(false);
    } else {
        for (const std::size_t i : lane.quantityOrder()) {
            const Series &s = lane.data->series()[i];
            m_quantity->addItem(
                QStringLiteral("%1 (%2 readings)").arg(qs(s.quantity())).arg(s.size()),
                QVariant::fromValue<qulonglong>(i));
            if (i == lane.series)
                m_quantity->setCurrentIndex(m_quantity->count() - 1);
        }
        m_quantity->setEnabled(true);
    }
    const std::optional<ValueRange> &limits = lane.limits;
    m_low->setText(limits ? QString::number(limits->low) : QString());
    m_high->setText(limits ? QString::number(limits->high) : QString());
    tellLimits({});
}

void HistoryWindow::updateCounts()
{
    // What is picked and what is typed stays; a quantity new to the lane
    // fills the box anew.
    if (m_laneBox->count() != static_cast<int>(m_lanes.size()) || m_currentLane >= m_lanes.size()) {
        updateLaneBox();
        return;
    }
    for (int i = 0; i < m_laneBox->count(); ++i)
        m_laneBox->setItemText(i, qs(m_lanes[static_cast<std::size_t>(i)].name()));
    const Lane &lane = m_lanes[m_currentLane];
    const std::size_t quantities = lane.derived ? 1 : lane.data->series().size();
    if (m_quantity->count() != static_cast<int>(quantities)) {
        updateQuantities();
        return;
    }
    for (int i = 0; i < m_quantity->count(); ++i) {
        const Series &s =
            lane.derived
                ? lane.shown()
                : lane.data
                      ->series()[static_cast<std::size_t>(m_quantity->itemData(i).toULongLong())];
        m_quantity->setItemText(
            i, QStringLiteral("%1 (%2 readings)").arg(qs(s.quantity())).arg(s.size()));
    }
}

void HistoryWindow::lanePicked(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_lanes.size())
        return;
    m_currentLane = static_cast<std::size_t>(index);
    updateQuantities();
}

void HistoryWindow::quantityPicked(int index)
{
    if (m_currentLane >= m_lanes.size())
        return;
    Lane &lane = m_lanes[m_currentLane];
    if (lane.derived || index < 0 || index >= m_quantity->count())
        return;
    const auto series = static_cast<std::size_t>(m_quantity->itemData(index).toULongLong());
    if (series >= lane.data->series().size())
        return;
    lane.series = series;
    lane.limits.reset();
    m_low->clear();
    m_high->clear();
    const int current = static_cast<int>(m_currentLane);
    updateLaneBox();
    m_laneBox->setCurrentIndex(current);
    updateScene();
}

void HistoryWindow::limitsTyped()
{
    const Series *series = shownSeries();
    if (!series)
        return;
    const QString lowText = m_low->text().trimmed();
    const QString highText = m_high->text().trimmed();
    const std::string &quantity = series->quantity();
    std::optional<ValueRange> &limits = m_lanes[m_currentLane].limits;
    // Anything typed that is no value of the lane's quantity is refused
    // with the reason, and the axis stays as it was.
    std::optional<double> ends[2];
    QLineEdit *const fields[2] = {m_low, m_high};
    for (int i = 0; i < 2; ++i) {
        const QString text = fields[i]->text().trimmed();
        if (text.isEmpty())
            continue;
        ends[i] = parseTypedValue(text.toStdString(), quantity);
        if (!ends[i]) {
            const QString unit = qs(quantity);
            const bool prefixed = takesPrefixes(quantity);
            tellLimits(QStringLiteral("\u201C%1\u201D is not a value in %2, so the axis stays as "
                                      "it was. Type a number, with %3the unit if you like: %4.")
                           .arg(text, unit, prefixed ? QStringLiteral("a prefix and ") : QString(),
                                prefixed ? QStringLiteral("0.1, 150 m%1, 1.5 %1").arg(unit)
                                         : QStringLiteral("0.1, 1.5 %1").arg(unit)));
            return;
        }
    }
    if (lowText.isEmpty() || highText.isEmpty()) {
        // One end alone is no axis yet: fitted to the readings meanwhile.
        limits.reset();
    } else if (*ends[0] < *ends[1]) {
        limits = ValueRange{*ends[0], *ends[1]};
    } else {
        tellLimits(
            QStringLiteral("The axis from %1 to %2 would go downwards, so it stays as it "
                           "was: the lower end comes first.")
                .arg(qs(valueWithUnit(*ends[0], quantity)), qs(valueWithUnit(*ends[1], quantity))));
        return;
    }
    tellLimits({});
    updateScene();
}

void HistoryWindow::tellLimits(const QString &text)
{
    m_limitsMessage->setText(text);
    m_limitsMessage->setVisible(!text.isEmpty());
}

void HistoryWindow::updateScene()
{
    ChartScene scene = m_chart->scene();
    scene.lanes.clear();
    for (const Lane &lane : m_lanes) {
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
    // The one picked stays picked as the list grows, and the view stays put.
    const QTreeWidgetItem *current = m_events->currentItem();
    const QVariant pickedAt = current ? current->data(0, Qt::UserRole) : QVariant();
    const QString pickedText = current ? current->text(1) : QString();
    const QSignalBlocker quiet(m_events);
    m_events->clear();
    if (m_lanes.empty())
        return;
    for (const SessionEvent &e : m_lanes.front().data->shownEvents()) {
        auto *item = new QTreeWidgetItem(m_events);
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(e.atMs));
        item->setText(0, qs(localDateTimeText(e.atMs, ClockPrecision::Milliseconds)));
        item->setText(1, qs(e.text));
        item->setToolTip(1, qs(e.text));
        if (e.alarm)
            item->setForeground(1, ChartColours::alarm(e.alarm->kind));
        if (pickedAt.isValid() && item->data(0, Qt::UserRole) == pickedAt &&
            item->text(1) == pickedText)
            m_events->setCurrentItem(item);
    }
}

void HistoryWindow::eventPicked(const QTreeWidgetItem *item)
{
    if (!item || m_lanes.empty())
        return;
    const std::int64_t at = item->data(0, Qt::UserRole).toLongLong();
    m_chart->setView(centredOn(m_chart->view(), at, m_chart->bounds()));
}

ViewSpan HistoryWindow::statisticsSpan() const
{
    const std::optional<std::int64_t> a = m_chart->markerA();
    const std::optional<std::int64_t> b = m_chart->markerB();
    if (a && b)
        return {std::min(*a, *b), std::max(*a, *b)};
    return m_chart->view();
}

std::vector<std::int64_t> HistoryWindow::laneSessions() const
{
    std::vector<std::int64_t> ids;
    for (const Lane &lane : m_lanes)
        for (const SessionData *session : {lane.data.get(), lane.second.get()})
            if (session && std::find(ids.begin(), ids.end(), session->summary.id) == ids.end())
                ids.push_back(session->summary.id);
    return ids;
}

void HistoryWindow::updateStatistics()
{
    m_statistics.clear();
    const ViewSpan span = statisticsSpan();
    const bool marked = m_chart->markerA() && m_chart->markerB();
    m_statisticsSpan->setText(m_lanes.empty() ? QString()
                                              : (marked ? QStringLiteral("Between the markers: %1")
                                                        : QStringLiteral("In view: %1"))
                                                    .arg(qs(spanText(span.fromMs, span.toMs))));
    // Each session's quantities once, the one with most readings first; then
    // the derived lanes.
    std::set<const SessionData *> counted;
    for (const Lane &lane : m_lanes) {
        if (lane.derived) {
            m_statistics.push_back({lane.name(), std::nullopt,
                                    statisticsBetween(lane.shown(), span.fromMs, span.toMs)});
            continue;
        }
        if (!counted.insert(lane.data.get()).second)
            continue;
        std::vector<StatisticsRow> rows;
        for (const Series &s : lane.data->series()) {
            SpanStatistics figures = statisticsBetween(s, span.fromMs, span.toMs);
            if (figures.count + figures.overloads > 0)
                rows.push_back(
                    {laneName(lane.data->summary.id, s, lane.data->summary.info.simulated),
                     lane.data->summary.id, std::move(figures)});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto &x, const auto &y) {
            return x.figures.count + x.figures.overloads > y.figures.count + y.figures.overloads;
        });
        for (StatisticsRow &row : rows)
            m_statistics.push_back(std::move(row));
    }

    // Times of day alone where the span lies in one day: its text above names it.
    m_statisticsTable->showFigures(m_statistics,
                                   localDateText(span.fromMs) == localDateText(span.toMs));
}

QString HistoryWindow::statisticsText() const
{
    const ViewSpan span = statisticsSpan();
    std::string text = spanText(span.fromMs, span.toMs) + "\n";
    for (const StatisticsRow &row : m_statistics)
        text += "\n" + row.lane + "\n" + ampertrace::statisticsText(row.figures);
    return qs(text);
}

bool HistoryWindow::saveStatistics(const QString &path)
{
    const ViewSpan span = statisticsSpan();
    std::string json = "{\"from\":\"" + isoLocalTime(span.fromMs) + "\",\"to\":\"" +
                       isoLocalTime(span.toMs) + "\",\"statistics\":[";
    for (std::size_t i = 0; i < m_statistics.size(); ++i) {
        const StatisticsRow &row = m_statistics[i];
        std::string lane;
        for (const char c : row.lane)
            lane += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        json += (i == 0 ? "{" : ",{") + std::string("\"lane\":\"") + lane + "\",\"session\":" +
                (row.session ? std::to_string(*row.session) : std::string("null")) + "," +
                statisticsJson(row.figures).substr(1);
    }
    json += "]}\n";
    const WriteResult written = writeFileReplacing(pathFromUtf8(path.toStdString()), json);
    if (!written)
        tell(QStringLiteral("The statistics could not be saved.\n%1").arg(qs(written.error)));
    return static_cast<bool>(written);
}

bool HistoryWindow::exportPicture(const QString &path, PlotFormat format, QSize size)
{
    ChartScene scene = m_chart->scene();
    scene.header = sceneHeader(scene, laneSessions());
    std::string bytes;
    std::string failure;
    WriteResult written = WriteResult::failure("");
    if (renderPlot(scene, size, format, bytes, failure))
        written = writeFileReplacing(pathFromUtf8(path.toStdString()), bytes);
    else
        written = WriteResult::failure(failure);
    if (!written)
        tell(QStringLiteral("The picture could not be saved.\n%1").arg(qs(written.error)));
    return static_cast<bool>(written);
}

bool HistoryWindow::exportCsv(const QString &path, CsvTimes times)
{
    if (m_lanes.empty())
        return false;
    const ViewSpan span = statisticsSpan();
    Journal journal;
    if (const JournalStatus opened = journal.open(m_journal.path, Journal::OpenOptions{false});
        !opened) {
        tell(QStringLiteral("The journal cannot be read.\n%1").arg(qs(opened.text)));
        return false;
    }
    const QFileInfo chosen(path);
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        const Lane &lane = m_lanes[i];
        const Series &series = lane.shown();
        QString target = path;
        if (m_lanes.size() > 1) {
            const std::string word =
                lane.derived ? fileWord(derivedQuantity(lane.derived->operation(),
                                                        lane.derived->first().quantity(),
                                                        lane.derived->second().quantity()))
                             : "session" + std::to_string(lane.data->summary.id) + "-" +
                                   fileWord(series.quantity());
            target = chosen.dir().filePath(
                QStringLiteral("%1-%2-%3.%4")
                    .arg(chosen.completeBaseName())
                    .arg(i + 1)
                    .arg(qs(word))
                    .arg(chosen.suffix().isEmpty() ? QStringLiteral("csv") : chosen.suffix()));
        }
        const std::size_t first = series.firstAtOrAfter(span.fromMs);
        const std::size_t last = series.firstAfter(span.toMs);
        const bool simulated = lane.data->summary.info.simulated ||
                               (lane.second && lane.second->summary.info.simulated);
        StreamedOutput output(pathFromUtf8(target.toStdString()));
        CsvStream csv(output, times, simulated);
        WriteResult result = output.result();
        if (result && first < last) {
            // The journal's own records of the lane's readings: their texts as recorded.
            const std::int64_t session = lane.data->summary.id;
            const std::int32_t from = series.number(first);
            const std::int32_t to = series.number(last - 1);
            std::size_t next = first;
            const JournalStatus read =
                journal.recordsAfter(session, from - 1, to - from + 1, [&](JournalRecord &&r) {
                    while (next < last && series.number(next) < r.number)
                        ++next;
                    if (next >= last || series.number(next) != r.number)
                        return; // another quantity's reading
                    DataRecord record;
                    record.number = r.number;
                    record.time = std::move(r.time);
                    if (lane.derived) {
                        record.function =
                            derivedName(lane.derived->operation(), lane.derived->first().quantity(),
                                        lane.derived->second().quantity());
                        record.unit = series.quantity();
                        // No more digits than the finer of the two lanes shows.
                        record.value = series.decimals() ? roundedToDecimals(series.value(next),
                                                                             *series.decimals())
                                                         : series.value(next);
                        record.data = series.isOverload(next) ? std::string(kOverloadText) : "";
                    } else {
                        record.function = std::move(r.function);
                        record.unit = std::move(r.unit);
                        record.value = r.value;
                        record.data = std::move(r.data);
                    }
                    csv.add(std::move(record), r.utcMs);
                });
            if (!read)
                result = WriteResult::failure(read.text);
        }
        if (result) {
            csv.flush();
            result = output.finish();
        }
        if (!result) {
            tell(QStringLiteral("The readings could not be exported.\n%1").arg(qs(result.error)));
            return false;
        }
    }
    return true;
}

void HistoryWindow::askExport(PlotFormat format)
{
    if (m_lanes.empty())
        return;
    const QSize suggested = m_chart->size();
    std::optional<QSize> size = suggested;
    if (m_prompts.pictureSize) {
        size = m_prompts.pictureSize(suggested);
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, QStringLiteral("Picture size"), QStringLiteral("Width x height in pixels:"),
            QLineEdit::Normal,
            QStringLiteral("%1x%2").arg(suggested.width()).arg(suggested.height()), &ok);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^\\s*(\\d+)\\s*[xX×]\\s*(\\d+)\\s*$")).match(text);
        size = ok && m.hasMatch()
                   ? std::optional(QSize(m.captured(1).toInt(), m.captured(2).toInt()))
                   : std::nullopt;
        if (ok && !size)
            tell(QStringLiteral("The size is two numbers, such as 1600x900."));
    }
    if (!size || size->width() < 200 || size->height() < 120 || size->width() > 20000 ||
        size->height() > 20000)
        return;
    // The three formats on offer, the one asked for first; the file is
    // written in the format of the filter chosen.
    const PlotFormat formats[] = {PlotFormat::Png, PlotFormat::Svg, PlotFormat::Pdf};
    const QStringList filters = {QStringLiteral("PNG pictures (*.png)"),
                                 QStringLiteral("SVG pictures (*.svg)"),
                                 QStringLiteral("PDF documents (*.pdf)")};
    const int selected = static_cast<int>(
        std::find(std::begin(formats), std::end(formats), format) - std::begin(formats));
    if (const std::optional<ChosenFile> chosen =
            askSaveFile(QStringLiteral("Export the view"), filters, selected))
        exportPicture(chosen->path, formats[chosen->filter], *size);
}

void HistoryWindow::askCsv()
{
    if (m_lanes.empty())
        return;
    // The way of writing times is chosen with the filter, and remembered.
    const QStringList filters = {
        QStringLiteral("CSV files, times as the report writes them (*.csv)"),
        QStringLiteral("CSV files, ISO 8601 times with milliseconds and UTC offset (*.csv)")};
    const std::optional<ChosenFile> chosen =
        askSaveFile(QStringLiteral("Export the readings of the span"), filters,
                    m_csvTimes == CsvTimes::Iso ? 1 : 0);
    if (!chosen)
        return;
    m_csvTimes = chosen->filter == 1 ? CsvTimes::Iso : CsvTimes::Report;
    windowSettings().setValue(QStringLiteral("csvTimes"), m_csvTimes == CsvTimes::Iso
                                                              ? QStringLiteral("iso")
                                                              : QStringLiteral("report"));
    exportCsv(chosen->path, m_csvTimes);
}

void HistoryWindow::askStatisticsFile()
{
    if (m_lanes.empty())
        return;
    if (const std::optional<ChosenFile> chosen = askSaveFile(
            QStringLiteral("Save the statistics"), {QStringLiteral("JSON files (*.json)")}, 0))
        saveStatistics(chosen->path);
}

std::optional<ChosenFile> HistoryWindow::askSaveFile(const QString &title,
                                                     const QStringList &filters, int selected)
{
    // The extension of a filter: "(*.png)" gives "png".
    const auto extensionOf = [&filters](int filter) {
        const QString &text = filters.value(filter);
        const qsizetype star = text.lastIndexOf(QStringLiteral("(*."));
        return star < 0 ? QString() : text.mid(star + 3).chopped(1);
    };
    std::optional<ChosenFile> chosen;
    if (m_prompts.saveFile) {
        chosen = m_prompts.saveFile(title, filters, selected);
    } else {
        QFileDialog dialog(this, title);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(selected));
        // A name typed without an extension gets the chosen filter's, before
        // the dialog asks about replacing a file.
        dialog.setDefaultSuffix(extensionOf(selected));
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
            dialog.setDefaultSuffix(extensionOf(static_cast<int>(filters.indexOf(filter))));
        });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        chosen = ChosenFile{
            dialog.selectedFiles().first(),
            static_cast<int>(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())))};
    }
    if (!chosen || chosen->path.isEmpty())
        return std::nullopt;
    chosen->filter = std::clamp(chosen->filter, 0, static_cast<int>(filters.size()) - 1);
    // The file is of the format chosen, and its name says so: "view.svg"
    // saved as a PDF is "view.svg.pdf".
    const QString extension = extensionOf(chosen->filter);
    if (!extension.isEmpty() &&
        QFileInfo(chosen->path).suffix().compare(extension, Qt::CaseInsensitive) != 0) {
        chosen->path += u'.' + extension;
        // The dialog asked about the name chosen, not about this one.
        if (QFileInfo::exists(chosen->path)) {
            const bool replace =
                m_prompts.replaceFile
                    ? m_prompts.replaceFile(chosen->path)
                    : QMessageBox::question(
                          this, title,
                          QStringLiteral("%1 already exists.\nDo you want to replace it?")
                              .arg(QDir::toNativeSeparators(chosen->path)),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
            if (!replace)
                return std::nullopt;
        }
    }
    return chosen;
}

void HistoryWindow::askDerivedLane()
{
    std::vector<std::size_t> sessionLanes;
    for (std::size_t i = 0; i < m_lanes.size(); ++i)
        if (!m_lanes[i].derived)
            sessionLanes.push_back(i);
    if (sessionLanes.size() < 2) {
        tell(QStringLiteral("A derived lane needs two lanes: add another session as a lane "
                            "first (the session list's context menu, Ctrl+L)."));
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("derivedDialog"));
    dialog.setWindowTitle(QStringLiteral("Derived lane"));
    auto *form = new QFormLayout(&dialog);
    auto *first = new QComboBox(&dialog);
    first->setObjectName(QStringLiteral("derivedFirst"));
    auto *operation = new QComboBox(&dialog);
    operation->setObjectName(QStringLiteral("derivedOperation"));
    operation->addItems({QStringLiteral("× (times)"), QStringLiteral("/ (divided by)")});
    auto *second = new QComboBox(&dialog);
    second->setObjectName(QStringLiteral("derivedSecond"));
    for (const std::size_t i : sessionLanes)
        first->addItem(qs(m_lanes[i].name()), QVariant::fromValue<qulonglong>(i));
    // The second lane is any other lane than the first: a lane times itself
    // is no product of two meters.
    const auto offerSeconds = [this, first, second, sessionLanes] {
        const QVariant kept = second->currentData();
        second->clear();
        for (const std::size_t i : sessionLanes)
            if (QVariant::fromValue<qulonglong>(i) != first->currentData())
                second->addItem(qs(m_lanes[i].name()), QVariant::fromValue<qulonglong>(i));
        second->setCurrentIndex(std::max(0, second->findData(kept)));
    };
    offerSeconds();
    connect(first, &QComboBox::currentIndexChanged, &dialog, offerSeconds);
    // What the lane will be: its quantity by name where it has one.
    auto *result = new QLabel(&dialog);
    result->setObjectName(QStringLiteral("derivedResult"));
    const auto showResult = [this, first, operation, second, result] {
        if (first->currentIndex() < 0 || second->currentIndex() < 0)
            return;
        const DerivedOperation op =
            operation->currentIndex() == 0 ? DerivedOperation::Multiply : DerivedOperation::Divide;
        const std::string &a = m_lanes[static_cast<std::size_t>(first->currentData().toULongLong())]
                                   .shown()
                                   .quantity();
        const std::string &b =
            m_lanes[static_cast<std::size_t>(second->currentData().toULongLong())]
                .shown()
                .quantity();
        result->setText(QStringLiteral("%1 in %2")
                            .arg(qs(derivedName(op, a, b)), qs(derivedQuantity(op, a, b))));
    };
    showResult();
    for (QComboBox *box : {first, operation, second})
        connect(box, &QComboBox::currentIndexChanged, &dialog, showResult);
    form->addRow(QStringLiteral("&First lane:"), first);
    form->addRow(QStringLiteral("&Operation:"), operation);
    form->addRow(QStringLiteral("&Second lane:"), second);
    form->addRow(QStringLiteral("Gives:"), result);
    form->addRow(new QLabel(QStringLiteral("The second lane is taken at the first's times, "
                                           "between its readings less than 2 s away."),
                            &dialog));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted || second->currentIndex() < 0)
        return;
    const auto a = static_cast<std::size_t>(first->currentData().toULongLong());
    const auto b = static_cast<std::size_t>(second->currentData().toULongLong());
    if (!addDerivedLane(a, b,
                        operation->currentIndex() == 0 ? DerivedOperation::Multiply
                                                       : DerivedOperation::Divide))
        tell(QStringLiteral("Pick two different lanes."));
}

void HistoryWindow::openNewest()
{
    if (m_listing) {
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
    if (m_listing)
        return;
    if (m_lister.joinable())
        m_lister.join();
    m_listing = true;
    m_lister = std::thread([this, path = m_journal.path] {
        const auto started = std::chrono::steady_clock::now();
        SessionListing listing = listSessions(path);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
        QMetaObject::invokeMethod(
            this,
            [this, listing = std::move(listing), took] {
                // Reading the list counts every session's readings: on a
                // big journal it is read again less often, so that it takes
                // a tenth of a thread at most.
                m_liveListTimer.setInterval(static_cast<int>(
                    std::clamp<std::int64_t>(10 * took, kLiveListMs, 30 * kLiveListMs)));
                listed(listing);
            },
            Qt::QueuedConnection);
    });
}

void HistoryWindow::listed(const SessionListing &listing)
{
    m_listing = false;
    if (!listing.status) {
        // A list read again for its live rows that fails this time stays as it was.
        if (std::exchange(m_liveListing, false)) {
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
    m_liveListing = false;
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
        for (const Lane &lane : m_lanes)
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
    if (m_sessions->anyLive())
        m_liveListTimer.start();
    else
        m_liveListTimer.stop();
    emit sessionsListed();
}

void HistoryWindow::refreshLiveList()
{
    if (m_listing)
        return;
    m_liveListing = true;
    reloadSessions();
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (std::exchange(m_splitsKept, true))
        return;
    // The list as wide as its columns, the statistics as high as their
    // figures; the chart takes the rest.
    const int listWidth = m_sessions->wholeWidth();
    const int across = m_splitter->width() - m_splitter->handleWidth();
    m_splitter->setSizes({listWidth, std::max(0, across - listWidth)});
    const QWidget *statistics = m_statisticsTable->parentWidget();
    const int statisticsHeight = statistics->sizeHint().height() -
                                 m_statisticsTable->sizeHint().height() +
                                 m_statisticsTable->wholeHeight();
    const int down = m_chartSplitter->height() - m_chartSplitter->handleWidth();
    m_chartSplitter->setSizes({std::max(0, down - statisticsHeight), statisticsHeight});
}

void HistoryWindow::closeEvent(QCloseEvent *event)
{
    QSettings settings = windowSettings();
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("splitter"), m_splitter->saveState());
    settings.setValue(QStringLiteral("chartSplitter"), m_chartSplitter->saveState());
    settings.setValue(QStringLiteral("listSplitter"), m_listSplitter->saveState());
    stopLive();
    QMainWindow::closeEvent(event);
}

} // namespace ampertrace
