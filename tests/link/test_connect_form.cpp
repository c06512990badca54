// Connection strip: controls and places, start state, the two user signals, and what the
// faces look like on screen.
#include "link/connect_form.h"
#include "tests/support/control_spec_rows.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ampertrace::ConnectFace;
using ampertrace::ConnectForm;
using ampertrace::FlowFace;

namespace
{

class ConnectFormTest : public ::testing::Test
{
protected:
    QWidget *child(const char *name) const
    {
        auto *w = form.findChild<QWidget *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLabel *label(int index) const
    {
        return form.findChild<QLabel *>(QStringLiteral("Label1_%1").arg(index));
    }
    QImage screen() { return form.grab().toImage(); }
    QComboBox *portList() const { return form.findChild<QComboBox *>(QStringLiteral("Combo1")); }

    ConnectForm form;
};

// Colour classes that tell the faces apart regardless of shading.
bool isRed(QColor c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}
bool isYellow(QColor c)
{
    return c.red() > 220 && c.green() > 180 && c.blue() < 120;
}
bool isWhite(QColor c)
{
    return c.red() > 235 && c.green() > 235 && c.blue() > 235;
}
bool isGrey(QColor c)
{
    return std::abs(c.red() - c.green()) < 20 && std::abs(c.green() - c.blue()) < 20 &&
           c.red() > 100 && c.red() < 200;
}
bool isBlue(QColor c)
{
    return c.blue() > 150 && c.blue() > c.red() + 80 && c.blue() > c.green() + 40;
}
bool isMagenta(QColor c)
{
    return c.red() > 150 && c.blue() > 110 && c.green() < 80;
}
bool isGreen(QColor c)
{
    return c.green() > 130 && c.green() > c.red() + 60 && c.green() > c.blue() + 40;
}

struct Place {
    const char *name;
    QRect geometry; // pixels at 96 dpi
};

TEST_F(ConnectFormTest, ControlsSitAtTheirPlaces)
{
    EXPECT_EQ(form.size(), QSize(938, 40));
    EXPECT_EQ(form.sizeHint(), QSize(938, 40));

    std::vector<Place> places = {
        {"Combo1", QRect(16, 13, 113, 21)},   {"btn_conn", QRect(136, 8, 100, 30)},
        {"Image2", QRect(256, 5, 32, 32)},    {"Image1", QRect(616, 0, 40, 41)},
        {"Label1_0", QRect(664, 8, 129, 33)}, {"Label1_1", QRect(664, 8, 129, 33)},
    };
    const std::vector<std::string> flowNames = {"Image3_0", "Image3_1", "Image3_2", "Image3_3",
                                                "Image3_4", "Image3_5", "Image3_6", "Image3_7"};
    for (std::size_t i = 0; i < flowNames.size(); ++i)
        places.push_back({flowNames[i].c_str(), QRect(296 + 40 * static_cast<int>(i), 0, 40, 41)});

    for (const Place &p : places) {
        QWidget *w = child(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.geometry) << p.name;
        EXPECT_EQ(w->parentWidget(), &form) << p.name;
    }
}

// The table the strip is built from is what it shows: every row a control at
// its place, in its first visibility, labels with their texts and colours.
TEST_F(ConnectFormTest, LayoutTablePlacesEveryControl)
{
    ampertrace::testing::expectLayoutShown(form,
                                           ampertrace::testing::layoutRows(ConnectForm::layout()),
                                           ampertrace::testing::LayoutScope::WholeWindow);
    for (const ampertrace::ControlSpec &row : ConnectForm::layout()) {
        if (row.kind != ampertrace::ControlKind::Label)
            continue;
        auto *text =
            qobject_cast<QLabel *>(child(ampertrace::controlName(row).toLatin1().constData()));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->palette().color(QPalette::WindowText).rgba(), row.colour) << row.name;
    }
}

TEST_F(ConnectFormTest, StartsClosedWithCom3AndABlueButton)
{
    QComboBox *combo = portList();
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    ASSERT_EQ(combo->count(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(combo->itemText(i), QStringLiteral("COM%1").arg(i + 1));
    EXPECT_EQ(combo->currentText(), QStringLiteral("COM3"));

    EXPECT_TRUE(label(0)->isVisibleTo(&form));
    EXPECT_FALSE(label(1)->isVisibleTo(&form));
    EXPECT_EQ(label(0)->text(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(label(1)->text(), QStringLiteral("ONLINE"));

    EXPECT_EQ(form.flowFace(), FlowFace::NoEntry);
    EXPECT_EQ(form.connectFace(), ConnectFace::Blue);
    EXPECT_TRUE(form.isConnectEnabled());
    EXPECT_EQ(form.portText(), QStringLiteral("COM3"));
    form.setPortText(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("/dev/ttyUSB0"));
}

TEST_F(ConnectFormTest, LabelsAreBoldRedAndYellowOnATransparentBackground)
{
    for (int i = 0; i < 2; ++i) {
        const QFontInfo info(label(i)->font());
        EXPECT_TRUE(info.family() == QStringLiteral("Liberation Sans") ||
                    info.family() == QStringLiteral("DejaVu Sans"))
            << info.family().toStdString();
        EXPECT_TRUE(info.bold());
        EXPECT_EQ(info.pointSize(), 18);
        EXPECT_FALSE(label(i)->autoFillBackground());
    }

    // Count the pixels of each label colour inside the label's box, as drawn on the strip.
    const auto countIn = [this](bool (*test)(QColor)) {
        const QImage image = screen();
        int n = 0;
        for (int y = 8; y < 40; ++y)
            for (int x = 664; x < 793; ++x)
                n += test(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    const auto isLabelYellow = [](QColor c) {
        return c.red() > 240 && c.green() > 240 && c.blue() < 60;
    };

    EXPECT_GT(countIn(isRed), 150);
    EXPECT_EQ(countIn(isLabelYellow), 0);
    // Beyond the text the strip's own light-blue background shows through the label.
    const QColor behind = screen().pixelColor(788, 36);
    EXPECT_GT(behind.blue(), behind.red()) << behind.name().toStdString();
    EXPECT_GT(behind.blue(), 200);

    form.showOnlineLabel();
    EXPECT_FALSE(label(0)->isVisibleTo(&form));
    EXPECT_TRUE(label(1)->isVisibleTo(&form));
    EXPECT_GT(countIn(isLabelYellow), 150);
    EXPECT_EQ(countIn(isRed), 0);

    form.showOnlineLabel(); // twice in a row, as a resync does
    EXPECT_FALSE(label(0)->isVisibleTo(&form));
    EXPECT_TRUE(label(1)->isVisibleTo(&form));

    form.showOfflineLabel();
    EXPECT_TRUE(label(0)->isVisibleTo(&form));
    EXPECT_FALSE(label(1)->isVisibleTo(&form));
}

TEST_F(ConnectFormTest, FacesOutsideTheImageListsAreIgnored)
{
    form.setConnectFace(ConnectFace::Green);
    for (int bad : {4, 5, -1})
        form.setConnectFace(static_cast<ConnectFace>(bad));
    EXPECT_EQ(form.connectFace(), ConnectFace::Green);

    form.setFlowFaces(FlowFace::Arrow);
    for (int bad : {2, 3, -1})
        form.setFlowFaces(static_cast<FlowFace>(bad));
    EXPECT_EQ(form.flowFace(), FlowFace::Arrow);
}

struct FaceLook {
    ConnectFace face;
    const char *colour;
    bool (*test)(QColor);
};

TEST_F(ConnectFormTest, ConnectFacesShowTheirColours)
{
    const std::vector<FaceLook> faces = {{ConnectFace::Grey, "grey", isGrey},
                                         {ConnectFace::Blue, "blue", isBlue},
                                         {ConnectFace::Magenta, "magenta", isMagenta},
                                         {ConnectFace::Green, "green", isGreen}};
    // Left of the word and in its lower half, inside the rounded button.
    const QPoint sample(136 + 7, 8 + 21);
    for (bool enabled : {true, false}) {
        form.setConnectEnabled(enabled);
        for (const FaceLook &f : faces) {
            form.setConnectFace(f.face);
            const QColor c = screen().pixelColor(sample);
            EXPECT_TRUE(f.test(c))
                << "face " << static_cast<int>(f.face) << " should be " << f.colour
                << (enabled ? "" : " (disabled)") << ", got " << c.name().toStdString();
        }
    }
    // The word itself is light on every face.
    form.setConnectFace(ConnectFace::Blue);
    const QImage image = screen();
    int light = 0;
    for (int x = 136 + 12; x < 136 + 88; ++x)
        light += isWhite(image.pixelColor(x, 8 + 14)) ? 1 : 0;
    EXPECT_GT(light, 8);
}

TEST_F(ConnectFormTest, FlowFacesShowNoEntryThenArrowsOnAllEight)
{
    // No-entry sign: white bar across the centre of a red disc.
    QImage image = screen();
    for (int i = 0; i < 8; ++i) {
        const int cx = 296 + 40 * i + 20;
        EXPECT_TRUE(isWhite(image.pixelColor(cx, 20))) << "Image3_" << i;
        EXPECT_TRUE(isRed(image.pixelColor(cx, 11))) << "Image3_" << i;
        EXPECT_TRUE(isRed(image.pixelColor(cx, 29))) << "Image3_" << i;
    }

    // Arrow: red arrow on a yellow disc, pointing right toward the computer.
    form.setFlowFaces(FlowFace::Arrow);
    EXPECT_EQ(form.flowFace(), FlowFace::Arrow);
    image = screen();
    for (int i = 0; i < 8; ++i) {
        const int left = 296 + 40 * i;
        EXPECT_TRUE(isYellow(image.pixelColor(left + 20, 7))) << "Image3_" << i;
        EXPECT_TRUE(isRed(image.pixelColor(left + 14, 20))) << "Image3_" << i;
        // The head is on the right: red at the right end of the shaft's line, yellow
        // at the same distance on the left of the disc's centre above the shaft.
        EXPECT_TRUE(isRed(image.pixelColor(left + 27, 20))) << "Image3_" << i;
        EXPECT_TRUE(isYellow(image.pixelColor(left + 13, 12))) << "Image3_" << i;
    }

    form.setFlowFaces(FlowFace::NoEntry);
    image = screen();
    EXPECT_TRUE(isRed(image.pixelColor(296 + 20, 11)));
    EXPECT_FALSE(isYellow(image.pixelColor(296 + 20, 7)));
}

TEST_F(ConnectFormTest, ConnectClickedOnlyWhileEnabled)
{
    QWidget *button = child("btn_conn");
    ASSERT_NE(button, nullptr);
    QSignalSpy clicked(&form, &ConnectForm::connectClicked);

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(clicked.count(), 1);

    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(50, 15));
    EXPECT_EQ(clicked.count(), 1);

    form.setConnectEnabled(false);
    EXPECT_FALSE(form.isConnectEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(clicked.count(), 1);

    form.setConnectEnabled(true);
    EXPECT_TRUE(form.isConnectEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(ConnectFormTest, ConnectButtonShowsAHandPointer)
{
    QWidget *button = child("btn_conn");
    ASSERT_NE(button, nullptr);
    const QCursor cursor = button->cursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    const QImage hand = cursor.pixmap().toImage();
    ASSERT_EQ(hand.size(), QSize(32, 32));
    EXPECT_EQ(cursor.hotSpot(), QPoint(11, 1));
    // The finger tip is right below the hot spot; the top corners are see-through.
    EXPECT_GT(hand.pixelColor(11, 3).alpha(), 200);
    EXPECT_EQ(hand.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(hand.pixelColor(31, 0).alpha(), 0);
}

TEST_F(ConnectFormTest, PortPickedOnlyWhenAnEntryIsChosen)
{
    QComboBox *combo = portList();
    QSignalSpy picked(&form, &ConnectForm::portPicked);

    // Arrow keys choose the next or previous entry of the list.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("COM4"));
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(picked.count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("COM3"));

    // Typing, even a name of the list followed by Enter, is not a pick; the text stays
    // exactly as typed and the list keeps its sixteen entries.
    const std::vector<QString> typed = {QStringLiteral("COM7"), QStringLiteral("com12"),
                                        QStringLiteral("/dev/ttyUSB0")};
    for (const QString &text : typed) {
        combo->lineEdit()->clear();
        QTest::keyClicks(combo, text);
        QTest::keyClick(combo, Qt::Key_Return);
        EXPECT_EQ(picked.count(), 2) << text.toStdString();
        EXPECT_EQ(combo->currentText(), text);
        EXPECT_EQ(combo->count(), 16);
    }
}

TEST_F(ConnectFormTest, PortPickedFromThePopupList)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QComboBox *combo = portList();
    QSignalSpy picked(&form, &ConnectForm::portPicked);

    combo->showPopup();
    QAbstractItemView *view = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    const QModelIndex entry = combo->model()->index(9, 0);
    view->scrollTo(entry);
    const QPoint at = view->visualRect(entry).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);

    EXPECT_TRUE(QTest::qWaitFor([&picked] { return picked.count() == 1; }, 5000));
    EXPECT_EQ(combo->currentText(), QStringLiteral("COM10"));
}

} // namespace
