#include "app/program_alarms.h"

#include "alarm/alarm_dialog.h"
#include "alarm/alarm_grid_view.h"
#include "alarm/alarm_notification.h"
#include "alarm/alarm_panel_view.h"
#include "alarm/alarm_settings.h"
#include "alarm/desktop_notification.h"
#include "decoder/unit_scale.h"
#include "log/log_writers.h"
#include "log/stamp_clock.h"
#include "platform/grid/data_grid.h"

#include <QAction>
#include <QPushButton>
#include <QWidget>

#include <cstdio>

namespace ampertrace
{

std::vector<AlarmLimit> alarmLimitsInSettings()
{
    QSettings settings = alarmSettings();
    std::vector<std::string> refused;
    std::vector<AlarmLimit> limits = readAlarmLimits(settings, &refused);
    for (const std::string &why : refused)
        std::fprintf(stderr, "ampertrace: left out: %s\n", why.c_str());
    return limits;
}

ProgramAlarms::ProgramAlarms(ShowForm &panel, DataGrid &grid, const StampClock &clock,
                             Outputs outputs, QWidget &window, QObject *parent)
    : QObject(parent), m_clock(clock), m_window(window)
{
    if (!outputs.sound) {
        m_ownSound = std::make_unique<SystemBell>();
        outputs.sound = m_ownSound.get();
    }
    if (!outputs.notifier) {
        m_ownNotifier = std::make_unique<DesktopNotifier>();
        outputs.notifier = m_ownNotifier.get();
    }
    m_sound = outputs.sound;
    m_notifier = outputs.notifier;

    m_panelView = new AlarmPanelView(panel, this);
    m_gridView = std::make_unique<AlarmGridView>(grid.cells());

    m_dialogAction = new QAction(QStringLiteral("&Alarms\u2026"), this);
    m_dialogAction->setObjectName(QStringLiteral("alarmsAction"));
    // Ctrl+L adds a lane in the history window; Ctrl+Shift+L means nothing elsewhere.
    m_dialogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    m_dialogAction->setShortcutContext(Qt::WindowShortcut);
    m_dialogAction->setToolTip(QStringLiteral("The limits that raise alarms, and how each stands"));
    connect(m_dialogAction, &QAction::triggered, this, &ProgramAlarms::openDialog);

    m_acknowledgeAction = new QAction(QStringLiteral("Ac&knowledge Alarms"), this);
    m_acknowledgeAction->setObjectName(QStringLiteral("alarmAcknowledgeAction"));
    // Ctrl+K deletes to the end of the line in a text box with the focus; with
    // Shift it is nobody's.
    m_acknowledgeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    m_acknowledgeAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_acknowledgeAction, &QAction::triggered, this, [this] { acknowledgeAll(); });

    m_muteAction = new QAction(QStringLiteral("Mute Alarm &Sounds"), this);
    m_muteAction->setObjectName(QStringLiteral("alarmMuteAction"));
    m_muteAction->setCheckable(true);
    m_muteAction->setToolTip(
        QStringLiteral("No sound when an alarm is raised, until the program ends; the panel, "
                       "the data grid and the desktop's notifications still tell it"));

    QPushButton *button = m_panelView->acknowledgeButton();
    button->setToolTip(
        QStringLiteral("Acknowledge every alarm that waits (%1)")
            .arg(m_acknowledgeAction->shortcut().toString(QKeySequence::NativeText)));
    connect(button, &QPushButton::clicked, this, [this] { acknowledgeAll(); });
}

ProgramAlarms::~ProgramAlarms()
{
    delete m_dialog;
}

void ProgramAlarms::follow(AlarmMonitor &monitor)
{
    m_monitor = &monitor;
    refresh();
}

void ProgramAlarms::setLimits(const std::vector<AlarmLimit> &limits)
{
    QSettings settings = alarmSettings();
    writeAlarmLimits(settings, limits);
    m_monitor->setLimits(limits);
    m_gridView->follow(*m_monitor);
    refresh();
}

int ProgramAlarms::acknowledgeAll()
{
    return m_monitor->acknowledgeAll(m_clock.moment().utcMs);
}

void ProgramAlarms::openDialog()
{
    if (!m_dialog) {
        m_dialog = new AlarmsDialog(
            [this](const std::vector<AlarmLimit> &limits) { setLimits(limits); }, &m_window);
        connect(m_dialog, &AlarmsDialog::acknowledgeClicked, this, [this] { acknowledgeAll(); });
        m_dialog->showAlarms(*m_monitor);
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

AlarmsDialog *ProgramAlarms::dialog() const
{
    return m_dialog;
}

void ProgramAlarms::closeDialog()
{
    if (m_dialog)
        m_dialog->close();
}

void ProgramAlarms::recordStored(const StoredRecord &stored)
{
    const DataRecord &record = stored.record;
    m_shownQuantity =
        std::string(baseValueOf(record.value, record.unit, isOverloadText(record.data)).unit);
    // The row of the reading is there now: the alarms it raised mark it.
    for (const AlarmEvent &raised : m_toMark)
        m_gridView->raised(raised);
    m_toMark.clear();
    // Without limits the panel shows nothing of alarms: setting the limits
    // shows it again (refresh).
    if (!m_monitor->empty())
        m_panelView->show(*m_monitor, m_shownQuantity);
}

void ProgramAlarms::logCleared(LogClearCause)
{
    m_toMark.clear();
    m_gridView->logCleared();
}

void ProgramAlarms::alarmChanged(const AlarmEvent &event, const AlarmMonitor &)
{
    if (event.kind == AlarmEvent::Kind::Raised) {
        if (m_gridView->rowOf(event.number) != 0)
            m_gridView->raised(event);
        else
            m_toMark.push_back(event); // marked once its row shows
        if (!m_muteAction->isChecked())
            m_sound->play();
        m_notifier->notify(event);
    }
    m_gridView->follow(*m_monitor);
    refresh();
}

void ProgramAlarms::refresh()
{
    if (!m_monitor)
        return;
    m_panelView->show(*m_monitor, m_shownQuantity);
    m_acknowledgeAction->setEnabled(m_monitor->needsAcknowledging());
    if (m_dialog)
        m_dialog->showAlarms(*m_monitor);
}

} // namespace ampertrace
