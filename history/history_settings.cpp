#include "history/history_settings.h"

#include <QMainWindow>
#include <QSettings>
#include <QSplitter>

#include <algorithm>
#include <utility>

namespace ampertrace
{

namespace
{

QSettings windowSettings()
{
    return QSettings(QStringLiteral("ampertrace"), QStringLiteral("history"));
}

} // namespace

HistorySettings::HistorySettings(QMainWindow &window, Splitters splitters)
    : m_window(window), m_splitters(splitters)
{
    const QSettings settings = windowSettings();
    m_window.restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    // Splits kept from an earlier time; else set at the first show, when the
    // window has its size.
    m_splitsKept =
        m_splitters.across.restoreState(settings.value(QStringLiteral("splitter")).toByteArray());
    m_splitsKept = m_splitters.chart.restoreState(
                       settings.value(QStringLiteral("chartSplitter")).toByteArray()) &&
                   m_splitsKept;
    m_splitters.list.restoreState(settings.value(QStringLiteral("listSplitter")).toByteArray());
}

void HistorySettings::shown(const std::function<int()> &listWidth,
                            const std::function<int()> &statisticsHeight)
{
    if (std::exchange(m_splitsKept, true))
        return;
    // The list as wide as its columns, the statistics as high as their
    // figures; the chart takes the rest.
    const int width = listWidth();
    const int across = m_splitters.across.width() - m_splitters.across.handleWidth();
    m_splitters.across.setSizes({width, std::max(0, across - width)});
    const int height = statisticsHeight();
    const int down = m_splitters.chart.height() - m_splitters.chart.handleWidth();
    m_splitters.chart.setSizes({std::max(0, down - height), height});
}

void HistorySettings::keep()
{
    QSettings settings = windowSettings();
    settings.setValue(QStringLiteral("geometry"), m_window.saveGeometry());
    settings.setValue(QStringLiteral("splitter"), m_splitters.across.saveState());
    settings.setValue(QStringLiteral("chartSplitter"), m_splitters.chart.saveState());
    settings.setValue(QStringLiteral("listSplitter"), m_splitters.list.saveState());
}

CsvTimes HistorySettings::csvTimes()
{
    return windowSettings().value(QStringLiteral("csvTimes")).toString() == QStringLiteral("iso")
               ? CsvTimes::Iso
               : CsvTimes::Report;
}

void HistorySettings::keepCsvTimes(CsvTimes times)
{
    windowSettings().setValue(QStringLiteral("csvTimes"), times == CsvTimes::Iso
                                                              ? QStringLiteral("iso")
                                                              : QStringLiteral("report"));
}

} // namespace ampertrace
