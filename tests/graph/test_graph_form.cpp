// The graph window as a user sees it: its controls from the layout table, the
// chart's pixels where the values must land, the pointer readout, the scale
// kept in step with the panel's, opening, closing and reopening, paging from
// either window and the printed report's inputs.
#include "graph/graph_chart.h"
#include "graph/graph_form.h"
#include "graph/graph_layout.h"
#include "graph/graph_window_host.h"
#include "log/page_operations.h"
#include "panel/show_form.h"
#include "platform/printer/recording_printer.h"
#include "platform/widgets/picture_button.h"
#include "tests/support/control_spec_rows.h"
#include "tests/support/frame_records.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ampertrace::testing
{
namespace
{

// The chart's expected colours: background where nothing is drawn, silver for grid lines and
// ticks, black for the solid zero line and red for the plotted values and their dots.
const QRgb kBackground = qRgb(224, 224, 224);
const QRgb kSilver = qRgb(192, 192, 192);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);

// Each test builds one log state, the page operations over it, the panel and the host that opens
// the graph window, in that declaration order, because each later member is built on a reference
// to an earlier one.
class GraphFormTest : public ::testing::Test
{
protected:
    // Resets the host first, so the graph window goes before the panel, the page operations and
    // the log state it was built on.
    ~GraphFormTest() override { host.reset(); }

    // The panel's Image1 button, as the user clicks it.
    GraphForm &open()
    {
        // Opens the window the way the user does, through the panel's button, so the host's link
        // between the panel and the graph window is exercised too.
        click(panel->findChild<QWidget *>(QStringLiteral("Image1")));
        GraphForm &form = *host->graphForm();
        // It paints its chart when it comes into view.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Lets the paint that exposure queued run, so the chart's points and pixels are ready once
        // this returns.
        QApplication::processEvents();
        return form;
    }

    template <typename T = QWidget> T *control(const QString &name) const
    {
        GraphForm *form = host->graphForm();
        // A closed window gives null here: the lookup records a test failure and hands back null
        // instead of dereferencing a missing form.
        T *found = form ? form->findChild<T *>(name) : nullptr;
        EXPECT_NE(found, nullptr) << "no control " << name.toStdString();
        return found;
    }

    template <typename T = QWidget> T *panelControl(const QString &name) const
    {
        return panel->findChild<T *>(name);
    }

    QString caption(const QString &name) const { return control<QLabel>(name)->text(); }
    QString panelCaption(const QString &name) const { return panelControl<QLabel>(name)->text(); }

    // Each record's time text is "t" and its 1-based position in the log, so record 2 reads "t2";
    // readout tests match on these.
    void addFrames(const MeterFrame &frame, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            appendFrameRecord(state->log, frame,
                              "t" + std::to_string(state->log.recordCount() + 1));
        // Moves to the newest page after appending, so the chart covers the records just added:
        // 150 records leave it on records 101 to 150.
        pages.goNewestPage();
    }

    QImage chartImage() { return host->graphForm()->chart()->grab().toImage(); }

    // A press carries the left button in its button state and a release carries none, as a real
    // click does; the default position (5, 5) lies inside every control clicked here.
    static void sendButton(QWidget *widget, QEvent::Type type, QPointF pos = {5, 5})
    {
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    static void click(QWidget *widget)
    {
        sendButton(widget, QEvent::MouseButtonPress);
        sendButton(widget, QEvent::MouseButtonRelease);
    }

    // A move with no button held, in the chart's own coordinates, so x maps straight to a point
    // index by x / 7.
    void pointAt(QPointF pos)
    {
        QWidget *chart = host->graphForm()->chart();
        QMouseEvent move(QEvent::MouseMove, pos, chart->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
    }

    struct Readout {
        QString function, value, time;
    };
    // The readout's three captions: Label1 holds the function, Label2 the value with its unit and
    // Label3 the record's time.
    Readout readout() const { return {caption("Label1"), caption("Label2"), caption("Label3")}; }

    // Returns the 16 numeric Y captions from top to bottom; Label8_8 is skipped because it shows
    // "Y:" in the zero row instead of a number.
    std::vector<QString> yCaptions() const
    {
        std::vector<QString> texts;
        for (int k = 0; k <= 16; ++k) {
            if (k != 8)
                texts.push_back(caption(QStringLiteral("Label8_%1").arg(k)));
        }
        return texts;
    }

    void chooseScale(QComboBox *combo, const QString &text)
    {
        combo->setCurrentIndex(combo->findText(text));
        // setCurrentIndex does not emit activated, so it is emitted by hand to run the same slot a
        // choice by the user runs.
        emit combo->activated(combo->currentIndex());
    }

    std::unique_ptr<LogState> state = std::make_unique<LogState>();
    PageOperations pages{*state};
    std::unique_ptr<ShowForm> panel = std::make_unique<ShowForm>(*state, pages);
    std::unique_ptr<GraphWindowHost> host =
        std::make_unique<GraphWindowHost>(*state, pages, *panel);
};

// The window's size, flags, palette and the placement of each control listed in the layout table.
TEST_F(GraphFormTest, TopLevelWindowWithEveryControlOfItsTableAtItsPlace)
{
    GraphForm &form = open();
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.parentWidget(), nullptr);
    EXPECT_EQ(form.windowTitle(), "Graph");
    EXPECT_EQ(form.size(), QSize(818, 562));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool)) << "not in the task bar";
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(192, 192, 192));

    // The chart box (Picture1) is made apart from the table; it is checked below.
    expectLayoutShown(form, layoutRows(graphLayout()));
    EXPECT_EQ(control("Label8_0")->geometry(), QRect(8, 65, 41, 17));
    EXPECT_EQ(control("Label6")->geometry(), QRect(40, 282, 9, 17));
    EXPECT_EQ(control("imgbtnfirst")->geometry(), QRect(152, 13, 60, 21));
    EXPECT_EQ(control("Image3")->geometry(), QRect(768, 296, 42, 42));
    EXPECT_EQ(control<QPushButton>("Command1")->text(), "Print");
    EXPECT_EQ(caption("numlabel1_2"), "100");

    // The chart box and the readout inside it, hidden until the pointer comes.
    EXPECT_EQ(control("Picture1")->geometry(), QRect(56, 40, 707, 496));
    EXPECT_EQ(control("Label1")->geometry(), QRect(288, 0, 211, 26));
    EXPECT_EQ(control("Label2")->geometry(), QRect(288, 168, 99, 26));
    EXPECT_EQ(control("Label3")->geometry(), QRect(296, 468, 211, 26));
    for (const char *name : {"Label1", "Label2", "Label3", "Line1"})
        EXPECT_TRUE(control(QLatin1String(name))->isHidden()) << name;

    auto *combo = control<QComboBox>("Combo1");
    // The list holds nine scales, from 4000 first to 10 last.
    ASSERT_EQ(combo->count(), 9);
    EXPECT_EQ(combo->itemText(0), "4000");
    EXPECT_EQ(combo->itemText(8), "10");
}

