// The Alarms window: the limits (quantity, low and high bound, deadband and
// how each stands now), with keys and buttons to add (Insert), edit (Enter,
// F2, a double click) and remove (Delete) them, and to acknowledge what
// waits. Each change goes out at once; the window keeps its size in the
// settings.
#pragma once

#include "alarm/alarm_limit.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QTableWidget;

namespace ampertrace
{

class AlarmLimitDialog;
class AlarmMonitor;

class AlarmsDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column { QuantityColumn, LowColumn, HighColumn, DeadbandColumn, StateColumn, ColumnCount };

    // `changed` takes the whole new list of limits after each change.
    explicit AlarmsDialog(std::function<void(const std::vector<AlarmLimit> &)> changed,
                          QWidget *parent = nullptr);

    // Shows the limits of `monitor` and how each stands.
    void showAlarms(const AlarmMonitor &monitor);
    const std::vector<AlarmLimit> &limits() const { return m_limits; }

    // The open editor of a limit, if any.
    AlarmLimitDialog *editor() const;

    // Opens the editor of a new limit, or of the selected one; removes the selected one.
    void addLimit();
    void editLimit();
    void removeLimit();

signals:
    // The Acknowledge button.
    void acknowledgeClicked();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void openEditor(std::optional<AlarmLimit> limit, int row);
    void selectionChanged();
    int selectedRow() const;
    void selectQuantity(const std::string &quantity);

    std::function<void(const std::vector<AlarmLimit> &)> m_changed;
    std::vector<AlarmLimit> m_limits;
    QTableWidget *m_table = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_acknowledge = nullptr;
    QPointer<AlarmLimitDialog> m_editor;
};

} // namespace ampertrace
