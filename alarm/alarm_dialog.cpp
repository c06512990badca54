#include "alarm/alarm_dialog.h"

#include "alarm/alarm_json.h"
#include "alarm/alarm_limit_dialog.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_settings.h"
#include "alarm/alarm_view_look.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ampertrace
{

namespace
{

const QString kGeometryKey = QStringLiteral("alarmsWindow/geometry");

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *made = new QPushButton(text, parent);
    made->setObjectName(QLatin1String(name));
    // Enter belongs to the list (it edits), not to a default button.
    made->setAutoDefault(false);
    made->setDefault(false);
    return made;
}

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QString boundCell(const std::optional<double> &bound, const std::string &quantity)
{
    return bound ? QString::fromStdString(boundText(*bound, quantity)) : QStringLiteral("none");
}

} // namespace

AlarmsDialog::AlarmsDialog(std::function<void(const std::vector<AlarmLimit> &)> changed,
                           QWidget *parent)
    : QDialog(parent), m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("AlarmsDialog"));
    setWindowTitle(QStringLiteral("Alarms"));
    setSizeGripEnabled(true);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("alarmTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Quantity"), QStringLiteral("Low"),
                                        QStringLiteral("High"), QStringLiteral("Deadband"),
                                        QStringLiteral("State")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(StateColumn, QHeaderView::Stretch);

    m_add = button(QStringLiteral("&Add\u2026"), "alarmAdd", this);
    m_add->setToolTip(QStringLiteral("A new limit (Insert)"));
    m_edit = button(QStringLiteral("&Edit\u2026"), "alarmEdit", this);
    m_edit->setToolTip(QStringLiteral("Change the selected limit (Enter, F2)"));
    m_remove = button(QStringLiteral("&Remove"), "alarmRemove", this);
    m_remove->setToolTip(QStringLiteral("Remove the selected limit (Delete)"));
    m_acknowledge = button(QStringLiteral("Ac&knowledge"), "alarmsAcknowledge", this);
    m_acknowledge->setToolTip(QStringLiteral("Acknowledge every alarm that waits"));
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->setObjectName(QStringLiteral("alarmsClose"));
    for (QAbstractButton *b : close->buttons())
        if (auto *push = qobject_cast<QPushButton *>(b))
            push->setAutoDefault(false);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(m_add, &QPushButton::clicked, this, &AlarmsDialog::addLimit);
    connect(m_edit, &QPushButton::clicked, this, &AlarmsDialog::editLimit);
    connect(m_remove, &QPushButton::clicked, this, &AlarmsDialog::removeLimit);
    connect(m_acknowledge, &QPushButton::clicked, this, &AlarmsDialog::acknowledgeClicked);
    // A double click on a row edits it (not an activation, which some
    // desktops give a single click).
    connect(m_table, &QTableWidget::doubleClicked, this, [this] { editLimit(); });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &AlarmsDialog::selectionChanged);

    const auto key = [this](QWidget *where, QList<QKeySequence> keys, Qt::ShortcutContext context,
                            auto act) {
        auto *action = new QAction(where);
        action->setShortcuts(keys);
        action->setShortcutContext(context);
        connect(action, &QAction::triggered, this, act);
        where->addAction(action);
    };
    key(this, {Qt::Key_Insert}, Qt::WidgetWithChildrenShortcut, [this] { addLimit(); });
    key(this, {Qt::Key_F2}, Qt::WidgetWithChildrenShortcut, [this] { editLimit(); });
    key(this, {QKeySequence::Delete}, Qt::WidgetWithChildrenShortcut, [this] { removeLimit(); });
    // Enter edits the row while the list has the keyboard; elsewhere it is the buttons'.
    key(m_table, {Qt::Key_Return, Qt::Key_Enter}, Qt::WidgetShortcut, [this] { editLimit(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    buttons->addWidget(m_acknowledge);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    layout->addWidget(close);

    resize(620, 300);
    restoreGeometry(alarmSettings().value(kGeometryKey).toByteArray());
    selectionChanged();
    m_acknowledge->setEnabled(false);
}

void AlarmsDialog::showAlarms(const AlarmMonitor &monitor)
{
    const int selected = selectedRow();
    const std::string selectedQuantity =
        selected >= 0 && selected < static_cast<int>(m_limits.size())
            ? m_limits[static_cast<std::size_t>(selected)].quantity
            : std::string();
    m_limits.clear();
    m_table->setRowCount(static_cast<int>(monitor.statuses().size()));
    int row = 0;
    for (const AlarmStatus &status : monitor.statuses()) {
        const AlarmLimit &limit = status.limit;
        m_limits.push_back(limit);
        m_table->setItem(row, QuantityColumn, cell(QString::fromStdString(limit.quantity)));
        m_table->setItem(row, LowColumn, cell(boundCell(limit.low, limit.quantity)));
        m_table->setItem(row, HighColumn, cell(boundCell(limit.high, limit.quantity)));
        m_table->setItem(row, DeadbandColumn,
                         cell(QStringLiteral("%1 %").arg(limit.deadbandPercent)));
        QTableWidgetItem *state = cell(QString::fromStdString(alarmStatusText(status)));
        if (status.state == AlarmState::Active) {
            state->setBackground(QColor::fromRgba(kAlarmRed));
            state->setForeground(QColor::fromRgba(kAlarmOnRed));
        } else if (status.state == AlarmState::ClearedUnacknowledged) {
            state->setBackground(QColor::fromRgba(kAlarmCleared));
            state->setForeground(QColor::fromRgba(kAlarmOnCleared));
        }
        m_table->setItem(row, StateColumn, state);
        ++row;
    }
    m_acknowledge->setEnabled(monitor.needsAcknowledging());
    if (!selectedQuantity.empty())
        selectQuantity(selectedQuantity);
    else if (!m_limits.empty() && m_table->currentRow() < 0)
        m_table->selectRow(0);
    selectionChanged();
}

AlarmLimitDialog *AlarmsDialog::editor() const
{
    // A closed editor is deleted later, by the event loop.
    return m_editor && m_editor->isVisible() ? m_editor.data() : nullptr;
}

int AlarmsDialog::selectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.front().topRow();
}

void AlarmsDialog::selectQuantity(const std::string &quantity)
{
    for (std::size_t i = 0; i < m_limits.size(); ++i)
        if (m_limits[i].quantity == quantity)
            m_table->selectRow(static_cast<int>(i));
}

void AlarmsDialog::selectionChanged()
{
    const bool one = selectedRow() >= 0;
    m_edit->setEnabled(one);
    m_remove->setEnabled(one);
}

void AlarmsDialog::addLimit()
{
    openEditor(std::nullopt, -1);
}

void AlarmsDialog::editLimit()
{
    const int row = selectedRow();
    if (row >= 0 && row < static_cast<int>(m_limits.size()))
        openEditor(m_limits[static_cast<std::size_t>(row)], row);
}

void AlarmsDialog::removeLimit()
{
    const int row = selectedRow();
    if (row < 0 || row >= static_cast<int>(m_limits.size()))
        return;
    std::vector<AlarmLimit> limits = m_limits;
    limits.erase(limits.begin() + row);
    m_changed(limits);
}

void AlarmsDialog::openEditor(std::optional<AlarmLimit> limit, int row)
{
    if (editor())
        return;
    std::vector<std::string> taken;
    for (const AlarmLimit &kept : m_limits)
        taken.push_back(kept.quantity);
    auto *editor = new AlarmLimitDialog(std::move(limit), std::move(taken), this);
    m_editor = editor;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::accepted, this, [this, editor, row] {
        std::vector<AlarmLimit> limits = m_limits;
        const AlarmLimit edited = editor->limit();
        if (row >= 0 && row < static_cast<int>(limits.size()))
            limits[static_cast<std::size_t>(row)] = edited;
        else
            limits.push_back(edited);
        const std::string quantity = edited.quantity;
        m_changed(limits);
        selectQuantity(quantity);
    });
    // Modal to this window only: the program goes on recording and showing alarms.
    editor->open();
}

void AlarmsDialog::hideEvent(QHideEvent *event)
{
    QSettings settings = alarmSettings();
    settings.setValue(kGeometryKey, saveGeometry());
    QDialog::hideEvent(event);
}

} // namespace ampertrace