// With no records only the grid, the solid zero line and the ticks are drawn; not one pixel may be
// red.
TEST_F(GraphFormTest, EmptyLogShowsTheZeroLineTheDottedGridAndTheTicksOnly)
{
    open();
    const QImage image = chartImage();
    // 17 dotted lines of 3 on, 3 off, one of them over the solid zero line.
    for (int k = 0; k <= 16; ++k) {
        // Grid line k lies at y = 31 + 27 k: 31 at the top, 247 for k = 8 and 463 at the bottom.
        const int y = 31 + 27 * k;
        EXPECT_EQ(image.pixel(0, y), kSilver) << "grid line y " << y;
        EXPECT_EQ(image.pixel(2, y), kSilver) << "grid line y " << y;
        // At y 247 the solid zero line fills the gaps between the dots, so x 4 is only checked on
        // the other 16 lines.
        if (y != 247) {
            EXPECT_EQ(image.pixel(4, y), kBackground) << "grid line y " << y;
        }
    }
    EXPECT_EQ(image.pixel(4, 247), kBlack) << "the zero line shows between the dots";
    // The zero line is one pixel high: the row just below it, at the right edge, is background.
    EXPECT_EQ(image.pixel(707 - 1, 247 + 1), kBackground);
    // Ticks at x = 7 i from y 490 to 494.
    for (const int i : {1, 50, 100}) {
        // Tick i is one pixel wide at x = 7 i, from y 490 to 494 with 489 above it left blank; x
        // 7, 350 and 700 for i = 1, 50 and 100.
        EXPECT_EQ(image.pixel(7 * i, 490), kSilver) << "tick " << i;
        EXPECT_EQ(image.pixel(7 * i, 494), kSilver) << "tick " << i;
        EXPECT_EQ(image.pixel(7 * i, 489), kBackground) << "tick " << i;
        EXPECT_EQ(image.pixel(7 * i + 1, 492), kBackground) << "tick " << i;
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixel(x, y), kRed) << x << "," << y;
}

