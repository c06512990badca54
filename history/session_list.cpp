#include "history/session_list.h"

#include "history/local_time.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// A session's lines where they grow while it is recorded. Of a damaged
// session neither its duration nor its readings can be counted: "?".
QString startLines(const SessionSummary &s, bool damaged = false)
{
    const std::int64_t until = s.readings > 0 ? s.lastUtcMs : s.startedMs;
    return QStringLiteral("%1\n%2").arg(
        qs(localDateTimeText(s.startedMs, ClockPrecision::Seconds)),
        damaged ? QStringLiteral("?")
                : qs(durationText(std::max<std::int64_t>(0, until - s.startedMs))));
}

// The second line of the readings' cell names how it ended.
QString readingsLines(const SessionSummary &s, const QString &ended, bool damaged = false)
{
    return QStringLiteral("%1\n%2")
        .arg(damaged ? QStringLiteral("?") : QString::number(s.readings))
        .arg(ended);
}

QString sourceLine(const SessionSummary &s)
{
    return (s.info.simulated ? QStringLiteral("SIMULATED, ") : QStringLiteral("real, ")) +
           qs(s.info.source);
}

constexpr int kLiveRole = Qt::UserRole + 1;

} // namespace

SessionList::SessionList(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setColumnCount(ColumnCount);
    setHeaderLabels({QStringLiteral("Session"), QStringLiteral("Start\nDuration"),
                     QStringLiteral("Readings\nEnded"), QStringLiteral("Port\nReadings, by")});
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // Made small, the list still shows which session and when; the rest
    // of a row is a sideways scroll away.
    setMinimumWidth(wholeWidth(2));
}

std::int64_t SessionList::sessionOf(const QTreeWidgetItem *item)
{
    return item ? item->data(SessionColumn, Qt::UserRole).toLongLong() : 0;
}

QTreeWidgetItem *SessionList::itemOf(std::int64_t id) const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (sessionOf(topLevelItem(i)) == id)
            return topLevelItem(i);
    return nullptr;
}

bool SessionList::anyLive() const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->data(SessionColumn, kLiveRole).toBool())
            return true;
    return false;
}

void SessionList::fill(QTreeWidgetItem &item, const ListedSession &session) const
{
    const SessionSummary &s = session.summary;
    item.setData(SessionColumn, Qt::UserRole, QVariant::fromValue<qlonglong>(s.id));
    item.setData(SessionColumn, kLiveRole, session.live);
    item.setText(SessionColumn, QString::number(s.id));
    item.setTextAlignment(SessionColumn, Qt::AlignRight | Qt::AlignTop);
    item.setText(StartColumn, startLines(s, session.damaged));
    item.setText(ReadingsColumn, readingsLines(s, qs(endText(session)), session.damaged));
    item.setTextAlignment(ReadingsColumn, Qt::AlignRight | Qt::AlignVCenter);
    item.setToolTip(ReadingsColumn,
                    session.damaged
                        ? QStringLiteral("Not every reading of this session can be read: the "
                                         "journal is damaged. Picking it shows what can be.")
                        : QString());
    QFont font = this->font();
    font.setBold(session.live);
    item.setFont(ReadingsColumn, font);
    // A long port (a bridge's name under /dev/serial/by-id) is shortened in
    // the middle to the width of the line under it, at least a short path's.
    const QString port = qs(s.info.port);
    const QString source = sourceLine(s);
    const QFontMetrics metrics(this->font());
    const int room = std::max(metrics.horizontalAdvance(source),
                              metrics.horizontalAdvance(QStringLiteral("/dev/ttyUSB00")));
    item.setText(PortColumn, QStringLiteral("%1\n%2").arg(
                                 metrics.elidedText(port, Qt::ElideMiddle, room), source));
    item.setToolTip(PortColumn, QStringLiteral("%1\n%2").arg(port, source));
}

void SessionList::setSessions(const std::vector<ListedSession> &sessions)
{
    bool same = topLevelItemCount() == static_cast<int>(sessions.size());
    for (std::size_t i = 0; same && i < sessions.size(); ++i)
        same = sessionOf(topLevelItem(static_cast<int>(i))) == sessions[i].summary.id;
    if (same) {
        for (std::size_t i = 0; i < sessions.size(); ++i)
            fill(*topLevelItem(static_cast<int>(i)), sessions[i]);
        return;
    }
    // Other sessions: the list anew, the pick and the scroll kept where they can be.
    const std::int64_t picked = sessionOf(currentItem());
    const int scrolled = verticalScrollBar()->value();
    clear();
    for (const ListedSession &s : sessions)
        fill(*new QTreeWidgetItem(this), s);
    if (QTreeWidgetItem *item = itemOf(picked))
        setCurrentItem(item);
    verticalScrollBar()->setValue(scrolled);
}

void SessionList::updateSession(const SessionSummary &summary)
{
    QTreeWidgetItem *item = itemOf(summary.id);
    if (!item)
        return;
    item->setText(StartColumn, startLines(summary));
    const QString ended = item->text(ReadingsColumn).section(u'\n', 1);
    item->setText(ReadingsColumn, readingsLines(summary, ended));
}

int SessionList::wholeWidth(int columns) const
{
    // The widest usual texts of each column, and the room around them.
    columns = std::clamp(columns, 0, static_cast<int>(ColumnCount));
    const QFontMetrics metrics(font());
    const QString samples[ColumnCount] = {
        QStringLiteral("99999"),
        qs(localDateTimeText(0, ClockPrecision::Seconds)),
        QStringLiteral("interrupted"),
        QStringLiteral("SIMULATED, recorder"),
    };
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < columns; ++c) {
        const QString title = headerItem()->text(c);
        int widest = metrics.horizontalAdvance(samples[c]);
        for (const QString &line : title.split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        width +=
            widest + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    }
    return width;
}

} // namespace ampertrace
