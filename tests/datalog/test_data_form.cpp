// The data window as the user sees it: its controls by name and place, the
// grid's fixed row and column, the clock and the toolbar keys.
#include "datalog/data_form.h"
#include "datalog/key_toolbar.h"
#include "log/stamp_clock.h"
#include "platform/grid/data_grid.h"
#include "platform/widgets/qt_text.h"
#include "tests/support/event_wait.h"
#include "tests/support/layout_check.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

class DataFormTest : public ::testing::Test
{
protected:
    FixedStampClock clock{StampText{"2024-05-03", "14:07:09"}};
    DataForm form{clock};
};

TEST_F(DataFormTest, SizeAndEveryControlAtItsPlace)
{
    EXPECT_EQ(form.size(), QSize(438, 600));
    std::vector<testing::LayoutRow> rows;
    for (const DataControl &control : kDataControls) {
        testing::LayoutRow row;
        row.name = fromView(control.name);
        row.left = control.left;
        // The load moves the clock down.
        row.top = control.top + (control.name == "Label1" ? kClockDropTwips : 0);
        row.width = control.width;
        row.height = control.height;
        if (!control.caption.empty())
            row.text = fromView(control.caption);
        rows.push_back(row);
    }
    testing::expectLayoutShown(form, rows, testing::LayoutScope::WholeWindow);
    // In pixels, at 96 dots per inch.
    EXPECT_EQ(form.findChild<QWidget *>(QStringLiteral("MSFlexGrid1"))->geometry(),
              QRect(16, 64, 401, 505));
    EXPECT_EQ(form.findChild<QWidget *>(QStringLiteral("Label1"))->geometry(),
              QRect(240, 581, 198, 25));
}

// No control runs past the window's right edge, and the clock's text, centred
// in its label, lies inside the window whole.
TEST_F(DataFormTest, TheClockAndEveryOtherControlEndInsideTheWindow)
{
    for (const DataControl &spec : kDataControls) {
        const QString name = fromView(spec.name);
        auto *control = form.findChild<QWidget *>(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        EXPECT_LE(control->geometry().right(), form.width() - 1) << name.toStdString();
    }
    auto *clockLabel = form.findChild<QLabel *>(QStringLiteral("Label1"));
    ASSERT_NE(clockLabel, nullptr);
    EXPECT_EQ(clockLabel->geometry().right(), form.width() - 1) << "it ends at the window's edge";
    const QFontMetrics metrics = clockLabel->fontMetrics();
    EXPECT_LE(metrics.horizontalAdvance(clockLabel->text()), clockLabel->contentsRect().width())
        << clockLabel->text().toStdString();
    EXPECT_LE(clockLabel->y() + metrics.height(), form.height());
}

TEST_F(DataFormTest, LabelsShowTheirTextsInTwelvePointBoldBlack)
{
    const std::pair<const char *, QString> labels[] = {
        {"Label3", QStringLiteral("DataNo.")},
        {"Label4", QStringLiteral("0")},
        {"Label2", QStringLiteral("MAX:  50000")},
        {"Label1", QStringLiteral("2024-05-03 14:07:09")},
    };
    for (const auto &[name, text] : labels) {
        auto *label = form.findChild<QLabel *>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text) << name;
        EXPECT_TRUE(label->font().bold()) << name;
        EXPECT_EQ(label->font().pixelSize() > 0 ? label->font().pixelSize()
                                                : qRound(label->font().pointSizeF() * 96 / 72),
                  16)
            << name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black)) << name;
        EXPECT_FALSE(label->autoFillBackground()) << name;
    }
    EXPECT_TRUE(form.findChild<QLabel *>(QStringLiteral("Label1"))->alignment() & Qt::AlignHCenter);
}

TEST_F(DataFormTest, GridStartsWithItsHeaderAndOneEmptyRow)
{
    DataGrid &grid = form.grid();
    EXPECT_EQ(grid.objectName(), QStringLiteral("MSFlexGrid1"));
    EXPECT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.Cols(), 5);
    QStringList header;
    for (int i = 0; i < 5; ++i)
        header << grid.TextArray(i);
    EXPECT_EQ(header, QStringList({"NO.", "FUN", "DATA", "UNIT", "TIME"}));
    EXPECT_EQ(grid.cells().fixedCols(), 1);
    EXPECT_FALSE(grid.horizontalHeader()->isHidden()); // the fixed row
    EXPECT_EQ(grid.look().font.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(grid.look().fixed, QColor(0xC0, 0xFF, 0xFF));
    EXPECT_EQ(grid.look().selected, QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(grid.look().gridLines, QColor(0x80, 0x80, 0xFF));
}

TEST_F(DataFormTest, ClockTicksEverySecondWithDateAndTime)
{
    EXPECT_EQ(form.clockTimer().objectName(), QStringLiteral("Timer1"));
    EXPECT_EQ(form.clockTimer().interval(), 1000);
    EXPECT_TRUE(form.clockTimer().isActive());
    clock.set({"2024-05-03", "14:07:10"});
    EXPECT_EQ(form.clockText(), QStringLiteral("2024-05-03 14:07:09"));
    EXPECT_TRUE(testing::waitUntil(
        [&] { return form.clockText() == QStringLiteral("2024-05-03 14:07:10"); }, 2000));
}

TEST_F(DataFormTest, ToolbarKeysInOrderWithPicturesReportTheirKey)
{
    QSignalSpy clicks(&form, &DataForm::Toolbar1_ButtonClick);
    int previousLeft = -1;
    for (const std::string_view key : kToolbarKeys) {
        QToolButton *button = form.toolbar().button(fromView(key));
        ASSERT_NE(button, nullptr) << key;
        EXPECT_FALSE(button->icon().isNull()) << key;
        EXPECT_GT(button->x(), previousLeft) << key;
        EXPECT_LE(button->geometry().right(), form.toolbar().width()) << key;
        previousLeft = button->x();
        button->click();
        ASSERT_EQ(clicks.count(), 1) << key;
        EXPECT_EQ(clicks.takeFirst().at(0).toString(), fromView(key));
    }
}

TEST_F(DataFormTest, BackgroundPictureFillsTheWindow)
{
    const QImage image = form.grab().toImage();
    // The picture's light blue, not the style's window grey, around the controls.
    for (const QPoint at : {QPoint(5, 5), QPoint(430, 300), QPoint(5, 590)}) {
        const QColor colour = image.pixelColor(at);
        EXPECT_GT(colour.blue(), colour.red()) << at.x() << "," << at.y();
    }
}

} // namespace
} // namespace ampertrace
