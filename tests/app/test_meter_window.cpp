// The program window as a whole: its layout, a meter on a pseudo-terminal
// reaching the panel through the strip's port box, and an orderly end.
#include "connect_form.h"
#include "event_wait.h"
#include "function_code.h"
#include "graph_window_host.h"
#include "link_controller.h"
#include "meter_scenarios.h"
#include "meter_window.h"
#include "qt_serial_control.h"
#include "show_form.h"
#include "virtual_meter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace ampertrace
{
namespace
{

using testing::waitUntil;

TEST(MeterWindow, StripAcrossTheTopAndThePanelBelowOffline)
{
    MeterWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ampertrace"));
    EXPECT_EQ(window.size(), QSize(938, 640));
    EXPECT_EQ(window.connectForm().geometry(), QRect(0, 0, 938, 40));
    EXPECT_EQ(window.showForm().geometry(), QRect(0, 40, 500, 600));
    EXPECT_FALSE(window.showForm().findChild<QLabel *>(QStringLiteral("Label5"))->isHidden());
    EXPECT_TRUE(window.showForm().findChild<QLabel *>(QStringLiteral("Label4"))->isHidden());
    EXPECT_EQ(window.connectForm().portText(), QStringLiteral("COM3"));
}

TEST(MeterWindow, PanelsGraphButtonOpensTheGraphWindowAndClosingTheProgramClosesIt)
{
    MeterWindow window;
    window.show();
    EXPECT_EQ(window.graphWindow().graphForm(), nullptr) << "made on first use";
    QWidget *image1 = window.showForm().findChild<QWidget *>(QStringLiteral("Image1"));
    ASSERT_NE(image1, nullptr);
    QTest::mouseClick(image1, Qt::LeftButton, {}, QPoint(5, 5));
    GraphForm *graph = window.graphWindow().graphForm();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(graph->windowTitle(), QStringLiteral("Graph"));
    EXPECT_EQ(graph->scaleText(), window.showForm().scaleText());

    QCloseEvent close;
    QCoreApplication::sendEvent(&window, &close);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.graphWindow().graphForm(), nullptr);
}

TEST(MeterWindow, ReadingsFromAMeterReachThePanelAndClosingEndsReception)
{
    FrameFields shown;
    shown.functionCode = functionCodeValue(FunctionCode::Voltage);
    shown.rangeCode = 1;
    shown.digits = {0, 1, 2, 3, 4};
    VirtualMeterOptions options;
    options.rate = 20;
    options.wholeFrames = true;
    VirtualMeter meter(makeReplayScenario({encodeFrame(shown)}), options);
    meter.start();

    auto window = std::make_unique<MeterWindow>();
    ASSERT_TRUE(window->link().openGivenPort(QString::fromStdString(meter.devicePath())));
    auto *readout = window->showForm().findChild<QLabel *>(QStringLiteral("Label4"));
    ASSERT_TRUE(waitUntil([&] { return readout->text() == QStringLiteral("01.234"); }, 3000));
    EXPECT_FALSE(readout->isHidden());
    EXPECT_EQ(window->showForm().functionCaption(), QStringLiteral("Voltage"));

    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(window->serialControl().portOpen());
    window.reset(); // the panel and the link go before the state they refer to
    meter.stop();
}

} // namespace
} // namespace ampertrace
