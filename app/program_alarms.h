// Limit alarms in the program: what shows them and what sets them. The
// monitor is the recording chain's (recording/recording_chain.h), which
// tells the journal of every change before these views hear of it; the
// limits come from the user's settings and the Alarms window and apply at
// once. While an alarm waits to be acknowledged, the panel and the data grid
// show it; each raise rings the bell once (unless muted for this session)
// and goes to the desktop's notifications. Acknowledging (the panel's
// button, the key, the Alarms window) goes through the monitor, so it is
// journaled too.
#pragma once

#include "alarm/alarm_monitor.h"
#include "log/record_listener.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace ampertrace
{

class AlarmGridView;
class AlarmNotifier;
class AlarmPanelView;
class AlarmSound;
class AlarmsDialog;
class DataGrid;
class ShowForm;
class StampClock;

// The limits kept in the user's settings; those that cannot be read are left
// out, each said on standard error.
std::vector<AlarmLimit> alarmLimitsInSettings();

class ProgramAlarms : public QObject, public RecordListener, public AlarmListener
{
    Q_OBJECT

public:
    // How a raise is told besides the windows. Left empty, the program's
    // own: the system's bell and the desktop's notification service. Given
    // ones outlive the alarms.
    struct Outputs {
        AlarmSound *sound = nullptr;
        AlarmNotifier *notifier = nullptr;
    };

    // Shows the alarms on `panel` and `grid`, as a view of the recording
    // chain (which lists it among its record and alarm views); the Alarms
    // window opens over `window`.
    ProgramAlarms(ShowForm &panel, DataGrid &grid, const StampClock &clock, Outputs outputs,
                  QWidget &window, QObject *parent = nullptr);
    ~ProgramAlarms() override;

    // The chain's monitor, once the chain is made: the limits, the
    // acknowledging and what is shown go through it.
    void follow(AlarmMonitor &monitor);
    const AlarmMonitor &monitor() const { return *m_monitor; }
    // Keeps `limits` in the settings and applies them at once.
    void setLimits(const std::vector<AlarmLimit> &limits);
    // Acknowledges every alarm that waits; how many did.
    int acknowledgeAll();

    // The Alarms window: made when first opened.
    void openDialog();
    AlarmsDialog *dialog() const;
    void closeDialog();

    AlarmPanelView &panelView() const { return *m_panelView; }
    // "Alarms…" (Ctrl+Shift+L), "Acknowledge alarms" (Ctrl+Shift+K, enabled
    // while an alarm waits) and "Mute alarm sounds" (checkable, for this
    // session): the window adds them to its context menu.
    QAction *dialogAction() const { return m_dialogAction; }
    QAction *acknowledgeAction() const { return m_acknowledgeAction; }
    QAction *muteAction() const { return m_muteAction; }

    void recordStored(const StoredRecord &stored) override;
    void logCleared(LogClearCause cause) override;
    void alarmChanged(const AlarmEvent &event, const AlarmMonitor &monitor) override;

private:
    void refresh();

    const StampClock &m_clock;
    QWidget &m_window;
    AlarmMonitor *m_monitor = nullptr;
    std::unique_ptr<AlarmSound> m_ownSound;
    std::unique_ptr<AlarmNotifier> m_ownNotifier;
    AlarmSound *m_sound = nullptr;
    AlarmNotifier *m_notifier = nullptr;
    AlarmPanelView *m_panelView = nullptr;
    std::unique_ptr<AlarmGridView> m_gridView;
    QPointer<AlarmsDialog> m_dialog;
    QAction *m_dialogAction = nullptr;
    QAction *m_acknowledgeAction = nullptr;
    QAction *m_muteAction = nullptr;
    std::string m_shownQuantity; // of the newest reading, as its base unit
    // Raised by a reading whose grid row is not there yet: the chain tells
    // the alarms before it shows the record.
    std::vector<AlarmEvent> m_toMark;
};

} // namespace ampertrace
