#include "history/history_window.h"

#include "history/local_time.h"
#include "history/plot_files.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The list's columns.
enum Column {
    SessionColumn,
    StartColumn,
    DurationColumn,
    ReadingsColumn,
    PortColumn,
    KindColumn,
    SourceColumn,
    EndColumn,
    ColumnCount
};

QSettings windowSettings()
{
    return QSettings(QStringLiteral("ampertrace"), QStringLiteral("history"));
}

} // namespace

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

    resize(1100, 650);
    const QSettings settings = windowSettings();
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    m_splitter->restoreState(settings.value(QStringLiteral("splitter")).toByteArray());
    m_seenRecording = m_journal.recordingSession ? m_journal.recordingSession() : 0;
    reloadSessions();
}

HistoryWindow::~HistoryWindow()
{
    m_loader.cancel();
    if (m_lister.joinable())
        m_lister.join();
}

void HistoryWindow::buildControls()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    setCentralWidget(m_splitter);

    m_sessions = new QTreeWidget(m_splitter);
    m_sessions->setObjectName(QStringLiteral("sessionList"));
    m_sessions->setRootIsDecorated(false);
    m_sessions->setUniformRowHeights(true);
    m_sessions->setColumnCount(ColumnCount);
    m_sessions->setHeaderLabels({QStringLiteral("Session"), QStringLiteral("Start"),
                                 QStringLiteral("Duration"), QStringLiteral("Readings"),
                                 QStringLiteral("Port"), QStringLiteral("Readings are"),
                                 QStringLiteral("Recorded by"), QStringLiteral("Ended")});
    m_sessions->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_sessions, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        openSession(item->data(SessionColumn, Qt::UserRole).toLongLong());
    });
    connect(m_sessions, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const std::int64_t id = item->data(SessionColumn, Qt::UserRole).toLongLong();
        if (shownSession() != id && m_loadingId != id)
            openSession(id);
    });

    auto *right = new QWidget(m_splitter);
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(4, 4, 4, 4);

    auto *controls = new QHBoxLayout;
    m_span = new QLabel(right);
    m_span->setObjectName(QStringLiteral("spanLabel"));
    m_span->setTextInteractionFlags(Qt::TextSelectableByMouse);
    controls->addWidget(m_span, 1);
    controls->addWidget(new QLabel(QStringLiteral("&Quantity:"), right));
    m_quantity = new QComboBox(right);
    m_quantity->setObjectName(QStringLiteral("quantityBox"));
    qobject_cast<QLabel *>(controls->itemAt(1)->widget())->setBuddy(m_quantity);
    connect(m_quantity, &QComboBox::activated, this, &HistoryWindow::quantityPicked);
    controls->addWidget(m_quantity);
    auto *limitsLabel = new QLabel(QStringLiteral("&Axis from"), right);
    controls->addWidget(limitsLabel);
    m_low = new QLineEdit(right);
    m_low->setObjectName(QStringLiteral("lowLimit"));
    m_low->setPlaceholderText(QStringLiteral("auto"));
    m_low->setMaximumWidth(90);
    limitsLabel->setBuddy(m_low);
    controls->addWidget(m_low);
    controls->addWidget(new QLabel(QStringLiteral("to"), right));
    m_high = new QLineEdit(right);
    m_high->setObjectName(QStringLiteral("highLimit"));
    m_high->setPlaceholderText(QStringLiteral("auto"));
    m_high->setMaximumWidth(90);
    controls->addWidget(m_high);
    for (QLineEdit *edit : {m_low, m_high})
        connect(edit, &QLineEdit::editingFinished, this, &HistoryWindow::limitsTyped);
    m_fit = new QPushButton(QStringLiteral("&Fit"), right);
    m_fit->setObjectName(QStringLiteral("fitButton"));
    m_fit->setToolTip(QStringLiteral("Fit the value axis to the readings in view"));
    connect(m_fit, &QPushButton::clicked, this, [this] {
        m_low->clear();
        m_high->clear();
        limitsTyped();
    });
    controls->addWidget(m_fit);
    column->addLayout(controls);

    m_progress = new QProgressBar(right);
    m_progress->setObjectName(QStringLiteral("loadProgress"));
    m_progress->setFormat(QStringLiteral("Reading the session: %p %"));
    m_progress->hide();
    column->addWidget(m_progress);

    m_chart = new HistoryChart(right);
    m_chart->setObjectName(QStringLiteral("chart"));
    column->addWidget(m_chart, 1);
    connect(m_chart, &HistoryChart::viewChanged, this, &HistoryWindow::updateTexts);
    connect(m_chart, &HistoryChart::pointedChanged, this, &HistoryWindow::updateReadout);

    m_readout = new QLabel(right);
    m_readout->setObjectName(QStringLiteral("readoutLabel"));
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_readout);
    m_status = new QLabel(right);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    column->addWidget(m_status);

    m_splitter->addWidget(m_sessions);
    m_splitter->addWidget(right);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({360, 740});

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
    if (!m_data)
        return std::nullopt;
    return m_data->summary.id;
}