// A single reading of 0 is a filled dot of radius 2 at point 1's x 7 on the zero line, with no
// line drawn to a neighbour.
TEST_F(GraphFormTest, OneRecordIsASingleDotAtX7)
{
    addFrames(voltageFrame(0));
    open();
    const QImage image = chartImage();
    EXPECT_EQ(image.pixel(7, 247), kRed);
    EXPECT_EQ(image.pixel(7, 245), kRed);
    // There is no point 2, so nothing is red at x 14, and y 251 lies beyond the dot's radius of 2
    // below 247.
    EXPECT_NE(image.pixel(14, 247), kRed);
    EXPECT_NE(image.pixel(7, 251), kRed);
}

// 100 readings of 0 make a red line along y 247 from x 7 (point 1) to x 700 (point 100), with the
// end dots reaching 2 pixels past each end.
TEST_F(GraphFormTest, FullPageRunsFromX7ToX700)
{
    addFrames(voltageFrame(0), 100);
    open();
    const QImage image = chartImage();
    for (const int x : {7, 8, 350, 699, 700})
        EXPECT_EQ(image.pixel(x, 247), kRed) << "x " << x;
    EXPECT_NE(image.pixel(4, 247), kRed);
    EXPECT_NE(image.pixel(703, 247), kRed);
    // The points table is indexed by point number, so entry 100 is the last point of a full page,
    // at x 7 × 100.
    EXPECT_EQ(host->graphForm()->chart()->points()[100].x, 700);
}

// The cases fit y = 247 − 216 v / scale, rounded half to even: 12.5 at scale 100 gives 247 − 27 =
// 220, 0.25 at 108 gives 246.5 → 246 and 0.75 gives 245.5 → 246.
TEST_F(GraphFormTest, ValuesLandOnTheirGridLinesAndRoundHalvesToEven)
{
    struct Case {
        MeterFrame frame;
        const char *scale;
        int y;
    };
    const Case cases[] = {
        {voltageFrame(4000, 3), "400", 31},        // 400.0 V: +chartRange on the top line
        {voltageFrame(0, 3), "400", 247},          // zero on the zero line
        {voltageFrame(4000, 3, true), "400", 463}, // -chartRange on the bottom line
        {voltageFrame(12500, 1), "100", 220},      // 12.500 V at 100
        {voltageFrame(25, 4), "108", 246},         // 0.25 mV: 246.5 -> 246
        {voltageFrame(75, 4), "108", 246},         // 0.75 mV: 245.5 -> 246
    };
    GraphForm &form = open();
    for (const Case &c : cases) {
        // The log is emptied each round, so each case plots exactly one reading as point 1 at x 7.
        state->log.clear();
        addFrames(c.frame);
        form.setScaleText(QLatin1String(c.scale));
        // The scale box's text is set directly and its click handler run, which stores the scale
        // in the shared chartRange and repaints.
        form.Combo1_Click();
        ASSERT_EQ(state->chartRange, QString::fromLatin1(c.scale).toInt());
        EXPECT_EQ(form.chart()->points()[1].y, c.y) << c.scale;
        const QImage image = chartImage();
        EXPECT_EQ(image.pixel(7, c.y), kRed) << c.scale;
        EXPECT_EQ(image.pixel(7, c.y - 2), kRed) << c.scale;
        // The dot reaches 2 pixels above its centre and no further.
        EXPECT_NE(image.pixel(7, c.y - 4), kRed) << c.scale;
    }
}

