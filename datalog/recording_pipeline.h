// The recording pipeline and the data log's own operations: every accepted
// frame becomes a record in the log, a row at the top of the data grid and a
// step of MIN, MAX and the charts; at 50000 records the user is asked to save
// and the log is cleared. The data window's toolbar clears, saves, exports
// and prints the log through the same object.
#pragma once

#include "log_state.h"
#include "reading.h"
#include "receive_handler.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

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
        std::function<void()> printDataReport;
    };

    // Connects itself to the data window's toolbar.
    RecordingPipeline(LogState &state, PageOperations &pages, DataForm &form, ShowForm &panel,
                      Services services, QObject *parent = nullptr);

    // Before decoding: numbers the next record and opens its grid row.
    void openRecord();
    // After the panel shows the reading: fills the row, stores the record,
    // keeps MIN and MAX, follows with the charts and enforces the limit.
    void recordReading(const Reading &reading);

    // Empties the log: counter, grid and the panel chart go with it. The one
    // way the log is cleared.
    void clearLog();

    // The receive handler's steps after the frame is read: openRecord,
    // the panel's applyReading, recordReading.
    ReceiveSteps receiveSteps();

    // The data window's toolbar.
    void Toolbar1_ButtonClick(const QString &key);

    void setPrintDataReport(std::function<void()> print)
    {
        m_services.printDataReport = std::move(print);
    }

private:
    void keepMinMax(const Reading &reading);
    void reachLimit();
    void saveLog();
    void exportLog();
    // Asks the data window's dialog for a path, writes with `write` and says
    // `errorText` with the reason when that fails; then resyncs the link.
    void writeFromToolbar(std::string_view filter, const char *errorText,
                          const std::function<WriteResult(const std::string &)> &write);
    void printLog();
    void resync();

    LogState &m_state;
    PageOperations &m_pages;
    DataForm &m_form;
    ShowForm &m_panel;
    Services m_services;
};

} // namespace ampertrace
