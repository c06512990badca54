#include "history/statistics_panel.h"

#include "history/file_painter.h"
#include "history/local_time.h"
#include "history/statistics.h"
#include "log/iso_time.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// Never narrower than its text.
QWidget *whole(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Minimum, widget->sizePolicy().verticalPolicy());
    return widget;
}

} // namespace

StatisticsPanel::StatisticsPanel(std::function<ViewSpan()> span, QWidget *parent)
    : QWidget(parent), m_span(std::move(span))
{
    auto *statistics = new QVBoxLayout(this);
    statistics->setContentsMargins(4, 0, 4, 4);
    auto *statisticsBar = new QHBoxLayout;
    m_spanLabel = new QLabel(this);
    m_spanLabel->setObjectName(QStringLiteral("statisticsSpan"));
    m_spanLabel->setWordWrap(true);
    statisticsBar->addWidget(m_spanLabel, 1);
    auto *copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName(QStringLiteral("copyStatisticsButton"));
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(text()); });
    statisticsBar->addWidget(whole(copy));
    auto *save = new QPushButton(QStringLiteral("&Save as JSON…"), this);
    save->setObjectName(QStringLiteral("saveStatisticsButton"));
    connect(save, &QPushButton::clicked, this, &StatisticsPanel::saveAsked);
    statisticsBar->addWidget(whole(save));
    statistics->addLayout(statisticsBar);
    m_table = new StatisticsTable(this);
    m_table->setObjectName(QStringLiteral("statisticsTable"));
    statistics->addWidget(m_table, 1);
}

void StatisticsPanel::showFigures(const std::vector<HistoryLane> &lanes, bool marked)
{
    m_figures.clear();
    const ViewSpan span = m_span();
    m_spanLabel->setText(lanes.empty() ? QString()
                                       : (marked ? QStringLiteral("Between the markers: %1")
                                                 : QStringLiteral("In view: %1"))
                                             .arg(qs(spanText(span.fromMs, span.toMs))));
    // Each session's quantities once, the one with most readings first; then
    // the derived lanes.
    std::set<const SessionData *> counted;
    for (const HistoryLane &lane : lanes) {
        if (lane.derived) {
            m_figures.push_back({lane.name(), std::nullopt,
                                 statisticsBetween(lane.shown(), span.fromMs, span.toMs)});
            continue;
        }
        if (!counted.insert(lane.data.get()).second)
            continue;
        std::vector<LaneStatistics> rows;
        for (const Series &s : lane.data->series()) {
            SpanStatistics figures = statisticsBetween(s, span.fromMs, span.toMs);
            if (figures.count + figures.overloads > 0)
                rows.push_back(
                    {laneName(lane.data->summary.id, s, lane.data->summary.info.simulated),
                     lane.data->summary.id, std::move(figures)});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto &x, const auto &y) {
            return x.figures.count + x.figures.overloads > y.figures.count + y.figures.overloads;
        });
        for (LaneStatistics &row : rows)
            m_figures.push_back(std::move(row));
    }

    // Times of day alone where the span lies in one day: its text above names it.
    m_table->showFigures(m_figures, localDateText(span.fromMs) == localDateText(span.toMs));
}

QString StatisticsPanel::text() const
{
    const ViewSpan span = m_span();
    std::string text = spanText(span.fromMs, span.toMs) + "\n";
    for (const LaneStatistics &row : m_figures)
        text += "\n" + row.lane + "\n" + statisticsText(row.figures);
    return qs(text);
}

WriteResult StatisticsPanel::save(const QString &path) const
{
    const ViewSpan span = m_span();
    std::string json = "{\"from\":\"" + isoLocalTime(span.fromMs) + "\",\"to\":\"" +
                       isoLocalTime(span.toMs) + "\",\"statistics\":[";
    for (std::size_t i = 0; i < m_figures.size(); ++i) {
        const LaneStatistics &row = m_figures[i];
        std::string lane;
        for (const char c : row.lane)
            lane += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        json += (i == 0 ? "{" : ",{") + std::string("\"lane\":\"") + lane + "\",\"session\":" +
                (row.session ? std::to_string(*row.session) : std::string("null")) + "," +
                statisticsJson(row.figures).substr(1);
    }
    json += "]}\n";
    return writeFileReplacing(pathFromUtf8(path.toStdString()), json);
}

int StatisticsPanel::wholeHeight() const
{
    return sizeHint().height() - m_table->sizeHint().height() + m_table->wholeHeight();
}

} // namespace ampertrace
