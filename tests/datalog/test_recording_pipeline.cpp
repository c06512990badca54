// Frames through the receive handler into the log, the grid, the counter,
// the panel's MIN and MAX boxes and the charts' page.
#include "tests/datalog/datalog_fixture.h"

#include "log/log_writers.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

namespace ampertrace
{
namespace
{

using testing::DataLogFixture;
using testing::fields;
using testing::voltageFields;

using RecordingTest = DataLogFixture;

TEST_F(RecordingTest, EachFrameIsARecordAndARowOnTopOfTheGrid)
{
    constexpr int kFrames = 5;
    for (int i = 1; i <= kFrames; ++i)
        send(voltageFields(i * 37));

    EXPECT_EQ(state->log.recordCount(), kFrames);
    EXPECT_EQ(counter(), QString::number(kFrames));
    EXPECT_EQ(grid().Rows(), kFrames + 2); // header, the records, the empty row
    EXPECT_EQ(cell(kFrames + 1, 0), QString());
    for (int i = 1; i <= kFrames; ++i) {
        const Reading reading = decodeFrame(encodeFrame(voltageFields(i * 37)));
        const int row = kFrames - i + 1; // newest on top
        EXPECT_EQ(cell(row, 0), QString::number(i));
        EXPECT_EQ(cell(row, 1), QStringLiteral("Voltage"));
        EXPECT_EQ(cell(row, 2), QString::fromStdString(reading.valueText));
        EXPECT_EQ(cell(row, 3), QStringLiteral("V"));
        EXPECT_EQ(cell(row, 4), QStringLiteral("2024-05-03\\14:07:09"));

        const DataRecord &record = state->log.record(i);
        EXPECT_EQ(record.number, i);
        EXPECT_EQ(record.value, reading.value);
        EXPECT_EQ(record.function, "Voltage");
        EXPECT_EQ(record.unit, "V");
        EXPECT_EQ(record.data, reading.valueText);
        EXPECT_EQ(record.time, "2024-05-03\\14:07:09");
    }
}

// The record keeps the panel's texts; the grid row the table's grid texts.
TEST_F(RecordingTest, FunctionAndUnitComeFromThePanelAndFramesWithoutARowKeepThem)
{
    struct Case {
        const char *what;
        FrameFields frame;
        const char *gridFunction;
        const char *gridUnit;
        const char *function;
        const char *unit;
    };
    const Case cases[] = {
        {"no row as the first frame", fields(4, 0, {0, 0, 1, 2, 3}), "", "", "", "UNIT"},
        {"22A current", fields(0, 0, {0, 1, 2, 3, 4}), "A Current", "A", "22A Current", "A"},
        {"no row after it", fields(4, 0, {0, 0, 1, 2, 3}), "", "", "22A Current", "A"},
        {"alternate label, no row",
         [] {
             FrameFields f = fields(13, 0, {0, 0, 1, 2, 3});
             f.altCurrentFlag = true;
             return f;
         }(),
         "", "", "220.00/2200.0A", "A"},
        {"manual current", fields(9, 1, {0, 1, 2, 3, 4}), "A Current", "A", "Manual A Current",
         "A"},
    };
    for (const Case &c : cases) {
        send(c.frame);
        const std::int32_t n = state->log.recordCount();
        EXPECT_EQ(cell(1, 0), QString::number(n)) << c.what;
        EXPECT_EQ(cell(1, 1), QString::fromUtf8(c.gridFunction)) << c.what;
        EXPECT_EQ(cell(1, 3), QString::fromUtf8(c.gridUnit)) << c.what;
        EXPECT_EQ(state->log.record(n).function, c.function) << c.what;
        EXPECT_EQ(state->log.record(n).unit, c.unit) << c.what;
    }
}

TEST_F(RecordingTest, MinAndMaxKeepTheExtremesWithStrictComparisons)
{
    FrameFields overload = voltageFields(0);
    overload.overloadFlag = true;
    FrameFields negative = voltageFields(200);
    negative.negativeFlag = true;
    // 50000, which only a frame without a table row can carry.
    const FrameFields fiftyThousand = fields(4, 0, {5, 0, 0, 0, 0});
    ASSERT_EQ(decodeFrame(encodeFrame(fiftyThousand)).value, 50000.0);
    // 1.1000 in the "2.2000V" row is the same number as 01.100 in the "22.000V" row.
    const FrameFields sameAsMinimum = fields(11, 0, {1, 1, 0, 0, 0});
    ASSERT_EQ(decodeFrame(encodeFrame(sameAsMinimum)).value,
              decodeFrame(encodeFrame(voltageFields(100))).value);

    struct Step {
        const char *what;
        std::function<void()> act;
        const char *min;
        const char *max;
    };
    const Step steps[] = {
        {"first reading sets both", [&] { send(voltageFields(500)); }, "01.500 V", "01.500 V"},
        {"larger", [&] { send(voltageFields(700)); }, "01.500 V", "01.700 V"},
        {"smaller", [&] { send(voltageFields(100)); }, "01.100 V", "01.700 V"},
        {"equal to the minimum keeps its text", [&] { send(sameAsMinimum); }, "01.100 V",
         "01.700 V"},
        {"negative", [&] { send(negative); }, "-01.200 V", "01.700 V"},
        {"RESET", [&] { panel->Command1_Click(); }, "0", "0"},
        {"overload after RESET fills both", [&] { send(overload); }, ".OL V", ".OL V"},
        {"larger than the overload", [&] { send(voltageFields(900)); }, ".OL V", "01.900 V"},
        {"50000 above a set minimum is only the maximum", [&] { send(fiftyThousand); }, ".OL V",
         "50000 V"},
        {"which makes the next reading the first", [&] { send(voltageFields(300)); }, "01.300 V",
         "01.300 V"},
        {"RESET again", [&] { panel->Command1_Click(); }, "0", "0"},
        {"50000 after RESET is both", [&] { send(fiftyThousand); }, "50000 V", "50000 V"},
        {"and the next reading is the first again", [&] { send(voltageFields(300)); }, "01.300 V",
         "01.300 V"},
    };
    ASSERT_EQ(decodeFrame(encodeFrame(fiftyThousand)).valueText, "50000");
    for (const Step &s : steps) {
        s.act();
        EXPECT_EQ(panelText("TextMIN"), QString::fromUtf8(s.min)) << s.what;
        EXPECT_EQ(panelText("TextMAX"), QString::fromUtf8(s.max)) << s.what;
        if (std::string_view(s.what) == "50000 after RESET is both") {
            EXPECT_EQ(state->varmin, 50000.0);
            EXPECT_EQ(state->varmax, 50000.0);
        }
    }
    EXPECT_EQ(state->varmin, 1.3);
    EXPECT_EQ(state->varmax, 1.3);
}

// On auto range the meter moves between V and mV rows: the extremes compare
// what was measured, show the unit they were read in, and start again when
// the quantity changes, as after RESET.
TEST_F(RecordingTest, MinAndMaxCompareAcrossRangesAndStartAgainForAnotherQuantity)
{
    const auto negative = [](FrameFields frame) {
        frame.negativeFlag = true;
        return frame;
    };
    const FrameFields volts12 = fields(11, 1, {1, 2, 0, 3, 2});                   // 12.032 V
    const FrameFields voltsMinus1 = negative(fields(11, 0, {1, 3, 6, 9, 0}));     // -1.3690 V
    const FrameFields millivolts = fields(11, 4, {1, 5, 6, 5, 8});                // 156.58 mV
    const FrameFields millivoltsMinus = negative(fields(11, 4, {1, 5, 6, 3, 1})); // -156.31 mV
    const FrameFields kiloohms = fields(3, 2, {0, 4, 7, 0, 0});                   // 04.700 kOhm
    const FrameFields ohms = fields(3, 0, {1, 2, 3, 4, 5});                       // 123.45 Ohm
    FrameFields ohmOverload = fields(3, 1, {0, 0, 0, 0, 0});
    ohmOverload.overloadFlag = true;
    FrameFields millivoltOverload = fields(11, 4, {0, 0, 0, 0, 0});
    millivoltOverload.overloadFlag = true;

    struct Step {
        const char *what;
        FrameFields frame;
        const char *min;
        const char *max;
    };
    const Step steps[] = {
        {"first reading", volts12, "12.032 V", "12.032 V"},
        {"a lower one", voltsMinus1, "-1.3690 V", "12.032 V"},
        {"millivolts within them change nothing", millivolts, "-1.3690 V", "12.032 V"},
        {"negative millivolts neither", millivoltsMinus, "-1.3690 V", "12.032 V"},
        {"ohms: both start again", kiloohms, "04.700 k\u03A9", "04.700 k\u03A9"},
        {"123.45 Ohm is less than 4.7 kOhm", ohms, "123.45 \u03A9", "04.700 k\u03A9"},
        {"an overload takes part with its number (0 kOhm)", ohmOverload, ".OL k\u03A9",
         "04.700 k\u03A9"},
        {"millivolts: both start again", millivoltsMinus, "-156.31 mV", "-156.31 mV"},
        {"volts of the same quantity compare with them", voltsMinus1, "-1.3690 V", "-156.31 mV"},
        {"and above them", volts12, "-1.3690 V", "12.032 V"},
        {"a millivolt overload carries 0 mV", millivoltOverload, "-1.3690 V", "12.032 V"},
    };
    for (const Step &step : steps) {
        send(step.frame);
        EXPECT_EQ(panelText("TextMIN"), QString::fromUtf8(step.min)) << step.what;
        EXPECT_EQ(panelText("TextMAX"), QString::fromUtf8(step.max)) << step.what;
    }
    EXPECT_DOUBLE_EQ(state->varmin, -1.369);
    EXPECT_DOUBLE_EQ(state->varmax, 12.032);

    // RESET and then a reading of another quantity: as after start-up.
    panel->Command1_Click();
    send(ohms);
    EXPECT_EQ(panelText("TextMIN"), QString::fromUtf8("123.45 \u03A9"));
    EXPECT_EQ(panelText("TextMAX"), QString::fromUtf8("123.45 \u03A9"));
    EXPECT_DOUBLE_EQ(state->varmax, 123.45);
}

TEST_F(RecordingTest, ChartsFollowTheNewestPageUnlessTheUserBrowses)
{
    fillThroughPipeline(100);
    EXPECT_EQ(state->page.pageFirst, 1);
    EXPECT_EQ(state->page.pageCount, 100);
    send(voltageFields(1));
    EXPECT_EQ(state->page.pageFirst, 101);
    EXPECT_EQ(state->page.pageCount, 1);
    EXPECT_EQ(panelText("Label7_0"), QStringLiteral("101"));

    ASSERT_TRUE(pages.goFirstPage());
    send(voltageFields(2));
    EXPECT_TRUE(state->page.pageBrowsing);
    EXPECT_EQ(state->page.pageFirst, 1);
    EXPECT_EQ(state->page.pageCount, 100);
}

// What the user reads in the grid: the record numbers at fixed heights of
// its view, top to bottom ("45 44 43 ...").
std::string rowsInView(const DataGrid &view)
{
    QStringList numbers;
    const int step = view.verticalHeader()->defaultSectionSize();
    for (int y = step / 2; y < view.viewport()->height(); y += step)
        numbers << view.indexAt(QPoint(2, y)).data().toString();
    return numbers.join(u' ').toStdString();
}

TEST_F(RecordingTest, RowsInViewStayStillWhileTheGridIsScrolledAwayFromTheNewest)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    int sent = 0;
    for (; sent < 60; ++sent)
        send(voltageFields(sent));
    QCoreApplication::processEvents(); // the view lays out its rows
    QScrollBar *bar = grid().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10) << "the grid must hold more rows than it shows";

    // Scrolled to the middle and to the very end of the log: new readings go
    // in above the rows being read, which stay where they are.
    for (const int scrolled : {bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(scrolled);
        const std::string before = rowsInView(grid());
        ASSERT_FALSE(before.empty());
        for (int i = 0; i < 3; ++i, ++sent) {
            send(voltageFields(sent));
            QCoreApplication::processEvents();
            EXPECT_EQ(rowsInView(grid()), before) << "scrolled " << scrolled << ", frame " << i;
        }
    }

    // At the top the newest row comes into view with each reading.
    bar->setValue(0);
    send(voltageFields(sent++));
    QCoreApplication::processEvents();
    EXPECT_EQ(rowsInView(grid()).substr(0, 3), std::to_string(sent) + ' ');
    send(voltageFields(sent++));
    QCoreApplication::processEvents();
    EXPECT_EQ(rowsInView(grid()).substr(0, 3), std::to_string(sent) + ' ');
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
} // namespace ampertrace
