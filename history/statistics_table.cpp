#include "history/statistics_table.h"

#include "decoder/value_units.h"
#include "history/local_time.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionHeader>

#include <algorithm>

#include <iterator>

namespace ampertrace
{

namespace
{

const char *const kFigureNames[] = {"Readings", "Overloads", "Mean",   "Std dev",   "Min",
                                    "Min at",   "Max",       "Max at", "Peak-peak", "First",
                                    "Last",     "Duration",  "Charge"};
static_assert(std::size(kFigureNames) == StatisticsTable::FigureCount);

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

StatisticsTable::StatisticsTable(QWidget *parent) : QTableWidget(FigureCount, 0, parent)
{
    QStringList names;
    for (const char *name : kFigureNames)
        names << QString::fromUtf8(name);
    setVerticalHeaderLabels(names);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Rows as high as a line of text needs, so that every figure shows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void StatisticsTable::showFigures(const std::vector<LaneStatistics> &lanes, bool oneDay)
{
    setColumnCount(static_cast<int>(lanes.size()));
    const ClockPrecision precision = ClockPrecision::Milliseconds;
    const auto time = [&](std::int64_t ms) {
        return qs(oneDay ? localClockText(ms, precision) : localDateTimeText(ms, precision));
    };
    for (int c = 0; c < static_cast<int>(lanes.size()); ++c) {
        const LaneStatistics &lane = lanes[static_cast<std::size_t>(c)];
        const SpanStatistics &s = lane.figures;
        setHorizontalHeaderItem(c, new QTableWidgetItem(qs(lane.lane)));
        const auto value = [&](const std::optional<double> &v) {
            return v ? qs(valueWithUnit(*v, s.quantity)) : QStringLiteral("-");
        };
        const auto at = [&](const std::optional<ReadingAt> &reading) {
            return reading
                       ? QStringLiteral("%1 (#%2)").arg(time(reading->utcMs)).arg(reading->number)
                       : QStringLiteral("-");
        };
        const auto moment = [&](const std::optional<std::int64_t> &ms) {
            return ms ? time(*ms) : QStringLiteral("-");
        };
        const QString cells[FigureCount] = {
            QString::number(s.count),
            QString::number(s.overloads),
            value(s.mean),
            value(s.stddev),
            value(s.min ? std::optional(s.min->value) : std::nullopt),
            at(s.min),
            value(s.max ? std::optional(s.max->value) : std::nullopt),
            at(s.max),
            value(s.peakToPeak()),
            moment(s.firstMs),
            moment(s.lastMs),
            qs(durationText(s.durationMs())),
            s.chargeAh ? qs(chargeText(*s.chargeAh)) : QStringLiteral("-"),
        };
        for (int r = 0; r < FigureCount; ++r) {
            auto *item = new QTableWidgetItem(cells[r]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setItem(r, c, item);
        }
    }
}

int StatisticsTable::wholeHeight() const
{
    // The header's height whether or not it has sections yet.
    QStyleOptionHeader option;
    option.initFrom(horizontalHeader());
    option.text = QStringLiteral("Session 1: V");
    const int header = std::max(
        horizontalHeader()->sizeHint().height(),
        style()
            ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), horizontalHeader())
            .height());
    int height = header + 2 * frameWidth() + FigureCount * verticalHeader()->defaultSectionSize();
    if (horizontalScrollBar()->isVisible())
        height += horizontalScrollBar()->sizeHint().height();
    return height;
}

} // namespace ampertrace
