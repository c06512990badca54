// The program's window: the connection strip across the top and the meter
// panel below it, sharing one reading log, page window and serial control.
#pragma once

#include "connect_form.h"
#include "log_state.h"
#include "page_operations.h"
#include "show_form.h"

#include <QWidget>

#include <memory>

namespace ampertrace
{

class LinkController;
class QtSerialControl;
class GraphWindowHost;
struct ReceiveSteps;

class MeterWindow : public QWidget
{
    Q_OBJECT

public:
    // The strip across the top, the panel below it.
    static constexpr int kWidth = ConnectForm::kSize.width();
    static constexpr int kStripHeight = ConnectForm::kSize.height();
    static constexpr int kPanelHeight = ShowForm::kHeight;

    explicit MeterWindow(QWidget *parent = nullptr);
    ~MeterWindow() override;

    LogState &state() { return *m_state; }
    ConnectForm &connectForm() const { return *m_strip; }
    ShowForm &showForm() const { return *m_panel; }
    GraphWindowHost &graphWindow() const { return *m_graph; }
    LinkController &link() const { return *m_link; }
    QtSerialControl &serialControl() const { return *m_comm; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<LogState> m_state;
    std::unique_ptr<PageOperations> m_pages;
    QtSerialControl *m_comm = nullptr;
    ConnectForm *m_strip = nullptr;
    ShowForm *m_panel = nullptr;
    GraphWindowHost *m_graph = nullptr; // opens the graph window from the panel
    LinkController *m_link = nullptr;
};

} // namespace ampertrace