TEST_F(GraphFormTest, ReadoutRoundsThePointerToTheNearestPointAndKeepsItsLabelsInside)
{
    // 99 readings of 1.234 V give points 1 to 99; the page has 100 records, so point 100 is the
    // overload.
    addFrames(voltageFrame(1234, 1), 99);
    // The last point: an overload of the same quantity, so that the whole page is drawn.
    addFrames(overloadFrame(functionCodeValue(FunctionCode::Voltage), 1));
    open();
    // x 3.5 is point 0 (halves to even): the pointer line, no readout.
    pointAt({3.5, 100});
    EXPECT_TRUE(control("Label2")->isHidden());
    EXPECT_FALSE(control("Line1")->isHidden());
    EXPECT_EQ(readout().value, "");
    // x 10.5 is point 2.
    pointAt({10.5, 100});
    EXPECT_EQ(readout().function, "Voltage");
    EXPECT_EQ(readout().value, "01.234V") << "value and unit with no blank";
    EXPECT_EQ(readout().time, "t2");
    EXPECT_EQ(control("Label2")->pos(), QPoint(10, 103));
    EXPECT_EQ(control("Label1")->pos(), QPoint(10, 0));
    EXPECT_EQ(control("Label3")->pos(), QPoint(10, 468));
    EXPECT_EQ(control("Line1")->geometry(), QRect(10, 0, 1, 496));
    // Point 100, the last of the page, never gives a readout.
    pointAt({700, 100});
    EXPECT_EQ(readout().value, "");
    EXPECT_EQ(readout().function, "");
    EXPECT_TRUE(control("Label2")->isHidden());
    // Near the right and bottom edges the labels end at the box's edges.
    pointAt({693, 490});
    EXPECT_EQ(control("Label1")->x(), 707 - 211);
    EXPECT_EQ(control("Label2")->pos(), QPoint(707 - 99, 496 - 26));
    EXPECT_EQ(control("Label3")->x(), 707 - 211);
    EXPECT_EQ(readout().value, "01.234V");
}

// Over a part of the chart without a reading the user sees the pointer line
// and no boxes: no empty framed box, no white.
TEST_F(GraphFormTest, NoReadoutBoxesWhereThereIsNoReading)
{
    // Counts pure white pixels in the chart, ignoring alpha; any white shows a readout box is
    // being painted.
    const auto whitePixels = [this] {
        const QImage image = chartImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += (image.pixel(x, y) & 0xffffffu) == 0xffffffu;
        return count;
    };
    const auto boxesShown = [this] {
        int shown = 0;
        for (const char *name : {"Label1", "Label2", "Label3"})
            shown += !control(QLatin1String(name))->isHidden();
        return shown;
    };
    open();
    pointAt({300, 200}); // an empty log
    EXPECT_EQ(boxesShown(), 0);
    EXPECT_FALSE(control("Line1")->isHidden());
    EXPECT_EQ(whitePixels(), 0);

    addFrames(voltageFrame(1234, 1), 40);
    // With 40 records, x 2 rounds to point 0, x 280 to point 40, the last point of this page, and
    // x 600 to beyond any point.
    for (const QPointF empty : {QPointF(2, 200), QPointF(280, 200), QPointF(600, 400)}) {
        pointAt(empty); // point 0, the last point (40) and beyond it
        EXPECT_EQ(boxesShown(), 0) << empty.x();
        EXPECT_EQ(whitePixels(), 0) << empty.x();
    }
    // 70 / 7 gives point 10, a reading of 1.234 V, so all three boxes come up.
    pointAt({70, 200}); // point 10: all three boxes, with their texts
    EXPECT_EQ(boxesShown(), 3);
    EXPECT_GT(whitePixels(), 0);
    EXPECT_EQ(readout().value, "01.234V");
    pointAt({600, 200}); // and gone again past the last point
    EXPECT_EQ(boxesShown(), 0);
    EXPECT_EQ(readout().value, "");
}

