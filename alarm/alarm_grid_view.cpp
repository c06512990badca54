#include "alarm/alarm_grid_view.h"

#include "alarm/alarm_json.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_view_look.h"
#include "platform/grid/grid_model.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>

namespace ampertrace
{

namespace
{

// A red triangle pointing up (`up`) or down, 9 pixels wide.
QIcon triangle(bool up)
{
    constexpr int kSize = 9;
    QPixmap picture(kSize, kSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kAlarmRed));
    const QPolygonF shape = up ? QPolygonF({{0, kSize}, {kSize, kSize}, {kSize / 2.0, 0}})
                               : QPolygonF({{0, 0}, {kSize, 0}, {kSize / 2.0, kSize}});
    painter.drawPolygon(shape);
    return QIcon(picture);
}

} // namespace

AlarmGridView::AlarmGridView(GridModel &cells)
    : m_cells(cells), m_high(triangle(true)), m_low(triangle(false))
{
}

int AlarmGridView::rowOf(std::int32_t number) const
{
    // Newest on top, numbers one apart: the row follows from the top one's.
    bool ok = false;
    const int newest = m_cells.cell(1, 0).toInt(&ok);
    if (!ok)
        return 0;
    const int row = newest - number + 1;
    return m_cells.cell(row, 0) == QString::number(number) ? row : 0;
}

void AlarmGridView::raised(const AlarmEvent &raised)
{
    const int row = rowOf(raised.number);
    if (row == 0)
        return;
    AlarmStatus status;
    status.state = raised.to;
    status.bound = raised.bound;
    RowMark mark;
    mark.background = QColor::fromRgba(kAlarmRowBackground);
    mark.sign = raised.bound == AlarmBound::High ? m_high : m_low;
    mark.toolTip = QString::fromStdString(alarmShortText(status) + ": " + alarmEventText(raised));
    m_cells.setRowMark(row, mark);
    m_marks.push_back({raised.quantity, raised.number});
}

void AlarmGridView::follow(const AlarmMonitor &monitor)
{
    std::erase_if(m_marks, [&](const Mark &mark) {
        const AlarmStatus *status = monitor.statusOf(mark.quantity);
        if (status && needsAcknowledging(status->state))
            return false;
        if (const int row = rowOf(mark.number))
            m_cells.clearRowMark(row);
        return true;
    });
}

void AlarmGridView::logCleared()
{
    m_marks.clear();
}

} // namespace ampertrace
