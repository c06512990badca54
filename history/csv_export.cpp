#include "history/csv_export.h"

#include "decoder/unit_scale.h"
#include "history/history_settings.h"
#include "journal/journal.h"
#include "log/log_writers.h"
#include "log/streamed_output.h"

#include <QDir>
#include <QFileInfo>

#include <cctype>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// A quantity in a file name: letters only.
std::string fileWord(std::string_view quantity)
{
    if (quantity == "\u03A9")
        return "ohm";
    if (quantity == "\u00B0C")
        return "degC";
    if (quantity == "%")
        return "pct";
    std::string word;
    for (const char c : quantity)
        word += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '-';
    return word;
}

} // namespace

CsvExport::CsvExport(const std::vector<HistoryLane> &lanes, std::filesystem::path journal,
                     std::function<ViewSpan()> span, ExportPrompts &prompts,
                     std::function<void(const QString &)> tell)
    : m_lanes(lanes), m_journal(std::move(journal)), m_span(std::move(span)), m_prompts(prompts),
      m_tell(std::move(tell)), m_times(HistorySettings::csvTimes())
{
}

void CsvExport::ask()
{
    if (m_lanes.empty())
        return;
    // The way of writing times is chosen with the filter, and remembered.
    const QStringList filters = {
        QStringLiteral("CSV files, times as the report writes them (*.csv)"),
        QStringLiteral("CSV files, ISO 8601 times with milliseconds and UTC offset (*.csv)")};
    const std::optional<ChosenFile> chosen =
        m_prompts.askSaveFile(QStringLiteral("Export the readings of the span"), filters,
                              m_times == CsvTimes::Iso ? 1 : 0);
    if (!chosen)
        return;
    m_times = chosen->filter == 1 ? CsvTimes::Iso : CsvTimes::Report;
    HistorySettings::keepCsvTimes(m_times);
    write(chosen->path, m_times);
}

bool CsvExport::write(const QString &path, CsvTimes times)
{
    if (m_lanes.empty())
        return false;
    const ViewSpan span = m_span();
    Journal journal;
    if (const JournalStatus opened = journal.open(m_journal, Journal::OpenOptions{false});
        !opened) {
        m_tell(QStringLiteral("The journal cannot be read.\n%1").arg(qs(opened.text)));
        return false;
    }
    const QFileInfo chosen(path);
    for (std::size_t i = 0; i < m_lanes.size(); ++i) {
        const HistoryLane &lane = m_lanes[i];
        const Series &series = lane.shown();
        QString target = path;
        if (m_lanes.size() > 1) {
            const std::string word =
                lane.derived ? fileWord(derivedQuantity(lane.derived->operation(),
                                                        lane.derived->first().quantity(),
                                                        lane.derived->second().quantity()))
                             : "session" + std::to_string(lane.data->summary.id) + "-" +
                                   fileWord(series.quantity());
            target = chosen.dir().filePath(
                QStringLiteral("%1-%2-%3.%4")
                    .arg(chosen.completeBaseName())
                    .arg(i + 1)
                    .arg(qs(word))
                    .arg(chosen.suffix().isEmpty() ? QStringLiteral("csv") : chosen.suffix()));
        }
        const std::size_t first = series.firstAtOrAfter(span.fromMs);
        const std::size_t last = series.firstAfter(span.toMs);
        const bool simulated = lane.data->summary.info.simulated ||
                               (lane.second && lane.second->summary.info.simulated);
        StreamedOutput output(pathFromUtf8(target.toStdString()));
        CsvStream csv(output, times, simulated);
        WriteResult result = output.result();
        if (result && first < last) {
            // The journal's own records of the lane's readings: their texts as recorded.
            const std::int64_t session = lane.data->summary.id;
            const std::int32_t from = series.number(first);
            const std::int32_t to = series.number(last - 1);
            std::size_t next = first;
            const JournalStatus read =
                journal.recordsAfter(session, from - 1, to - from + 1, [&](JournalRecord &&r) {
                    while (next < last && series.number(next) < r.number)
                        ++next;
                    if (next >= last || series.number(next) != r.number)
                        return; // another quantity's reading
                    DataRecord record;
                    record.number = r.number;
                    record.time = std::move(r.time);
                    if (lane.derived) {
                        record.function =
                            derivedName(lane.derived->operation(), lane.derived->first().quantity(),
                                        lane.derived->second().quantity());
                        record.unit = series.quantity();
                        // No more digits than the finer of the two lanes shows.
                        record.value = series.decimals() ? roundedToDecimals(series.value(next),
                                                                             *series.decimals())
                                                         : series.value(next);
                        record.data = series.isOverload(next) ? std::string(kOverloadText) : "";
                    } else {
                        record.function = std::move(r.function);
                        record.unit = std::move(r.unit);
                        record.value = r.value;
                        record.data = std::move(r.data);
                    }
                    csv.add(std::move(record), r.utcMs);
                });
            if (!read)
                result = WriteResult::failure(read.text);
        }
        if (result) {
            csv.flush();
            result = output.finish();
        }
        if (!result) {
            m_tell(QStringLiteral("The readings could not be exported.\n%1").arg(qs(result.error)));
            return false;
        }
    }
    return true;
}

} // namespace ampertrace