TEST_F(GraphFormTest, OverloadKeepsItsUnitAndLeavingTheBoxHidesTheReadoutAtOnce)
{
    // Three overload frames: the value keeps the frame's unit after the overload text.
    addFrames(overloadFrame(3, 1), 3);
    open();
    pointAt({7, 100});
    EXPECT_EQ(readout().value, ".OLk\u03A9");
    // x 708 lies past the chart's width of 707, so the pointer line is hidden along with the
    // labels.
    pointAt({708, 100});
    for (const char *name : {"Label1", "Label2", "Label3", "Line1"})
        EXPECT_TRUE(control(QLatin1String(name))->isHidden()) << name;
    EXPECT_EQ(readout().value, "");
    pointAt({7, 100});
    // The leave event by itself hides the readout, with no move outside the chart first.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(host->graphForm()->chart(), &leave);
    EXPECT_TRUE(control("Label2")->isHidden());
    EXPECT_EQ(readout().time, "");
}

// The panel and the graph chart share one page state; the readout has to use the points the graph
// chart painted, not the panel's newer ones.
TEST_F(GraphFormTest, EachReadoutReadsItsOwnChartsPoints)
{
    addFrames(voltageFrame(1000, 1), 150);
    GraphForm &form = open();
    // With 150 records the page is records 101 to 150, so the graph chart's point 1 is record 101.
    form.repaintChart(); // graph chart: page 2
    // The panel then paints the first page into the shared table.
    state->page = {1, 100, true};
    panel->repaintChart();
    state->page = {101, 50, false};
    // x 7 is point 1 of the graph chart's own points, record 101; the panel's first page would
    // have given "t1".
    pointAt({7, 100});
    EXPECT_EQ(readout().time, "t101");
}

// Whether the dot of radius 2 around (x, y) is drawn whole.
bool dotAt(const QImage &image, int x, int y)
{
    // The dot's centre and the four pixels 2 away in each direction must all be red.
    for (const QPoint d : {QPoint(0, 0), QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2)})
        if (image.pixel(x + d.x(), y + d.y()) != kRed)
            return false;
    return true;
}

// Counts red pixels in the area, both edges included.
int redIn(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) == kRed;
    return count;
}

// With the scale at 1, every reading is drawn in volts, the unit of the newest reading: 153.47 mV
// as 0.15347 gives 247 − 33.15 → 214 and −160 mV gives 247 + 34.56 → 282.
TEST_F(GraphFormTest, MillivoltReadingsOfAnAutoRangingLogLandAtTheirVoltsHeight)
{
    for (const MeterFrame &frame : rangeCrossingVoltageFrames())
        addFrames(frame);
    GraphForm &form = open();
    form.setScaleText(QStringLiteral("1"));
    form.Combo1_Click();
    ASSERT_EQ(state->chartRange, 1);
    const QImage image = chartImage();
    // 153.47 mV, -160.00 mV, 198.20 mV, 0.25 V, 0.6 V, 1 V: the newest is in volts.
    const int ys[] = {214, 282, 204, 193, 117, 31};
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(dotAt(image, 7 * i, ys[i - 1])) << "point " << i;
    // A millivolt value drawn as volts would land far outside the chart, so no red may appear
    // above y 25 or below y 290.
    EXPECT_EQ(redIn(image, QRect(0, 0, 707, 25)), 0) << "no spike up";
    EXPECT_EQ(redIn(image, QRect(0, 290, 707, 206)), 0) << "no spike down";

    pointAt({7, 100});
    // The readout shows the reading as recorded, in its own unit, not in the volts it was drawn
    // in.
    EXPECT_EQ(readout().value, "153.47mV") << "the reading as the meter showed it";
    pointAt({14, 100});
    EXPECT_EQ(readout().value, "-160.00mV");
    pointAt({28, 100});
    EXPECT_EQ(readout().value, "0.2500V");
}

