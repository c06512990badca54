// The trend chart as drawn: grid, ticks and red points at the pixels where the
// values must land, the pointer readout at the edges of a page, and zoom
// buttons that repaint nothing at the ends of the scale ladder.
#include "tests/panel/panel_fixture.h"

#include "chart/chart_math.h"
#include "panel/trend_chart.h"
#include "tests/support/frame_records.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace ampertrace::testing
{
namespace
{

const QRgb kBackground = qRgb(224, 224, 224);
const QRgb kSilver = qRgb(192, 192, 192);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlack = qRgb(0, 0, 0);

class TrendChartTest : public PanelFixture
{
protected:
    QWidget *chart() const { return control("Picture1"); }

    QImage picture() const
    {
        return chart()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    static QRgb at(const QImage &image, int x, int y)
    {
        return (image.pixel(x, y) & 0xffffffu) | 0xff000000u;
    }

    static bool hasRed(const QImage &image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (at(image, x, y) == kRed)
                    return true;
        return false;
    }

    // Fills the log with `values` and shows their newest page.
    void showPage(std::initializer_list<double> values)
    {
        for (const double v : values)
            addRecord(v);
        pages.goNewestPage();
    }
};

TEST_F(TrendChartTest, EmptyLogShowsZeroLineGridAndTicksOnly)
{
    const QImage image = picture();
    ASSERT_EQ(image.size(), QSize(407, 247));
    for (const int x : {0, 100, 200, 406})
        EXPECT_EQ(at(image, x, 123), kBlack) << "zero line at x " << x;
    for (const int y : {23, 48, 73, 98, 148, 173, 198, 223}) {
        // Dotted: three pixels on, three off, from x 0.
        EXPECT_EQ(at(image, 0, y), kSilver) << "grid line " << y;
        EXPECT_EQ(at(image, 2, y), kSilver) << "grid line " << y;
        EXPECT_EQ(at(image, 3, y), kBackground) << "grid line " << y;
        EXPECT_EQ(at(image, 5, y), kBackground) << "grid line " << y;
        EXPECT_EQ(at(image, 6, y), kSilver) << "grid line " << y;
        EXPECT_EQ(at(image, 10, y + 1), kBackground) << "grid line " << y;
    }
    for (const int i : {1, 50, 100}) {
        for (int y = 244; y <= 246; ++y)
            EXPECT_EQ(at(image, 4 * i, y), kSilver) << "tick " << i << " y " << y;
        EXPECT_EQ(at(image, 4 * i, 243), kBackground) << "tick " << i;
        EXPECT_EQ(at(image, 4 * i + 2, 245), kBackground) << "between ticks " << i;
    }
    EXPECT_EQ(at(image, 404, 245), kBackground) << "only 100 ticks";
    EXPECT_EQ(at(image, 200, 60), kBackground);
    EXPECT_FALSE(hasRed(image));
}

TEST_F(TrendChartTest, ChartInsideStartsOnePixelInFromTheBorder)
{
    const QImage panel = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(at(panel, 41 + 200, 297 + 123), kBlack) << "zero line";
    EXPECT_EQ(at(panel, 41, 297 + 23), kSilver) << "top grid line";
    EXPECT_EQ(at(panel, 41 + 200, 297 + 60), kBackground);
    EXPECT_NE(at(panel, 40, 297 + 60), kBackground) << "border";
}

TEST_F(TrendChartTest, PointsLandOnTheGridForTheirValues)
{
    showPage({400, 0, -400, 200});
    const QImage image = picture();
    EXPECT_EQ(at(image, 4, 23), kRed) << "+chartRange on the top grid line";
    EXPECT_EQ(at(image, 8, 123), kRed) << "zero on the zero line";
    EXPECT_EQ(at(image, 12, 223), kRed) << "-chartRange on the bottom grid line";
    EXPECT_EQ(at(image, 16, 73), kRed) << "half scale";
    // Filled dots of radius 2 and the red lines between the points.
    EXPECT_EQ(at(image, 2, 23), kRed);
    EXPECT_EQ(at(image, 4, 25), kRed);
    EXPECT_EQ(at(image, 6, 73), kRed) << "line from point 2 to point 1";
    EXPECT_EQ(at(image, 30, 60), kBackground) << "nothing beyond the last point";

    const int ys[] = {23, 123, 223, 73};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(form->trendChart()->points()[i].record, i);
        EXPECT_EQ(form->trendChart()->points()[i].x, 4 * i);
        EXPECT_EQ(form->trendChart()->points()[i].y, ys[i - 1]);
    }
}

TEST_F(TrendChartTest, ValuesRoundHalvesToEvenPixels)
{
    showPage({2}); // 122.5 rounds to 122: the dot covers rows 120 to 124
    QImage image = picture();
    EXPECT_EQ(at(image, 4, 120), kRed);
    EXPECT_EQ(at(image, 4, 124), kRed);
    EXPECT_NE(at(image, 4, 125), kRed);
}

TEST_F(TrendChartTest, ValueAboveTheBoxIsClippedAtItsTopEdge)
{
    showPage({500}); // y -2: the dot spans rows -4 to 0
    const QImage image = picture();
    EXPECT_EQ(form->trendChart()->points()[1].y, -2);
    EXPECT_EQ(at(image, 4, 0), kRed);
    EXPECT_NE(at(image, 4, 1), kRed);

    // The line to a point inside runs past the grid up to the edge.
    addRecord(0);
    pages.goNewestPage();
    const QImage two = picture();
    EXPECT_EQ(at(two, 4, 0), kRed);
    EXPECT_EQ(at(two, 6, 61), kRed) << "line from (8, 123) to (4, -2)";
}

TEST_F(TrendChartTest, ScaleChangeRedrawsAtTheNewScale)
{
    showPage({10});
    auto *combo = control<QComboBox>("Combo1");
    combo->setCurrentIndex(combo->findText("10"));
    emit combo->activated(combo->currentIndex());
    const QImage image = picture();
    EXPECT_EQ(form->trendChart()->points()[1].y, 23);
    EXPECT_EQ(at(image, 4, 23), kRed);
    EXPECT_NE(at(image, 4, 120), kRed);
}

// Pages of several ranges and quantities, from real frames, at a full scale
// of 1 typed into the scale box.
class MixedPageTest : public TrendChartTest
{
protected:
    void SetUp() override
    {
        QLineEdit *edit = control<QComboBox>("Combo1")->lineEdit();
        edit->setText(QStringLiteral("1"));
        emit edit->editingFinished();
        ASSERT_EQ(state->chartRange, 1);
    }

    void append(const MeterFrame &frame)
    {
        appendFrameRecord(state->log, frame, "t" + std::to_string(state->log.recordCount() + 1));
    }

    // Whether the dot of radius 2 around (x, y) is drawn whole.
    static bool dotAt(const QImage &image, int x, int y)
    {
        for (const QPoint d :
             {QPoint(0, 0), QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2)})
            if (at(image, x + d.x(), y + d.y()) != kRed)
                return false;
        return true;
    }

    static int redIn(const QImage &image, const QRect &area)
    {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += at(image, x, y) == kRed;
        return count;
    }

    void point(int x) { sendMouseMove(chart(), {x, 200}); }
};

TEST_F(MixedPageTest, MillivoltReadingsOfAnAutoRangingLogLandAtTheirVoltsHeight)
{
    for (const MeterFrame &frame : rangeCrossingVoltageFrames())
        append(frame);
    pages.goNewestPage();
    const QImage image = picture();
    // 153.47 mV, -160.00 mV, 198.20 mV, 0.25 V, 0.6 V, 1 V: the newest is in volts.
    const int ys[] = {108, 139, 103, 98, 63, 23};
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(dotAt(image, 4 * i, ys[i - 1])) << "point " << i;
    EXPECT_EQ(at(image, 6, 124), kRed) << "line from point 2 to point 1";
    // No spike: nothing red along the top and bottom edges, where 153.47 and
    // -160 taken as volts would run.
    EXPECT_EQ(redIn(image, QRect(0, 0, 407, 20)), 0);
    EXPECT_EQ(redIn(image, QRect(0, 150, 407, 97)), 0);

    // The readout shows each reading as the meter showed it.
    point(4);
    EXPECT_EQ(caption("Label12"), "153.47mV");
    point(8);
    EXPECT_EQ(caption("Label12"), "-160.00mV");
    point(16);
    EXPECT_EQ(caption("Label12"), "0.2500V");
}

TEST_F(MixedPageTest, OnlyTheNewestReadingsQuantityIsDrawnAndReadOut)
{
    append(resistanceFrame(5000, 1)); // 0.5000 kOhm: y 73 if it were drawn
    append(resistanceFrame(8000, 1)); // 0.8000 kOhm: y 43
    append(voltageFrame(2500, 0));    // 0.2500 V: y 98
    append(voltageFrame(6000, 0));    // 0.6000 V: y 63
    append(voltageFrame(1000, 0));    // 0.1000 V: y 113, the newest
    pages.goNewestPage();
    const QImage image = picture();
    EXPECT_EQ(redIn(image, QRect(0, 0, 10, 247)), 0) << "no ohms, no line to them";
    EXPECT_TRUE(dotAt(image, 12, 98));
    EXPECT_TRUE(dotAt(image, 16, 63));
    EXPECT_TRUE(dotAt(image, 20, 113));
    EXPECT_EQ(at(image, 14, 80), kRed) << "line from point 4 to point 3";

    point(4);
    EXPECT_FALSE(shown("Label12")) << "no readout of a reading left out";
    EXPECT_EQ(caption("Label12"), "");
    EXPECT_EQ(caption("Label14"), "");
    point(12);
    EXPECT_TRUE(shown("Label12"));
    EXPECT_EQ(caption("Label12"), "0.2500V");
    EXPECT_EQ(caption("Label15"), "t3");
}

class PointerReadoutTest : public TrendChartTest
{
protected:
    void fillPages(int count)
    {
        for (int i = 1; i <= count; ++i)
            addRecord(i, QStringLiteral("%1.000").arg(i, 3, 10, QLatin1Char('0')).toStdString(),
                      "V", "Voltage", "t" + std::to_string(i));
        pages.goNewestPage();
    }

    void point(int x, int y = 100) { sendMouseMove(chart(), {x, y}); }

    struct Readout {
        QString box, function, time;
    };
    Readout readout() const { return {caption("Label12"), caption("Label14"), caption("Label15")}; }
};

TEST_F(PointerReadoutTest, CoversPointsOneTo99OfAFullPage)
{
    fillPages(100);
    point(4);
    EXPECT_TRUE(shown("Label12"));
    EXPECT_TRUE(shown("Line1"));
    EXPECT_EQ(readout().box, "001.000V");
    EXPECT_EQ(readout().function, "Voltage");
    EXPECT_EQ(readout().time, "t1");
    EXPECT_EQ(control("Line1")->geometry(), QRect(4, 0, 1, 247));
    EXPECT_EQ(control("Label12")->pos(), QPoint(7, 103));

    point(396);
    EXPECT_EQ(readout().box, "099.000V");
    EXPECT_EQ(readout().time, "t99");

    point(400); // point 100, the last of the page: no readout
    EXPECT_FALSE(shown("Label12"));
    EXPECT_TRUE(shown("Line1"));
    EXPECT_EQ(readout().box, "");
    EXPECT_EQ(readout().function, "");
    EXPECT_EQ(readout().time, "");

    point(1); // nearest point 0
    EXPECT_FALSE(shown("Label12"));
    EXPECT_EQ(readout().box, "");
}

TEST_F(PointerReadoutTest, ReadsTheRecordsOfTheShownPage)
{
    fillPages(200);
    point(4);
    EXPECT_EQ(readout().box, "101.000V");
    click(control("Picture2"));
    point(8);
    EXPECT_EQ(readout().box, "002.000V");
}

TEST_F(PointerReadoutTest, ReadsItsOwnPointsWhicheverChartPaintedLast)
{
    fillPages(200); // the panel chart has painted page 2
    // Another chart then paints its points of the first page into the shared table.
    state->page = {1, 100, true};
    PlotPoints other;
    fillPlotPoints(*state, kGraphChart, other);
    state->page = {101, 100, false};
    point(4);
    EXPECT_EQ(readout().box, "101.000V");
}

TEST_F(PointerReadoutTest, PageOfOneRecordNeverGivesAReadout)
{
    fillPages(101); // the newest page holds record 101 alone
    for (const int x : {0, 2, 4, 6, 200, 406}) {
        point(x);
        EXPECT_FALSE(shown("Label12")) << "x " << x;
        EXPECT_EQ(readout().box, "") << "x " << x;
    }
}

// Over a part of the chart without a reading the user sees the pointer line
// and no box: no empty white box.
TEST_F(PointerReadoutTest, NoBoxWhereThereIsNoReading)
{
    const auto whitePixels = [this] {
        const QImage image = picture();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += at(image, x, y) == qRgb(255, 255, 255);
        return count;
    };
    point(8); // an empty log
    EXPECT_FALSE(shown("Label12"));
    EXPECT_TRUE(shown("Line1"));
    EXPECT_EQ(whitePixels(), 0);

    for (int i = 0; i < 30; ++i)
        testing::appendFrameRecord(state->log, testing::voltageFrame(1000 + 37 * i, 1));
    pages.goNewestPage();
    for (const int x : {1, 120, 300}) { // point 0, the last point (30) and beyond it
        point(x, 60);
        EXPECT_FALSE(shown("Label12")) << "x " << x;
        EXPECT_EQ(whitePixels(), 0) << "x " << x;
    }
    point(40, 60); // point 10: the box with its text
    EXPECT_TRUE(shown("Label12"));
    EXPECT_GT(whitePixels(), 0);
    EXPECT_EQ(readout().box, "01.333V");
    point(300, 60);
    EXPECT_FALSE(shown("Label12"));
}

TEST_F(PointerReadoutTest, OverloadShowsAlone)
{
    addRecord(5, ".OL", "mV");
    addRecord(6, "06.000", "mV");
    pages.goNewestPage();
    point(4);
    EXPECT_EQ(readout().box, ".OL");
}

TEST_F(PointerReadoutTest, BoxStaysInsideNearTheEdges)
{
    fillPages(100);
    point(396, 240); // point 99, the last one with a readout
    EXPECT_TRUE(shown("Label12"));
    EXPECT_EQ(control("Label12")->geometry(), QRect(308, 221, 99, 26));
    point(407, 247); // beyond the last point: the pointer line, no box
    EXPECT_TRUE(shown("Line1")) << "the far edges still count as inside";
    EXPECT_EQ(control("Line1")->geometry(), QRect(407, 0, 1, 247));
    EXPECT_FALSE(shown("Label12"));
}

TEST_F(PointerReadoutTest, LeavingTheBoxHidesAndClearsTheReadout)
{
    fillPages(50);
    point(8);
    ASSERT_EQ(readout().box, "002.000V");
    point(408); // a move outside while the button is held
    EXPECT_FALSE(shown("Label12"));
    EXPECT_FALSE(shown("Line1"));
    EXPECT_EQ(readout().function, "");

    point(8);
    ASSERT_TRUE(shown("Label12"));
    sendLeave(chart());
    EXPECT_FALSE(shown("Label12"));
    EXPECT_FALSE(shown("Line1"));
    EXPECT_EQ(readout().box, "");
    EXPECT_EQ(readout().time, "");
}

// Counts the chart's paint events while the panel is on screen.
class RepaintTest : public TrendChartTest, public QObject
{
protected:
    void SetUp() override
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        chart()->installEventFilter(this);
        settle();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

    void settle()
    {
        QApplication::processEvents();
        QApplication::processEvents();
        paints = 0;
    }

    void pick(const QString &entry)
    {
        auto *combo = control<QComboBox>("Combo1");
        combo->setCurrentIndex(combo->findText(entry));
        emit combo->activated(combo->currentIndex());
        settle();
    }

    int paints = 0;
};

TEST_F(RepaintTest, ZoomAtTheEndsOfTheLadderRepaintsNothing)
{
    showPage({100, 200});
    pick("10");
    click(control("Image2"));
    QApplication::processEvents();
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(state->chartRange, 10);

    pick("4000");
    click(control("Image3"));
    QApplication::processEvents();
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(state->chartRange, 4000);

    click(control("Image2")); // one step down does repaint
    QApplication::processEvents();
    EXPECT_GE(paints, 1);
    EXPECT_EQ(state->chartRange, 2000);
}

TEST_F(RepaintTest, RefusedPageButtonsRepaintNothing)
{
    showPage({1, 2, 3});
    settle();
    for (const char *name : {"Picture2", "Picture3", "Picture5"})
        click(control(QLatin1String(name)));
    QApplication::processEvents();
    EXPECT_EQ(paints, 0);

    click(control("Picture4"));
    QApplication::processEvents();
    EXPECT_GE(paints, 1);
}

} // namespace
} // namespace ampertrace::testing
