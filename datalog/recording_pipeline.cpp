#include "datalog/recording_pipeline.h"

#include "datalog/data_form.h"
#include "datalog/user_prompts.h"
#include "decoder/unit_scale.h"
#include "log/extremes.h"
#include "log/log_writers.h"
#include "log/page_operations.h"
#include "log/record_maker.h"
#include "log/save_path_prompt.h"
#include "log/stamp_clock.h"
#include "panel/show_form.h"
#include "platform/grid/data_grid.h"
#include "platform/widgets/qt_text.h"

namespace ampertrace
{

namespace
{

// The grid's columns as the pipeline fills them.
enum GridColumn { kNumberColumn = 0, kFunctionColumn, kDataColumn, kUnitColumn, kTimeColumn };

} // namespace

RecordingPipeline::RecordingPipeline(LogState &state, PageOperations &pages, DataForm &form,
                                     ShowForm &panel, Services services, QObject *parent)
    : QObject(parent), m_state(state), m_pages(pages), m_form(form), m_panel(panel),
      m_services(std::move(services))
{
    connect(&m_form, &DataForm::Toolbar1_ButtonClick, this,
            &RecordingPipeline::Toolbar1_ButtonClick);
}

void RecordingPipeline::recordStored(const StoredRecord &stored)
{
    // The row and the counter first, as the meter's frame is numbered; the
    // log's numbers follow the chain's (both start again at a clearing).
    const std::int32_t number = m_state.log.openNextRecord();
    m_form.setRecordCount(number);
    DataGrid &grid = m_form.grid();
    grid.AddItem(QString::number(number), 1);
    grid.setRow(1);

    DataRecord &record = m_state.log.record(number);
    record = stored.record;
    if (m_services.readingsSimulated && m_services.readingsSimulated())
        m_state.log.markSimulated();
    if (stored.reading)
        m_panel.applyReading(*stored.reading, record);

    // A text the frame left unset leaves its cell empty, as the row is new.
    if (!stored.gridFunction.empty()) {
        grid.setCol(kFunctionColumn);
        grid.setText(fromView(stored.gridFunction));
    }
    grid.setCol(kDataColumn);
    grid.setText(QString::fromStdString(record.data));
    if (!stored.gridUnit.empty()) {
        grid.setCol(kUnitColumn);
        grid.setText(fromView(stored.gridUnit));
    }
    grid.setCol(kTimeColumn);
    grid.setText(QString::fromStdString(record.time));

    keepMinMax(record.value, record.data, record.unit);

    if (!m_state.page.pageBrowsing)
        m_pages.goNewestPage(PageCaller::Panel);

    // The question (a modal box, then perhaps the clearing) waits until the
    // whole chain has the record.
    if (number >= ReadingLog::kCapacity && m_maker)
        m_maker->afterHandOut([this] { reachLimit(); });
}

void RecordingPipeline::keepMinMax(double value, const std::string &valueText,
                                   const std::string &unit)
{
    // Compared in the base unit of the quantity, shown as the meter showed
    // it: the value text, a blank and its unit (".OL" too, as the meter's
    // display keeps the unit of the range that overloaded).
    const UnitScale scale = unitScale(unit);
    const ExtremesChange change =
        keepExtremes(m_state, valueInBaseUnit(value, scale), scale.quantity);
    const QString text = QString::fromStdString(unit.empty() ? valueText : valueText + ' ' + unit);
    if (change.max)
        m_panel.setMaxText(text);
    if (change.min)
        m_panel.setMinText(text);
}

void RecordingPipeline::reachLimit()
{
    if (m_services.prompts->askYesNo(kMessageTitle, kPleaseSaveText)) {
        const std::optional<std::string> path =
            m_services.limitDialog->askSavePath(std::string(kTextFileFilter));
        if (!path)
            return; // the log stays full until the user saves and clears it
        const WriteResult written =
            writeTextReport(m_state.log, *path, kDataReportTitle, *m_services.clock);
        if (!written) {
            // Clearing now would lose 50000 readings: keep the log full, so
            // the toolbar can still save it and "new" clear it.
            // Appended, not added up from temporaries: GCC 12 takes the
            // latter for an overflow (a false -Warray-bounds).
            std::string message(kSaveErrorText);
            message += '\n';
            message += written.error;
            m_services.prompts->showMessage(kMessageTitle, message);
            return;
        }
    }
    clearLog(LogClearCause::Limit);
    resync();
}

void RecordingPipeline::clearLog(LogClearCause cause)
{
    if (m_maker)
        m_maker->clear(cause); // tells this pipeline too
    else
        logCleared(cause);
}

void RecordingPipeline::logCleared(LogClearCause)
{
    m_state.log.clear();
    m_form.resetGrid();
    m_state.page.pageBrowsing = false;
    // The pointer readout finds no point on the empty chart, not the
    // readings of the cleared log; the next record sets the page again.
    m_state.page.pageCount = 0;
    m_panel.repaintChart();
    m_form.setRecordCount(0);
}

void RecordingPipeline::Toolbar1_ButtonClick(const QString &key)
{
    if (key == QLatin1String("new"))
        clearLog();
    else if (key == QLatin1String("save"))
        saveLog();
    else if (key == QLatin1String("to_xls"))
        exportLog();
    else if (key == QLatin1String("print"))
        printLog();
}

void RecordingPipeline::saveLog()
{
    writeFromToolbar(kTextFileFilter, kSaveErrorText, [this](const std::string &path) {
        return writeTextReport(m_state.log, path, kDataLoggerTitle, *m_services.clock);
    });
}

void RecordingPipeline::exportLog()
{
    writeFromToolbar(kCsvFileFilter, kExportErrorText,
                     [this](const std::string &path) { return writeCsvExport(m_state.log, path); });
}

void RecordingPipeline::writeFromToolbar(
    std::string_view filter, const char *errorText,
    const std::function<WriteResult(const std::string &)> &write)
{
    if (m_state.log.isEmpty())
        return;
    pauseReception();
    if (const auto path = m_services.toolbarDialog->askSavePath(std::string(filter))) {
        const WriteResult written = write(*path);
        if (!written)
            m_services.prompts->showMessage(kMessageTitle,
                                            std::string(errorText) + "\n" + written.error);
    }
    // The dialog and the writing kept the line unserved: realign at a pause.
    resync();
}

void RecordingPipeline::printLog()
{
    if (m_state.log.isEmpty())
        return;
    pauseReception();
    if (m_services.printDataReport)
        m_services.printDataReport();
    resync();
}

void RecordingPipeline::restoreLog(const std::vector<RestoredRecord> &records, bool simulated)
{
    if (records.empty() || !m_state.log.isEmpty())
        return;
    if (simulated)
        m_state.log.markSimulated();
    // The grid takes all rows at once, newest on top, as one insertion.
    QList<QStringList> rows;
    rows.reserve(static_cast<qsizetype>(records.size()));
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->record.number < 1 || it->record.number > ReadingLog::kCapacity)
            continue;
        rows.push_back({QString::number(it->record.number),
                        QString::fromStdString(it->gridFunction),
                        QString::fromStdString(it->record.data),
                        QString::fromStdString(it->gridUnit),
                        QString::fromStdString(it->record.time)});
    }
    for (const RestoredRecord &restored : records) {
        if (restored.record.number != m_state.log.recordCount() + 1)
            break; // numbers run 1, 2, 3 ... in a session; stop at a gap
        const std::int32_t number = m_state.log.openNextRecord();
        DataRecord &record = m_state.log.record(number);
        record = restored.record;
        keepMinMax(record.value, record.data, record.unit);
    }
    const std::int32_t count = m_state.log.recordCount();
    if (m_maker)
        m_maker->continueAfter(count);
    rows.erase(rows.begin(), rows.end() - count);
    m_form.grid().AddItems(rows, 1);
    m_form.grid().setRow(1);
    m_form.setRecordCount(count);
    m_state.page.pageBrowsing = false;
    m_pages.goNewestPage(PageCaller::Panel);
}

void RecordingPipeline::pauseReception()
{
    if (m_services.pauseReception)
        m_services.pauseReception();
}

void RecordingPipeline::resync()
{
    if (m_services.resyncLink)
        m_services.resyncLink();
}

} // namespace ampertrace
