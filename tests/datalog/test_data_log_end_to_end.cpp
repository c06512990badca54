// The program window with a virtual meter on a pseudo-terminal: every frame
// sent becomes a record, a grid row and a line of the CSV export.
#include "app/main_form.h"
#include "link/link_controller.h"
#include "log/log_writers.h"
#include "platform/serial/qt_serial_control.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"
#include "tests/datalog/datalog_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/scripted_services.h"

#include <QToolButton>

#include "datalog/key_toolbar.h"

namespace ampertrace
{
namespace
{

using testing::fileLines;
using testing::waitUntil;

// A few readings of different functions, signs and an overload.
std::vector<FrameFields> meterStream()
{
    using testing::fields;
    std::vector<FrameFields> frames;
    for (int i = 0; i < 6; ++i)
        frames.push_back(testing::voltageFields(i * 123));
    FrameFields negative = fields(11, 0, {0, 4, 3, 2, 1});
    negative.negativeFlag = true;
    frames.push_back(negative);
    frames.push_back(fields(3, 2, {1, 2, 3, 4, 5})); // resistance
    FrameFields overload = fields(11, 2, {0, 0, 0, 0, 0});
    overload.overloadFlag = true;
    frames.push_back(overload);
    frames.push_back(fields(0, 0, {0, 1, 5, 0, 7})); // 22A current
    return frames;
}

TEST(DataLogEndToEnd, FramesFromAMeterBecomeRowsRecordsAndCsvLines)
{
    const std::vector<FrameFields> stream = meterStream();
    std::vector<MeterFrame> frames;
    for (const FrameFields &f : stream)
        frames.push_back(encodeFrame(f));
    const int n = static_cast<int>(frames.size());

    testing::ScriptedServices scripted;

    VirtualMeterOptions options;
    options.rate = 25;
    options.wholeFrames = true;
    options.count = static_cast<std::uint64_t>(n);
    VirtualMeter meter(makeReplayScenario(frames), options);
    StartOptions start;
    start.port = meter.devicePath();
    start.virtualMeter = false;
    auto window = std::make_unique<MainForm>(start, scripted.services());
    window->show(); // the load opens the given port
    // The link watch arms reception at the first quiet tick; the meter starts after it.
    ASSERT_TRUE(waitUntil([&] { return window->serialControl().rThreshold() == 14; }, 3000));
    meter.start();
    const LogState &state = window->state();
    ASSERT_TRUE(waitUntil([&] { return meter.finished(); }, 10000));
    testing::runEventsFor(100);

    EXPECT_EQ(state.log.recordCount(), n);
    DataForm &form = window->dataForm();
    EXPECT_EQ(form.recordCountText(), QString::number(n));
    EXPECT_EQ(form.grid().Rows(), n + 2);
    for (int i = 1; i <= n; ++i) {
        const Reading reading = decodeFrame(frames[static_cast<std::size_t>(i - 1)]);
        const int row = n - i + 1; // newest on top
        EXPECT_EQ(form.grid().cells().cell(row, 0), QString::number(i));
        EXPECT_EQ(form.grid().cells().cell(row, 2), QString::fromStdString(reading.valueText));
        EXPECT_EQ(state.log.record(i).data, reading.valueText) << i;
    }

    QTemporaryDir dir;
    const std::string csv = dir.filePath(QStringLiteral("meter.csv")).toStdString();
    scripted.dataDialog.answer = csv;
    form.toolbar().button(QStringLiteral("to_xls"))->click();
    const auto lines = fileLines(csv);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n + 1));
    for (int i = 1; i <= n; ++i) {
        const Reading reading = decodeFrame(frames[static_cast<std::size_t>(i - 1)]);
        const std::string &line = lines[static_cast<std::size_t>(i)];
        // number,"function",value,"unit","time": the value is the third item.
        const std::size_t afterFunction = line.find("\",") + 2;
        const std::string value =
            line.substr(afterFunction, line.find(',', afterFunction) - afterFunction);
        // An overload as the grid shows it, any other reading as its number.
        EXPECT_EQ(value, reading.valueText == ".OL" ? ".OL" : csvNumber(reading.value)) << line;
        EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(i));
    }
    // The export hands the line back to the link watch, which arms it again.
    EXPECT_TRUE(waitUntil([&] { return window->serialControl().rThreshold() == 14; }, 3000));

    window.reset();
    meter.stop();
}

} // namespace
} // namespace ampertrace