// The newest reading is a resistance, so the two voltage readings (points 1 and 2) are neither
// drawn nor read out, and no line runs from them.
TEST_F(GraphFormTest, OnlyTheNewestReadingsQuantityIsDrawnAndReadOut)
{
    addFrames(voltageFrame(5000, 0));    // 0.5000 V: y 139 at 1 if it were drawn
    addFrames(voltageFrame(8000, 0));    // 0.8000 V: y 74
    addFrames(resistanceFrame(2500, 1)); // 0.2500 kOhm: y 193
    addFrames(resistanceFrame(6000, 1)); // 0.6000 kOhm: y 117, the newest
    GraphForm &form = open();
    form.setScaleText(QStringLiteral("1"));
    form.Combo1_Click();
    const QImage image = chartImage();
    // x 0 to 16 covers points 1 and 2 at x 7 and 14, together with their dots.
    EXPECT_EQ(redIn(image, QRect(0, 0, 17, 496)), 0) << "no volts, no line to them";
    // Point 3 at x 21: 0.25 at scale 1 gives 247 − 54 = 193; point 4 at x 28: 0.6 gives 247 −
    // 129.6 → 117.
    EXPECT_TRUE(dotAt(image, 21, 193));
    EXPECT_TRUE(dotAt(image, 28, 117));

    pointAt({7, 100});
    for (const char *name : {"Label1", "Label2", "Label3"})
        EXPECT_TRUE(control(QLatin1String(name))->isHidden()) << name;
    EXPECT_EQ(readout().value, "");
    pointAt({21, 100});
    EXPECT_EQ(readout().value, "0.2500k\u03A9");
    EXPECT_EQ(readout().function, "ohm");
    EXPECT_EQ(readout().time, "t3");
}

// A choice in this window sets the shared scale, this window's labels and the panel's box, and the
// panel's update does not change it back.
TEST_F(GraphFormTest, ScaleChosenHereAppliesToBothWindowsWithoutBouncing)
{
    GraphForm &form = open();
    chooseScale(control<QComboBox>("Combo1"), QStringLiteral("100"));
    EXPECT_EQ(state->chartRange, 100);
    // Caption k reads scale × (8 − k) / 8, so at 100 caption 1 is 87.5 and caption 15 is −87.5;
    // the panel labels its grid at other steps, 75 for its caption 1.
    EXPECT_EQ(caption("Label8_1"), "87.5");
    EXPECT_EQ(caption("Label8_15"), "-87.5");
    EXPECT_EQ(caption("Label8_8"), "Y:");
    EXPECT_EQ(caption("Label6"), "0");
    EXPECT_EQ(panel->scaleText(), "100");
    EXPECT_EQ(panelCaption("Label8_1"), "75");
    EXPECT_EQ(form.scaleText(), "100");

    // The other way: the panel's list passes its scale here.
    chooseScale(panelControl<QComboBox>("Combo1"), QStringLiteral("10"));
    EXPECT_EQ(form.scaleText(), "10");
    EXPECT_EQ(state->chartRange, 10);
    // At scale 10 the same rule gives 10 down to −10 in steps of 1.25, with the "Y:" caption left
    // out.
    const std::vector<QString> expected{"10",    "8.75", "7.5",   "6.25", "5",     "3.75",
                                        "2.5",   "1.25", "-1.25", "-2.5", "-3.75", "-5",
                                        "-6.25", "-7.5", "-8.75", "-10"};
    EXPECT_EQ(yCaptions(), expected);
}

