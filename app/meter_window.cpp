#include "meter_window.h"

#include "connect_form.h"
#include "graph_window_host.h"
#include "link_controller.h"
#include "qt_serial_control.h"
#include "show_form.h"

#include <QCloseEvent>

namespace ampertrace
{

MeterWindow::MeterWindow(QWidget *parent)
    : QWidget(parent), m_state(std::make_unique<LogState>()),
      m_pages(std::make_unique<PageOperations>(*m_state))
{
    setWindowTitle(QStringLiteral("Ampertrace"));
    setFixedSize(kWidth, kStripHeight + kPanelHeight);

    m_comm = new QtSerialControl(this);
    m_strip = new ConnectForm(this);
    m_strip->move(0, 0);
    m_panel = new ShowForm(*m_state, *m_pages, this);
    m_panel->move(0, kStripHeight);
    m_graph = new GraphWindowHost(*m_state, *m_pages, *m_panel, this);

    LinkController::PanelLook look{[this] { m_panel->showOnline(); },
                                   [this] { m_panel->showOffline(); }};
    m_link = new LinkController(*m_comm, *m_strip, std::move(look), this);

    // Frames go to the panel; the recording pipeline joins here with the data window.
    ReceiveSteps steps;
    steps.applyReading = [this](const Reading &reading) { m_panel->applyReading(reading); };
    m_link->setReceiveSteps(m_state->log, std::move(steps));
}

MeterWindow::~MeterWindow()
{
    // The child windows refer to the shared state and the page operations (the
    // panel unregisters its chart from m_pages when destroyed), but QWidget
    // deletes children only after these members are gone: delete them first.
    delete m_link;
    delete m_graph;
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
