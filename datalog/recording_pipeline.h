// The recording pipeline and the data log's own operations: every accepted
// frame becomes a record in the log, a row at the top of the data grid and a
// step of MIN, MAX and the charts; at 50000 records the user is asked to save
// and the log is cleared. The data window's toolbar clears, saves, exports
// and prints the log through the same object.
#pragma once

#include "decoder/reading.h"
#include "link/receive_handler.h"
#include "log/log_state.h"
#include "log/record_listener.h"
#include "log/record_maker.h"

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
class SavePathPrompt;
class ShowForm;
class StampClock;
class UserPrompts;

// Texts of the messages the data log shows; the box is titled "Ampertrace".
inline constexpr const char *kPleaseSaveText = "Please save data!";
inline constexpr const char *kSaveErrorText = "save data error!";
inline constexpr const char *kExportErrorText = "export data error!";

class RecordingPipeline : public QObject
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

    // Before decoding: opens the next record's grid row.
    void openRecord(const MeterFrame &frame = {});
    // After decoding: the record made from the reading (numbered, its texts
    // carried, stamped; those who follow the recording have it), then the
    // reading with the record's texts on the panel.
    void applyReading(const Reading &reading);
    // Fills the row, stores the record in the log (made now unless
    // applyReading made it), keeps MIN and MAX, follows with the charts and
    // enforces the limit.
    void recordReading(const Reading &reading);

    // Empties the log: counter, grid and the panel chart go with it. The one
    // way the log is cleared.
    void clearLog(LogClearCause cause = LogClearCause::User);

    // Puts records back into the empty log as they were recorded (oldest
    // first): grid rows newest on top, the counter, MIN and MAX, the newest
    // page on both charts. Recording then goes on from the next number.
    // `simulated`: they came from the virtual meter.
    void restoreLog(const std::vector<RestoredRecord> &records, bool simulated = false);

    // Told of every stored record and every clearing; each must outlive the
    // pipeline or be removed first.
    void addRecordListener(RecordListener *listener) { m_maker.addListener(*listener); }
    void removeRecordListener(RecordListener *listener) { m_maker.removeListener(*listener); }

    // The receive handler's steps after the frame is read: openRecord,
    // applyReading, recordReading.
    ReceiveSteps receiveSteps();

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
    void makeRecord(const Reading &reading);

    LogState &m_state;
    PageOperations &m_pages;
    DataForm &m_form;
    ShowForm &m_panel;
    Services m_services;
    RecordMaker m_maker;
    MeterFrame m_openFrame{}; // the frame of the record being made
    bool m_recordMade = false; // the open record has been made
};

} // namespace ampertrace
