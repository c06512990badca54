#include "meter_window.h"

#include "connect_form.h"
#include "graph_window_host.h"
#include "data_form.h"
#include "link_controller.h"
#include "locale_clock.h"
#include "print_data_report_default.h"
#include "qt_save_path_prompt.h"
#include "qt_serial_control.h"
#include "recording_pipeline.h"
#include "show_form.h"
#include "user_prompts.h"

#include <QCloseEvent>

namespace ampertrace
{

MeterWindow::MeterWindow(QWidget *parent) : MeterWindow(Services{}, parent) {}

MeterWindow::MeterWindow(Services services, QWidget *parent)
    : QWidget(parent), m_state(std::make_unique<LogState>()),
      m_pages(std::make_unique<PageOperations>(*m_state))
{
    setWindowTitle(QStringLiteral("Ampertrace"));
    setFixedSize(kWidth, kStripHeight + kPanelHeight);

    if (!services.clock) {
        m_ownClock = std::make_unique<LocaleClock>();
        services.clock = m_ownClock.get();
    }
    if (!services.prompts) {
        m_ownPrompts = std::make_unique<QtUserPrompts>();
        services.prompts = m_ownPrompts.get();
    }

    m_comm = new QtSerialControl(this);
    m_strip = new ConnectForm(this);
    m_strip->move(0, 0);
    m_panel = new ShowForm(*m_state, *m_pages, this);
    m_panel->move(0, kStripHeight);
    m_graph = new GraphWindowHost(*m_state, *m_pages, *m_panel, this);
    m_data = new DataForm(*services.clock, this);
    m_data->move(DataForm::kLeft, DataForm::kTop);
    if (!services.mainDialog) {
        m_ownMainDialog = std::make_unique<QtSavePathPrompt>(this);
        services.mainDialog = m_ownMainDialog.get();
    }
    if (!services.dataDialog) {
        m_ownDataDialog = std::make_unique<QtSavePathPrompt>(m_data);
        services.dataDialog = m_ownDataDialog.get();
    }

    LinkController::PanelLook look{[this] { m_panel->showOnline(); },
                                   [this] { m_panel->showOffline(); }};
    m_link = new LinkController(*m_comm, *m_strip, std::move(look), this);

    RecordingPipeline::Services recording;
    recording.limitDialog = services.mainDialog;
    recording.toolbarDialog = services.dataDialog;
    recording.prompts = services.prompts;
    recording.clock = services.clock;
    recording.resyncLink = [this] { m_link->resyncLink(); };
    recording.printDataReport = [this, clock = services.clock, prompts = services.prompts] {
        PrintDataReportOnDefaultPrinter(m_state->log, m_state->log.recordCount(), clock->now().date,
                                        [prompts](std::string_view text) {
                                            prompts->showMessage(kMessageTitle, std::string(text));
                                        });
    };
    m_pipeline =
        new RecordingPipeline(*m_state, *m_pages, *m_data, *m_panel, std::move(recording), this);

    // Each frame: numbered and given its grid row, decoded, shown on the
    // panel, then recorded from what the panel shows.
    m_link->setReceiveSteps(m_state->log, m_pipeline->receiveSteps());
}

MeterWindow::~MeterWindow()
{
    // The child windows refer to the shared state and the page operations (the
    // panel unregisters its chart from m_pages when destroyed), but QWidget
    // deletes children only after these members are gone: delete them first.
    delete m_pipeline;
    delete m_link;
    delete m_graph;
    delete m_data;
    delete m_panel;
    delete m_strip;
    delete m_comm;
}

void MeterWindow::closeEvent(QCloseEvent *event)
{
    // No frame is taken from here on.
    if (m_comm->portOpen())
        m_comm->setPortOpen(false);
    // The graph window is a window of its own: it goes with the program's.
    if (GraphForm *graph = m_graph->graphForm())
        graph->close();
    event->accept();
}

} // namespace ampertrace
