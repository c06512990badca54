// The program's window: the connection strip across the top, the meter panel
// below it on the left and the data window on the right, sharing one reading
// log, page window and serial control; the recording pipeline joins them.
#pragma once

#include "connect_form.h"
#include "log_state.h"
#include "page_operations.h"
#include "show_form.h"

#include <QWidget>

#include <memory>

namespace ampertrace
{

class DataForm;
class LinkController;
class QtSerialControl;
class GraphWindowHost;
class RecordingPipeline;
class SavePathPrompt;
class StampClock;
class UserPrompts;
struct ReceiveSteps;

class MeterWindow : public QWidget
{
    Q_OBJECT

public:
    // The strip across the top, the panel below it.
    static constexpr int kWidth = ConnectForm::kSize.width();
    static constexpr int kStripHeight = ConnectForm::kSize.height();
    static constexpr int kPanelHeight = ShowForm::kHeight;

    // What the window asks the user through and tells the time by. Left
    // empty, the program's own: Qt's file dialogs and message boxes and the
    // system clock in the user's locale. Given ones outlive the window.
    struct Services {
        SavePathPrompt *mainDialog = nullptr; // the main window's CommonDialog1
        SavePathPrompt *dataDialog = nullptr; // the data window's CommonDialog1
        UserPrompts *prompts = nullptr;
        const StampClock *clock = nullptr;
    };

    explicit MeterWindow(QWidget *parent = nullptr);
    explicit MeterWindow(Services services, QWidget *parent = nullptr);
    ~MeterWindow() override;

    LogState &state() { return *m_state; }
    ConnectForm &connectForm() const { return *m_strip; }
    ShowForm &showForm() const { return *m_panel; }
    GraphWindowHost &graphWindow() const { return *m_graph; }
    DataForm &dataForm() const { return *m_data; }
    RecordingPipeline &pipeline() const { return *m_pipeline; }
    LinkController &link() const { return *m_link; }
    QtSerialControl &serialControl() const { return *m_comm; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<LogState> m_state;
    std::unique_ptr<PageOperations> m_pages;
    // The program's own services, where none were given.
    std::unique_ptr<StampClock> m_ownClock;
    std::unique_ptr<SavePathPrompt> m_ownMainDialog;
    std::unique_ptr<SavePathPrompt> m_ownDataDialog;
    std::unique_ptr<UserPrompts> m_ownPrompts;
    QtSerialControl *m_comm = nullptr;
    ConnectForm *m_strip = nullptr;
    ShowForm *m_panel = nullptr;
    GraphWindowHost *m_graph = nullptr; // opens the graph window from the panel
    DataForm *m_data = nullptr;
    LinkController *m_link = nullptr;
    RecordingPipeline *m_pipeline = nullptr;
};

} // namespace ampertrace
