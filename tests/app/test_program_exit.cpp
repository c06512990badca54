// The whole program in one process against a virtual meter on a
// pseudo-terminal: frames until the grid, the counter, the panel and the
// chart show them, then the exit through its real message boxes and file
// dialog, answered the way a user would. The frames stream in real time once;
// every other way the exit can go is taken by a program of its own that is
// given the same frames through the receive handler's steps.
#include "app/main_form.h"
#include "datalog/data_form.h"
#include "datalog/recording_pipeline.h"
#include "decoder/decode_frame.h"
#include "graph/graph_window_host.h"
#include "log/log_writers.h"
#include "panel/show_form.h"
#include "panel/trend_chart.h"
#include "platform/grid/data_grid.h"
#include "platform/serial/qt_serial_control.h"
#include "platform/winreg/win_registry.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"
#include "tests/app/modal_driver.h"
#include "tests/support/event_wait.h"
#include "tests/support/fixture_device_tree.h"
#include "tests/support/frame_records.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace ampertrace
{
namespace
{

using testing::ModalDriver;
using testing::waitUntil;
using Outcome = ShutdownSequence::Outcome;

const StampText kStamp{"2024-05-03", "14:07:09"};

// Ten readings of the 2.2000V range, some negative.
std::vector<MeterFrame> framesSent()
{
    std::vector<MeterFrame> frames;
    for (int i = 1; i <= 10; ++i)
        frames.push_back(testing::voltageFrame(i * 1789 % 22000, 0, i % 4 == 0));
    return frames;
}

// The report lines the frames must give: the header, then one line per frame.
std::vector<std::string> expectedReport(const std::vector<MeterFrame> &frames)
{
    std::string text;
    appendReportLine(text, {kDataReportTitle, kStamp.date, kStamp.time});
    appendReportLine(text, std::initializer_list<std::string_view>{});
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Reading reading = decodeFrame(frames[i]);
        const std::string number = std::to_string(i + 1);
        appendReportLine(text, {number, reading.functionText.value_or(""), reading.valueText,
                                reading.unitText.value_or("UNIT"), recordTimeStamp(kStamp)});
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> fileLines(const QString &path)
{
    QFile file(path);
    std::vector<std::string> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = file.readAll();
    for (const QByteArray &line : all.split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.chopped(line.endsWith('\r') ? 1 : 0).toStdString());
    return lines;
}

struct ExitCase {
    const char *name;
    bool yes;
    std::vector<QString> files; // chosen in turn; "" cancels
    Outcome outcome;
    int notWrittenBoxes;
    bool written;
};

// The program on the meter's port, with a fixed clock and its own dialogs and boxes.
class ExitingProgram
{
public:
    explicit ExitingProgram(VirtualMeter &meter)
    {
        services.clock = &clock;
        StartOptions start;
        start.port = meter.devicePath();
        form = std::make_unique<MainForm>(start, services);
        form->show();
    }

    // The frames, as the receive handler hands a frame it has read to the
    // program's recording chain.
    void receive(const std::vector<MeterFrame> &frames)
    {
        for (const MeterFrame &frame : frames)
            form->chain().record(decodeFrame(frame), frame);
    }

    FixedStampClock clock{kStamp};
    MainForm::Services services;
    std::unique_ptr<MainForm> form;
};

TEST(ProgramExit, FramesInThenTheExitAsksSavesOrNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const testing::FixtureDeviceTree devices; // no bridge on this machine's behalf
    ASSERT_TRUE(devices.isValid());

    const QString target = dir.filePath(QStringLiteral("readings.txt"));
    const QString vanished = dir.filePath(QStringLiteral("gone/readings.txt"));
    // The first case is the program the frames streamed into.
    const std::vector<ExitCase> cases = {
        {"Yes, then a file", true, {target}, Outcome::Saved, 0, true},
        {"No", false, {}, Outcome::Declined, 0, false},
        {"Yes, then cancel", true, {QString()}, Outcome::Cancelled, 0, false},
        {"Yes, a file that cannot be written, then cancel",
         true,
         {vanished, QString()},
         Outcome::Cancelled,
         1,
         false},
        {"Yes, a file that cannot be written, then a good one",
         true,
         {vanished, target},
         Outcome::Saved,
         1,
         true},
    };
    const std::vector<MeterFrame> frames = framesSent();
    const int n = static_cast<int>(frames.size());

    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.name);
        const bool streamed = &c == &cases.front();
        QFile::remove(target);

        VirtualMeterOptions meterOptions;
        // A pause between frames (93 ms) that a slow build of the program
        // (sanitizers, a busy machine) still keeps up with: at 40 frames a
        // second the pause is shorter than one hold-up of such a build, two
        // frames then wait together and are rightly thrown away.
        meterOptions.rate = 10;
        meterOptions.count = frames.size();
        VirtualMeter meter(makeReplayScenario(frames), meterOptions);
        ExitingProgram program(meter);
        MainForm &form = *program.form;
        ASSERT_TRUE(waitUntil([&] { return form.serialControl().rThreshold() == 14; }, 3000));
        if (streamed)
            meter.start();
        else
            program.receive(frames);

        // The grid, the counter, the panel and the chart show every frame.
        ASSERT_TRUE(waitUntil([&] { return form.state().log.recordCount() == n; }, 10000));
        testing::runEventsFor(50);
        EXPECT_EQ(form.dataForm().recordCountText(), QString::number(n));
        EXPECT_EQ(form.dataForm().grid().Rows(), n + 2); // header, the rows, the empty last row
        const Reading last = decodeFrame(frames.back());
        EXPECT_EQ(form.showForm().findChild<QLabel *>(QStringLiteral("Label4"))->text(),
                  QString::fromStdString(last.valueText));
        EXPECT_EQ(form.state().page.pageCount, n);
        EXPECT_EQ(form.showForm().trendChart()->points()[n].record, n);
        form.graphWindow().open();

        ModalDriver modals;
        if (c.yes) {
            modals.pressOnBox(QMessageBox::Yes);
            for (std::size_t i = 0; i < c.files.size(); ++i) {
                modals.chooseFile(c.files[i]);
                if (static_cast<int>(i) < c.notWrittenBoxes)
                    modals.pressOnBox(QMessageBox::Ok);
            }
        } else {
            modals.pressOnBox(QMessageBox::No);
        }
        form.close();
        meter.stop();

        EXPECT_EQ(form.shutdownOutcome(), c.outcome);
        EXPECT_TRUE(modals.done());
        EXPECT_EQ(modals.unexpected(), 0);
        EXPECT_FALSE(form.serialControl().portOpen());
        EXPECT_TRUE(waitUntil([&] { return form.graphWindow().graphForm() == nullptr; }, 1000));
        ASSERT_FALSE(modals.seen().empty());
        const ModalDriver::Seen &question = modals.seen().front();
        EXPECT_EQ(question.title, QStringLiteral("Ampertrace"));
        EXPECT_EQ(question.text, QStringLiteral("Do you want to save data?"));
        EXPECT_TRUE(question.iconless);
        EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
        int notWritten = 0;
        for (const ModalDriver::Seen &seen : modals.seen()) {
            if (seen.kind == QStringLiteral("file")) {
                EXPECT_EQ(seen.title, QStringLiteral("Save"));
                EXPECT_EQ(seen.text, QStringLiteral("text files (*.txt)"));
            } else if (&seen != &question) {
                ++notWritten;
                EXPECT_EQ(seen.title, QStringLiteral("Ampertrace"));
                EXPECT_TRUE(seen.iconless);
                EXPECT_TRUE(seen.text.contains(vanished)) << seen.text.toStdString();
                EXPECT_TRUE(seen.text.contains(QStringLiteral("No such file or directory")));
            }
        }
        EXPECT_EQ(notWritten, c.notWrittenBoxes);

        EXPECT_EQ(QFile::exists(target), c.written);
        if (c.written) {
            EXPECT_EQ(fileLines(target), expectedReport(frames));
        }
    }
}

} // namespace
} // namespace ampertrace
