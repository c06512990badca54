#include "history/session_event_list.h"

#include "history/history_painter.h"
#include "history/local_time.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

SessionEventList::SessionEventList(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Event")});
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setToolTip(QStringLiteral("Picking an event (arrow keys, Enter or a click) "
                              "brings the chart to it"));
    // The arrow keys walk through the events; a click or Enter on the
    // current one brings it back into view.
    const auto pick = [this](const QTreeWidgetItem *item) {
        if (item)
            emit picked(item->data(0, Qt::UserRole).toLongLong());
    };
    connect(this, &QTreeWidget::currentItemChanged, this, pick);
    connect(this, &QTreeWidget::itemClicked, this, pick);
    connect(this, &QTreeWidget::itemActivated, this, pick);
}

void SessionEventList::showEvents(const std::vector<SessionEvent> &events)
{
    // The one picked stays picked as the list grows, and the view stays put.
    const QTreeWidgetItem *current = currentItem();
    const QVariant pickedAt = current ? current->data(0, Qt::UserRole) : QVariant();
    const QString pickedText = current ? current->text(1) : QString();
    const QSignalBlocker quiet(this);
    clear();
    for (const SessionEvent &e : events) {
        auto *item = new QTreeWidgetItem(this);
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(e.atMs));
        item->setText(0, qs(localDateTimeText(e.atMs, ClockPrecision::Milliseconds)));
        item->setText(1, qs(e.text));
        item->setToolTip(1, qs(e.text));
        if (e.alarm)
            item->setForeground(1, ChartColours::alarm(e.alarm->kind));
        if (pickedAt.isValid() && item->data(0, Qt::UserRole) == pickedAt &&
            item->text(1) == pickedText)
            setCurrentItem(item);
    }
}

} // namespace ampertrace