TEST_F(GraphFormTest, TypedScalesApplyToBothOrAreRefusedInBoth)
{
    GraphForm &form = open();
    QLineEdit *edit = control<QComboBox>("Combo1")->lineEdit();
    edit->setText(QStringLiteral("300"));
    // Typing a value and finishing the edit applies it like a choice from the list: 300 gives
    // caption 7 = 300 × 1 / 8 = 37.5.
    emit edit->editingFinished();
    EXPECT_EQ(state->chartRange, 300);
    EXPECT_EQ(panel->scaleText(), "300");
    EXPECT_EQ(caption("Label8_7"), "37.5");

    // A text that is not a number is refused: the scale stays 300 in both windows and the box
    // shows 300 again.
    edit->setText(QStringLiteral("abc"));
    emit edit->editingFinished();
    EXPECT_EQ(state->chartRange, 300);
    EXPECT_EQ(form.scaleText(), "300") << "the box shows the scale in force again";
    EXPECT_EQ(panel->scaleText(), "300");
}

TEST_F(GraphFormTest, TypedTextIsTakenAsTypedNotCompletedFromTheList)
{
    GraphForm &form = open();
    QLineEdit *edit = control<QComboBox>("Combo1")->lineEdit();
    // Each typed value replaces the whole text and is taken as typed: "2" stays 2 even though the
    // list holds 200.
    for (const char *typed : {"2", "20", "400", "1"}) {
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(form.scaleText(), typed);
        EXPECT_EQ(state->chartRange, QByteArray(typed).toInt()) << typed;
        EXPECT_EQ(caption("Label8_0"), typed);
        EXPECT_EQ(panel->scaleText(), typed) << "the panel gets the text as typed";
    }
}

// Image2 steps to the next smaller entry of the list and Image3 to the next larger; at 4000 and at
// 10 a click leaves the scale as it is.
TEST_F(GraphFormTest, ZoomButtonsWalkTheLadderAndTheEndsDoNothing)
{
    GraphForm &form = open();
    click(control("Image2"));
    EXPECT_EQ(form.scaleText(), "200");
    EXPECT_EQ(panel->scaleText(), "200");
    // Two steps up from 200 pass 400 and reach 1000.
    click(control("Image3"));
    click(control("Image3"));
    EXPECT_EQ(form.scaleText(), "1000");
    EXPECT_EQ(state->chartRange, 1000);

    chooseScale(control<QComboBox>("Combo1"), QStringLiteral("4000"));
    click(control("Image3"));
    EXPECT_EQ(form.scaleText(), "4000");
    chooseScale(control<QComboBox>("Combo1"), QStringLiteral("10"));
    click(control("Image2"));
    EXPECT_EQ(form.scaleText(), "10");
    EXPECT_EQ(state->chartRange, 10);
}

TEST_F(GraphFormTest, ButtonsShowTheirPressedFacesWhileHeld)
{
    open();
    for (const char *name : {"imgbtnfirst", "imgbtnleft", "imgbtncenter", "imgbtnright",
                             "imgbtnend", "Image2", "Image3"}) {
        auto *button = control<PictureButton>(QLatin1String(name));
        sendButton(button, QEvent::MouseButtonPress);
        EXPECT_EQ(button->face(), PictureButton::Face::Pressed) << name;
        // The release is sent outside the button, at (−5, −5); the face still returns to Normal.
        sendButton(button, QEvent::MouseButtonRelease, {-5, -5});
        EXPECT_EQ(button->face(), PictureButton::Face::Normal) << name;
    }
}