const Series *HistoryWindow::shownSeries() const
{
    if (!m_data || m_series >= m_data->series().size())
        return nullptr;
    return &m_data->series()[m_series];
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
    m_message = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Ampertrace"), text,
                                QMessageBox::Ok, this);
    m_message->setObjectName(QStringLiteral("historyMessage"));
    m_message->setAttribute(Qt::WA_DeleteOnClose);
    m_message->open();
}

void HistoryWindow::openSession(std::int64_t id)
{
    stopLive();
    m_loadingId = id;
    m_status->setText(QStringLiteral("Reading session %1 …").arg(id));
    m_progress->setRange(0, 0);
    m_progress->show();
    m_progressTimer.start();
    // The result comes back on the loader's thread: handed over to this one.
    m_loader.start(m_journal.path, id, [this](SessionLoad load) {
        QMetaObject::invokeMethod(
            this, [this, load = std::move(load)] { loaded(load); }, Qt::QueuedConnection);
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

void HistoryWindow::loaded(const SessionLoad &load)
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
    m_data = load.data;
    m_series = m_data->mainSeries();
    m_limits.reset();
    m_low->clear();
    m_high->clear();
    m_status->clear();
    setWindowTitle(QStringLiteral("History: session %1").arg(m_data->summary.id));
    updateQuantities();
    m_chart->setMarkers(std::nullopt, std::nullopt);
    const ViewSpan whole = wholeSpan(m_data->firstMs(), m_data->lastMs());
    m_chart->setBounds(whole);
    ChartScene scene;
    scene.fromMs = whole.fromMs;
    scene.toMs = whole.toMs;
    m_chart->setScene(scene);
    updateScene();
    if (m_data->readingCount() == 0)
        m_status->setText(QStringLiteral("Session %1 holds no reading yet.").arg(id));
    // Select its row in the list.
    for (int i = 0; i < m_sessions->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_sessions->topLevelItem(i);
        if (item->data(SessionColumn, Qt::UserRole).toLongLong() == id)
            m_sessions->setCurrentItem(item);
    }
    if (sessionIsRecording(m_data->summary)) {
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

void HistoryWindow::refreshLive()
{
    if (!m_data)
        return;
    if (!m_liveReader.isOpen() && !m_liveReader.open(m_journal.path))
        return; // tried again at the next refresh
    std::vector<JournalEvent> events;
    std::optional<SessionSummary> summary;
    const std::int64_t oldFirst = m_data->firstMs();
    const std::int64_t oldLast = m_data->lastMs();
    const std::int64_t oldCount = m_data->readingCount();
    // Events and readings from one state of the file.
    if (!m_liveReader.beginSnapshot())
        return;
    bool read = static_cast<bool>(m_liveReader.sessionInfo(m_data->summary.id, summary)) &&
                summary && static_cast<bool>(m_liveReader.events(m_data->summary.id, events));
    if (read) {
        if (events.size() != m_data->events().size())
            m_data->setEvents(std::move(events));
        read = static_cast<bool>(m_liveReader.rowsAfter(m_data->summary.id, m_data->lastNumber(),
                                                        [this](const SessionRow &row) {
                                                            m_data->append(row);
                                                            return true;
                                                        }));
    }
    m_liveReader.endSnapshot();
    if (!read)
        return;
    const bool grew = m_data->readingCount() != oldCount;
    if (grew) {
        m_data->updateLevels();
        m_data->summary.readings = m_data->readingCount();
        m_data->summary.lastUtcMs = m_data->lastMs();
        const bool first = oldCount == 0;
        const ViewSpan whole = wholeSpan(m_data->firstMs(), m_data->lastMs());
        const ViewSpan view =
            first ? whole : followNewest(m_chart->view(), oldFirst, oldLast, m_data->lastMs());
        m_chart->setBounds(whole);
        if (first)
            m_series = m_data->mainSeries();
        updateQuantities();
        updateScene();
        m_chart->setView(view);
        m_chart->refresh();
        updateTexts();
    }
    summary->readings = m_data->readingCount();
    if (!sessionIsRecording(*summary)) {
        // Ended: what it holds is final.
        m_data->summary.end = summary->end;
        m_data->summary.ended = summary->ended;
        stopLive();
        reloadSessions();
    }
}

void HistoryWindow::updateQuantities()
{
    m_quantity->clear();
    if (!m_data)
        return;
    for (const Series &s : m_data->series())
        m_quantity->addItem(QStringLiteral("%1 (%2 readings)").arg(qs(s.quantity())).arg(s.size()));
    m_quantity->setCurrentIndex(static_cast<int>(m_series));
}

void HistoryWindow::quantityPicked(int index)
{
    if (!m_data || index < 0 || static_cast<std::size_t>(index) >= m_data->series().size())
        return;
    m_series = static_cast<std::size_t>(index);
    m_limits.reset();
    m_low->clear();
    m_high->clear();
    updateScene();
}

void HistoryWindow::limitsTyped()
{
    const Series *series = shownSeries();
    const std::string quantity = series ? series->quantity() : std::string();
    const std::optional<double> low = parseTypedValue(m_low->text().toStdString(), quantity);
    const std::optional<double> high = parseTypedValue(m_high->text().toStdString(), quantity);
    if (m_low->text().trimmed().isEmpty() || m_high->text().trimmed().isEmpty()) {
        m_limits.reset();
    } else if (low && high && *low < *high) {
        m_limits = ValueRange{*low, *high};
    } else {
        m_status->setText(QStringLiteral("The axis takes two values, the lower first, such as "
                                         "0.1 and 1.5, or 150 mV and 1.5 V."));
        return;
    }
    m_status->clear();
    updateScene();
}

void HistoryWindow::updateScene()
{
    ChartScene scene = m_chart->scene();
    scene.lanes.clear();
    if (const Series *series = shownSeries()) {
        ChartLane lane = laneOfSession(*m_data, *series);
        lane.limits = m_limits;
        scene.lanes.push_back(std::move(lane));
    }
    m_chart->setScene(std::move(scene));
    updateTexts();
}

void HistoryWindow::updateTexts()
{
    const ViewSpan view = m_chart->view();
    m_span->setText(m_data ? qs(spanText(view.fromMs, view.toMs)) : QString());
}

void HistoryWindow::updateReadout()
{
    const std::optional<HistoryChart::Pointed> pointed = m_chart->pointed();
    const ChartScene &scene = m_chart->scene();
    if (!pointed || pointed->lane >= scene.lanes.size() || !scene.lanes[pointed->lane].series) {
        m_readout->clear();
        return;
    }
    const Series &series = *scene.lanes[pointed->lane].series;
    const std::size_t i = pointed->index;
    const QString value = series.isOverload(i)
                              ? QStringLiteral("OL (overload)")
                              : qs(valueWithUnit(series.value(i), series.quantity()));
    m_readout->setText(
        QStringLiteral("%1   %2   #%3")
            .arg(qs(localDateTimeText(series.time(i), ClockPrecision::Milliseconds)), value)
            .arg(series.number(i)));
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

void HistoryWindow::reloadSessions()
{
    if (m_listing)
        return;
    if (m_lister.joinable())
        m_lister.join();
    m_listing = true;
    m_lister = std::thread([this, path = m_journal.path] {
        SessionListing listing = listSessions(path);
        QMetaObject::invokeMethod(
            this, [this, listing = std::move(listing)] { listed(listing); }, Qt::QueuedConnection);
    });
}

void HistoryWindow::listed(const SessionListing &listing)
{
    m_listing = false;
    m_sessions->clear();
    m_listed = listing.sessions;
    if (!listing.status) {
        const QString text =
            QStringLiteral("The journal cannot be read.\n%1").arg(qs(listing.status.text));
        if (std::exchange(m_openNewestWhenListed, false))
            tell(text);
        else
            m_status->setText(text);
        emit sessionsListed();
        return;
    }
    if (std::exchange(m_openNewestWhenListed, false))
        QTimer::singleShot(0, this, &HistoryWindow::openNewest);
    const std::int64_t own = m_journal.recordingSession ? m_journal.recordingSession() : 0;
    for (const ListedSession &s : listing.sessions) {
        ListedSession shown = s;
        shown.live = s.live || (own != 0 && own == s.summary.id);
        auto *item = new QTreeWidgetItem(m_sessions);
        item->setData(SessionColumn, Qt::UserRole, QVariant::fromValue<qlonglong>(s.summary.id));
        item->setText(SessionColumn, QString::number(s.summary.id));
        item->setText(StartColumn,
                      qs(localDateTimeText(s.summary.startedMs, ClockPrecision::Seconds)));
        const std::int64_t until =
            s.summary.readings > 0 ? s.summary.lastUtcMs : s.summary.startedMs;
        item->setText(DurationColumn,
                      qs(durationText(std::max<std::int64_t>(0, until - s.summary.startedMs))));
        item->setText(ReadingsColumn, QString::number(s.summary.readings));
        item->setTextAlignment(ReadingsColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(PortColumn, qs(s.summary.info.port));
        item->setToolTip(PortColumn, qs(s.summary.info.port));
        item->setText(KindColumn, s.summary.info.simulated ? QStringLiteral("SIMULATED")
                                                           : QStringLiteral("real"));
        item->setText(SourceColumn, qs(s.summary.info.source));
        item->setText(EndColumn, qs(endText(shown)));
        if (shown.live) {
            QFont bold = item->font(EndColumn);
            bold.setBold(true);
            item->setFont(EndColumn, bold);
        }
        if (shownSession() == s.summary.id)
            m_sessions->setCurrentItem(item);
    }
    emit sessionsListed();
}

void HistoryWindow::closeEvent(QCloseEvent *event)
{
    QSettings settings = windowSettings();
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("splitter"), m_splitter->saveState());
    stopLive();
    QMainWindow::closeEvent(event);
}

} // namespace ampertrace
