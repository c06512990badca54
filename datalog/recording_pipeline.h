// The data log as a listener of the recording chain: each record the chain
// makes is stored in the log, gets its row on top of the data grid, goes onto
// the meter panel and is a step of MIN, MAX and the charts; at 50000 records
// the user is asked to save, once the whole chain has the record, and the log
// is cleared through the chain. The data window's toolbar clears, saves,
// exports and prints the log through the same object.
#pragma once

#include "log/log_state.h"
#include "log/record_listener.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ampertrace
{

struct WriteResult;
class DataForm;
class PageOperations;
class RecordMaker;
class SavePathPrompt;
class ShowForm;
class StampClock;
class UserPrompts;

// Texts of the messages the data log shows; the box is titled "Ampertrace".
inline constexpr const char *kPleaseSaveText = "Please save data!";
inline constexpr const char *kSaveErrorText = "save data error!";
inline constexpr const char *kExportErrorText = "export data error!";

class RecordingPipeline : public QObject, public RecordListener
{
    Q_OBJECT

public:
    // Everything the pipeline uses besides the shared state and the windows;
    // each must outlive the pipeline.
    struct Services {
        SavePathPrompt *limitDialog = nullptr;   // the main window's file dialog
        SavePathPrompt *toolbarDialog = nullptr; // the data window's file dialog
        UserPrompts *prompts = nullptr;
        const StampClock *clock = nullptr;
        std::function<void()> resyncLink;
        // Stops reception while a dialog is open or a file is written, so
        // that no frame is recorded under it; resyncLink takes it up again.
        std::function<void()> pauseReception;
        std::function<void()> printDataReport;
        // True while the readings come from the virtual meter.
        std::function<bool()> readingsSimulated;
    };

    // Connects itself to the data window's toolbar.
    RecordingPipeline(LogState &state, PageOperations &pages, DataForm &form, ShowForm &panel,
                      Services services, QObject *parent = nullptr);

    // The maker of the chain whose records the log shows (the chain lists
    // the pipeline among its views): the log is cleared through it, and
    // restored records are followed by its numbers.
    void follow(RecordMaker &maker) { m_maker = &maker; }

    // A record of the chain: stored in the log, its row on top of the grid
    // (counter first), the reading on the panel with the record's texts,
    // the row's texts, MIN and MAX, the charts on the newest page; at the
    // limit, the question once the whole chain has the record.
    void recordStored(const StoredRecord &stored) override;
    // The chain's log was cleared: counter, grid and the panel chart go with it.
    void logCleared(LogClearCause cause) override;

    // Empties the log through the chain, so that everything following the
    // recording is told: the one way the log is cleared.
    void clearLog(LogClearCause cause = LogClearCause::User);

    // Puts records back into the empty log as they were recorded (oldest
    // first): grid rows newest on top, the counter, MIN and MAX, the newest
    // page on both charts. Recording then goes on from the next number.
    // `simulated`: they came from the virtual meter.
    void restoreLog(const std::vector<RestoredRecord> &records, bool simulated = false);

    // The data window's toolbar.
    void Toolbar1_ButtonClick(const QString &key);

    void setPrintDataReport(std::function<void()> print)
    {
        m_services.printDataReport = std::move(print);
    }

private:
    // MIN and MAX after a reading of `value` shown as `valueText` in `unit`.
    void keepMinMax(double value, const std::string &valueText, const std::string &unit);
    void reachLimit();
    void saveLog();
    void exportLog();
    // Asks the data window's dialog for a path, writes with `write` and says
    // `errorText` with the reason when that fails; then resyncs the link.
    void writeFromToolbar(std::string_view filter, const char *errorText,
                          const std::function<WriteResult(const std::string &)> &write);
    void printLog();
    void pauseReception();
    void resync();

    LogState &m_state;
    PageOperations &m_pages;
    DataForm &m_form;
    ShowForm &m_panel;
    Services m_services;
    RecordMaker *m_maker = nullptr;
};

} // namespace ampertrace