// On opening the window takes the panel's scale and labels its Y axis with it, but its X labels
// keep their first-page values until the next page refresh.
TEST_F(GraphFormTest, OpeningTakesThePanelsScaleButLeavesTheXLabels)
{
    addFrames(voltageFrame(1000, 1), 150); // the panel shows records 101 to 150
    chooseScale(panelControl<QComboBox>("Combo1"), QStringLiteral("10"));
    GraphForm &form = open();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.scaleText(), "10");
    // At scale 10, caption 3 is 10 × 5 / 8 = 6.25.
    EXPECT_EQ(caption("Label8_3"), "6.25");
    EXPECT_EQ(caption("Label8_13"), "-6.25");
    EXPECT_EQ(caption("numlabel1_0"), "1") << "X labels wait for the next refresh";
    EXPECT_EQ(caption("numlabel1_1"), "50");

    // Going to the first page refreshes both windows: X label 0 stays 1 here and the panel's first
    // X label is 1.
    click(control("imgbtnfirst"));
    EXPECT_EQ(caption("numlabel1_0"), "1");
    EXPECT_EQ(panelCaption("Label7_0"), "1");
    click(panelControl("Picture4")); // the panel's newest page refreshes this window too
    // The newest page starts at record 101, so the labels run from 101 to 200, spanning a full
    // page of 100 from its first record.
    EXPECT_EQ(caption("numlabel1_0"), "101");
    EXPECT_EQ(caption("numlabel1_2"), "200");
}

TEST_F(GraphFormTest, ClosingDestroysTheWindowAndReopeningMakesItAnew)
{
    GraphForm &first = open();
    chooseScale(control<QComboBox>("Combo1"), QStringLiteral("40"));
    first.close();
    // close() only schedules the window's deletion; delivering the deferred deletes destroys it
    // and the host then reports no window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host->graphForm(), nullptr);

    // A closed window takes no refreshes; the panel's scale box still works.
    addFrames(voltageFrame(1000, 1), 5);
    chooseScale(panelControl<QComboBox>("Combo1"), QStringLiteral("20"));
    EXPECT_EQ(state->chartRange, 20);

    // The new window takes the scale chosen in the panel while it was closed, not the 40 chosen in
    // the window before.
    GraphForm &second = open();
    EXPECT_EQ(control<QComboBox>("Combo1")->count(), 9) << "nine entries, never more";
    EXPECT_EQ(second.scaleText(), "20");
    EXPECT_EQ(caption("Label8_0"), "20");
}

TEST_F(GraphFormTest, PrintHandsTheReportTheAxisCaptionsAsShown)
{
    addFrames(voltageFrame(0, 1));
    GraphForm &form = open();
    chooseScale(control<QComboBox>("Combo1"), QStringLiteral("100"));
    form.setPageLabels(1);
    RecordingPrinter printer;
    std::vector<std::string> errors;
    GraphForm::Links links;
    // The links replace the clock and the printing: the clock returns a fixed text, and printing
    // sends the report to the recording printer and collects its errors.
    links.clockText = [] { return QStringLiteral("2024-05-03 14:07:09"); };
    links.print = [&](const GraphReportTexts &texts, const GraphPointsFill &fill) {
        PrintGraphReport(printer, texts, fill,
                         [&errors](std::string_view text) { errors.emplace_back(text); });
    };
    form.setLinks(std::move(links));
    // The Print button hands the report the captions as this window shows them and a fill for its
    // chart points.
    click(control("Command1"));

    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(printer.endedDocuments(), 1);
    const auto printed = [&printer](const std::string &text) {
        for (const PrintedText &t : printer.texts())
            if (t.text == text)
                return true;
        return false;
    };
    for (const char *text : {"87.5", "-87.5", "0", "1", "50", "100", "2024-05-03 14:07:09"})
        EXPECT_TRUE(printed(text)) << text;
    // One record of value 0: one dot at x 3105, y 6205.
    ASSERT_EQ(printer.circles().size(), 1u);
    // The one reading of 0 is point 1 at chart (7, 247), and the report maps chart x and y to 3000
    // + 15 x and 2500 + 15 y.
    EXPECT_EQ(printer.circles()[0].x, 3105);
    EXPECT_EQ(printer.circles()[0].y, 6205);
}

} // namespace
} // namespace ampertrace::testing
