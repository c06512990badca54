// Limit alarms in the program. The monitor follows the recording after the
// recording service (the journal has a reading before the alarm it raised)
// and tells the service, which journals every change; the limits come from
// the user's settings and the Alarms window and apply at once. While an
// alarm waits to be acknowledged, the panel and the data grid show it; each
// raise rings the bell once (unless muted for this session) and goes to the
// desktop's notifications. Acknowledging (the panel's button, the key, the
// Alarms window) goes through the monitor, so it is journaled too.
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
class RecordingPipeline;
class RecordingService;
class ShowForm;
class StampClock;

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

    // Follows `pipeline`'s records after those added before; `service` (none
    // without a journal or publishing) hears every change. The Alarms window
    // opens over `window`. Reads the limits from the settings.
    ProgramAlarms(RecordingPipeline &pipeline, RecordingService *service, ShowForm &panel,
                  DataGrid &grid, const StampClock &clock, Outputs outputs, QWidget &window,
                  QObject *parent = nullptr);
    ~ProgramAlarms() override;

    const AlarmMonitor &monitor() const { return m_monitor; }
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

    RecordingPipeline &m_pipeline;
    QPointer<RecordingService> m_service;
    const StampClock &m_clock;
    QWidget &m_window;
    AlarmMonitor m_monitor;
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
};

} // namespace ampertrace
