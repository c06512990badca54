// The meter panel as a user sees it: places, captions and visibility of its
// controls after the look switch, frame sequences, RESET, the scale box and
// the page and zoom buttons.
#include "tests/panel/panel_fixture.h"

#include "tests/support/control_spec_rows.h"

#include "panel/panel_layout.h"
#include "platform/widgets/picture_button.h"

#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace ampertrace::testing
{
namespace
{

using ShowFormTest = PanelFixture;

// Joins a base name and an index with an underscore, the naming used for control arrays:
// indexed("Lineshow", 3) gives "Lineshow_3" and indexed("Label8", 0) gives "Label8_0".
QString indexed(const char *name, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

// Checks fixed pixel geometry relative to the panel. A layout change that moves any control by one
// pixel fails here, so the expected values must change along with the layout.
TEST_F(ShowFormTest, ControlsSitAtTheirPlacesInPixels)
{
    EXPECT_EQ(form->size(), QSize(500, 600));
    struct Place {
        const char *name;
        QRect rect;
    };
    // Each QRect is x, y, width and height. For example, Picture1Border at (40, 296) with size 409
    // by 249 is the frame whose inside is checked at the end of this test.
    const Place places[] = {
        {"Label4", {16, 56, 441, 97}},
        {"Label5", {64, 48, 369, 113}},
        {"Label2", {0, 24, 297, 17}},
        {"rangelabel", {0, 208, 225, 17}},
        {"Label3", {432, 112, 89, 17}},
        {"Label1", {96, 51, 57, 17}},
        {"Picture7", {88, 48, 33, 17}},
        {"Picture8", {128, 48, 33, 17}},
        {"TextMIN", {64, 240, 113, 19}},
        {"TextMAX", {216, 240, 113, 19}},
        {"Command1", {336, 240, 65, 20}},
        {"Combo1", {40, 264, 73, 21}},
        {"Label8_8", {16, 264, 17, 17}},
        {"Picture2", {120, 264, 60, 21}},
        {"Picture3", {184, 264, 60, 21}},
        {"Picture4", {248, 264, 60, 21}},
        {"Picture5", {312, 264, 60, 21}},
        {"Picture6", {376, 264, 60, 21}},
        {"Picture1Border", {40, 296, 409, 249}},
        {"Image1", {452, 336, 42, 42}},
        {"Image2", {452, 384, 42, 42}},
        {"Image3", {452, 432, 42, 42}},
        {"Label8_0", {0, 313, 41, 17}},
        {"Label8_1", {0, 339, 41, 17}},
        {"Label8_2", {0, 364, 41, 17}},
        {"Label8_3", {0, 389, 41, 17}},
        {"Label8_4", {0, 439, 41, 17}},
        {"Label8_5", {0, 464, 41, 17}},
        {"Label8_6", {0, 489, 41, 17}},
        {"Label8_7", {0, 514, 41, 17}},
        {"Label6", {24, 413, 9, 17}},
        {"Label7_0", {40, 544, 57, 17}},
        {"Label7_1", {240, 544, 57, 17}},
        {"Label7_2", {400, 544, 49, 17}},
        {"Label14", {72, 560, 209, 17}},
        {"Label15", {304, 560, 185, 17}},
    };
    // The control's name is streamed into each expectation so that a failure names the control
    // that moved.
    for (const Place &place : places)
        EXPECT_EQ(control(QLatin1String(place.name))->geometry(), place.rect) << place.name;

    // Captions sized to their text keep their top left corner.
    const std::pair<const char *, QPoint> corners[] = {
        {"Label18", {40, 48}},       {"Label19", {168, 48}},      {"Label20", {216, 48}},
        {"Label21", {256, 48}},      {"Label22", {288, 48}},      {"Label23", {328, 48}},
        {"Label24", {376, 48}},      {"Label16", {16, 80}},       {"Label17", {16, 120}},
        {"Label10", {32, 243}},      {"Label11", {184, 243}},     {"Label9", {32, 560}},
        {"Label13", {264, 560}},     {"labelline_0", {69, 192}},  {"labelline_4", {387, 192}},
        {"Shapeline_0", {111, 192}}, {"Shapeline_3", {351, 192}},
    };
    // Only the position is compared for these captions, because their size follows their text and
    // font.
    for (const auto &[name, corner] : corners)
        EXPECT_EQ(control(QLatin1String(name))->pos(), corner) << name;

    // Bar segments: 8 pixels apart, long marks every 10, middle marks every 5.
    for (int i = 0; i <= 40; ++i) {
        // The segments form an indexed array from 0 to 40, 41 in all. Segment 40 sits at x 72 +
        // 320 = 392.
        const QRect segment = control(indexed("Lineshow", i))->geometry();
        // Heights are chosen from the index. Multiples of 10 are 16 high, other multiples of 5 are
        // 12 high, and the rest are 8 high. For example, i = 15 gives 15 % 10 = 5, then 15 % 5 =
        // 0, so the height is 12.
        const int height = i % 10 == 0 ? 16 : (i % 5 == 0 ? 12 : 8);
        EXPECT_EQ(segment, QRect(72 + 8 * i, 168, 2, height)) << "segment " << i;
    }
    EXPECT_EQ(control("LineHH")->geometry(), QRect(50, 173, 14, 2));

    // The chart's inside: its own origin, one pixel in from the border.
    QWidget *chart = control("Picture1");
    // mapTo gives the chart's origin in panel coordinates. The result (41, 297) is the border's
    // corner (40, 296) plus one pixel, and the size 407 by 247 is the border's 409 by 249 minus
    // one pixel on each side.
    EXPECT_EQ(chart->mapTo(form.get(), QPoint(0, 0)), QPoint(41, 297));
    EXPECT_EQ(chart->size(), QSize(407, 247));
    EXPECT_EQ(control("Label12")->size(), QSize(99, 26));
}

// The layout table is what the panel shows: every row is a control under its
// name, at its place, with its first caption and its first visibility, and
// no control is made outside it.
TEST_F(ShowFormTest, EveryRowOfTheLayoutTableIsAControlAtItsPlace)
{
    expectLayoutShown(*form, layoutRows(panelLayout()), LayoutScope::WholeWindow);
}

// Each label's font size, weight and text colour are compared with the design. QFontInfo reports
// the pixel size of the font actually resolved, not only the size that was requested.
TEST_F(ShowFormTest, FontsAndColoursFollowTheDesign)
{
    struct Look {
        const char *name;
        int pixelSize;
        bool bold;
        QColor color;
    };
    const Look looks[] = {
        {"Label4", 96, false, Qt::black},
        {"Label5", 96, true, QColor(192, 0, 0)},
        {"Label2", 13, false, QColor(255, 255, 0)},
        {"rangelabel", 13, false, QColor(255, 255, 0)},
        {"Label3", 13, true, Qt::black},
        {"Label18", 13, true, Qt::white},
        {"Label8_0", 11, true, Qt::black},
        {"Label7_0", 11, true, Qt::black},
        {"Label6", 11, true, Qt::black},
        {"Label12", 18, false, Qt::black},
        {"Label9", 13, false, Qt::black},
    };
    for (const Look &look : looks) {
        auto *label = control<QLabel>(QLatin1String(look.name));
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), look.pixelSize) << look.name;
        EXPECT_EQ(label->font().bold(), look.bold) << look.name;
        // The text colour is read from the WindowText role of the palette, which is the role a
        // QLabel paints its text with.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), look.color) << look.name;
    }
    // Command1 is a push button rather than a QLabel, so only its font size is checked.
    EXPECT_EQ(QFontInfo(control("Command1")->font()).pixelSize(), 13);
}

// These are the captions and visibility straight after the panel is built, before any look switch
// or frame.
TEST_F(ShowFormTest, OpensInTheOfflineLook)
{
    EXPECT_TRUE(shown("Label5"));
    EXPECT_EQ(caption("Label5"), "OFFLINE");
    EXPECT_FALSE(shown("Label4"));
    EXPECT_EQ(caption("Label4"), "0.0000");
    EXPECT_FALSE(shown("Label2"));
    EXPECT_TRUE(shown("rangelabel"));
    // The range caption is visible but empty until a frame names a range.
    EXPECT_EQ(caption("rangelabel"), "");
    EXPECT_FALSE(shown("Label3"));
    EXPECT_EQ(caption("Label3"), "UNIT");
    EXPECT_TRUE(shown("Label1"));
    for (const char *name :
         {"Label16", "Label17", "Label18", "Label19", "Label20", "Label21", "Label22", "Label23",
          "Label24", "Picture7", "Picture8", "LineHH", "Label12", "Line1"})
        EXPECT_FALSE(shown(QLatin1String(name))) << name;
    for (int i = 0; i <= 40; ++i)
        EXPECT_FALSE(shown(indexed("Lineshow", i)));
    // Before any frame, the five bar scale captions run from 0 to 40 in steps of 10.
    const char *barTexts[] = {"0", "10", "20", "30", "40"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(shown(indexed("labelline", i)));
        EXPECT_EQ(caption(indexed("labelline", i)), barTexts[i]);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(shown(indexed("Shapeline", i)));
    for (const char *name : {"Label10", "Label11", "TextMIN", "TextMAX", "Command1", "Combo1",
                             "Picture1", "Picture2", "Picture6", "Image1", "Image2", "Image3"})
        EXPECT_TRUE(shown(QLatin1String(name))) << name;
    EXPECT_EQ(control<QLineEdit>("TextMIN")->text(), "0");
    EXPECT_EQ(control<QLineEdit>("TextMAX")->text(), "0");
    EXPECT_EQ(control<QPushButton>("Command1")->text(), "RESET");

    EXPECT_EQ(caption("Label7_0"), "1");
    EXPECT_EQ(caption("Label7_1"), "50");
    EXPECT_EQ(caption("Label7_2"), "100");
    // The eight y-axis captions run from the top down. Zero has no caption, and 400 matches the
    // scale box's starting entry checked below.
    const char *yTexts[] = {"400", "300", "200", "100", "-100", "-200", "-300", "-400"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(caption(indexed("Label8", i)), yTexts[i]);

    auto *combo = control<QComboBox>("Combo1");
    EXPECT_EQ(combo->currentText(), "400");
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    // The list is ordered from largest to smallest. The zoom buttons tested below step along this
    // order.
    EXPECT_EQ(entries,
              QStringList({"4000", "2000", "1000", "400", "200", "100", "40", "20", "10"}));
}

TEST_F(ShowFormTest, OnlineLookShowsTheReadoutAndTheWholeBar)
{
    form->showOnline();
    EXPECT_FALSE(shown("Label5"));
    for (const char *name : {"Label2", "rangelabel", "Label3", "Label4", "Label10", "Label11",
                             "TextMAX", "TextMIN", "Label1", "Label16", "Command1"})
        EXPECT_TRUE(shown(QLatin1String(name))) << name;
    for (int i = 0; i <= 40; ++i)
        EXPECT_TRUE(shown(indexed("Lineshow", i))) << "segment " << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(shown(indexed("labelline", i)));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(shown(indexed("Shapeline", i)));
    EXPECT_EQ(caption("Label4"), "0.0000") << "the readout waits for the first frame";
    EXPECT_FALSE(shown("LineHH")) << "the minus sign is left as it was";
    EXPECT_FALSE(shown("Label18")) << "other indicators are left as they were";
}

// The frame sets every flag and a diode reading, so that switching to offline can be seen to hide
// some controls and leave others untouched.
TEST_F(ShowFormTest, OfflineLookHidesTheReadoutButKeepsIndicatorsAndSymbols)
{
    form->showOnline();
    FrameFields fields;
    fields.functionCode = 1; // diode
    fields.digits = {0, 4, 5, 0, 0};
    fields.negativeFlag = true;
    fields.autoFlag = true;
    fields.holdFlag = true;
    fields.acFlag = true;
    fields.dcFlag = true;
    feed(fields);
    // This assertion proves the minus sign was visible before the switch, so the later hidden
    // state is caused by showOffline.
    ASSERT_TRUE(shown("LineHH"));

    form->showOffline();
    EXPECT_TRUE(shown("Label5"));
    for (const char *name :
         {"Label2", "rangelabel", "Label1", "Label16", "Label3", "Label4", "LineHH"})
        EXPECT_FALSE(shown(QLatin1String(name))) << name;
    for (int i = 0; i <= 40; ++i)
        EXPECT_FALSE(shown(indexed("Lineshow", i)));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(shown(indexed("labelline", i)));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(shown(indexed("Shapeline", i)));
    // Label16 (DC) is hidden by the switch even though its flag was set, while the AUTO, AC and
    // HOLD indicators and the diode symbol Picture7 keep the state the frame gave them.
    for (const char *name : {"Label17", "Label18", "Label19", "Picture7", "Label10", "Label11",
                             "TextMIN", "TextMAX", "Command1"})
        EXPECT_TRUE(shown(QLatin1String(name))) << name << " is left as it was";
}

// One frame of a sequence and what the panel shows after it.
struct Step {
    // Names the step for SCOPED_TRACE, so a failure reports which frame of the sequence it came
    // from.
    const char *what;
    FrameFields fields;
    // The expected Label4 text. A null pointer skips the readout check for that step.
    const char *value;
    const char *function;
    const char *range;
    const char *unit;
    // When a step holds -1, the count from the step before is carried over by the loop below.
    int lit; // segments lit, or -1 for "as before"
    bool minus;
    // The expected captions of labelline_1 to labelline_4, which are the quarter marks of the full
    // scale. For example, a full scale of 22 gives 5.5, 11, 16.5 and 22. labelline_0 stays "0" in
    // every step.
    const char *scale[4];
};

// Builds a frame from a function code, a range code and five digits. The negative and overload
// flags default to false, and every other field keeps the default that FrameFields gives it.
FrameFields frame(int function, int range, std::array<int, 5> digits, bool negative = false,
                  bool overload = false)
{
    FrameFields fields;
    fields.functionCode = function;
    fields.rangeCode = range;
    fields.digits = digits;
    fields.negativeFlag = negative;
    fields.overloadFlag = overload;
    return fields;
}

// The steps are fed in order to one online panel, so each step sees the state the previous one
// left. Most expected segment counts equal the reading's share of 40 rounded down, plus one. For
// example, 10.00 of a full scale of 22 is 18.18 fortieths, giving 19 lit segments, and 4.5 of 9 is
// 20 fortieths, giving 21. Readings at or above full scale light all 41 segments.
TEST_F(ShowFormTest, FrameSequenceWritesReadoutTextsMinusSignAndBar)
{
    const Step steps[] = {
        {"minus reading",
         frame(11, 2, {0, 0, 0, 0, 5}, true),
         "-000.05",
         "Voltage",
         "220.00V",
         "V",
         1,
         true,
         {"55", "110", "165", "220"}},
        {"overload with minus",
         frame(11, 1, {0, 1, 0, 0, 0}, true, true),
         ".OL",
         "Voltage",
         "22.000V",
         "V",
         3,
         true,
         {"5.5", "11", "16.5", "22"}},
        {"capacitance cut",
         frame(6, 0, {1, 0, 0, 0, 0}),
         "10.00",
         "Capacitance",
         "22.000nF",
         "nF",
         19,
         false,
         {"5.5", "11", "16.5", "22"}},
        {"exactly full scale",
         frame(11, 1, {2, 2, 0, 0, 0}),
         "22.000",
         "Voltage",
         "22.000V",
         "V",
         41,
         false,
         {"5.5", "11", "16.5", "22"}},
        {"over range",
         frame(11, 1, {2, 5, 0, 0, 0}),
         "25.000",
         "Voltage",
         "22.000V",
         "V",
         41,
         false,
         {"5.5", "11", "16.5", "22"}},
        {"diode",
         frame(1, 0, {4, 5, 0, 0, 0}),
         "4.5000",
         "Diode",
         "0.0000V",
         "V",
         21,
         false,
         {"2.25", "4.5", "6.75", "9"}},
        {"continuity",
         frame(5, 0, {0, 1, 2, 0, 0}),
         "012.00",
         "Continuity",
         "Ω",
         "Ω",
         1,
         false,
         {"24999.75", "49999.5", "74999.25", "99999"}},
        // no table row: texts stay, full scale 40, n = 5 for digits 00005
        {"no row, small",
         frame(7, 0, {0, 0, 0, 0, 5}),
         nullptr,
         "Continuity",
         "Ω",
         "Ω",
         6,
         false,
         {"10", "20", "30", "40"}},
        // no table row, n above 40: the bar keeps its segments
        {"no row, beyond the bar",
         frame(7, 0, {0, 0, 1, 0, 0}, true),
         nullptr,
         "Continuity",
         "Ω",
         "Ω",
         -1,
         true,
         {"10", "20", "30", "40"}},
    };

    form->showOnline();
    // The count starts at the whole bar, the state the online look leaves.
    int lit = 41;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        feed(step.fields);
        if (step.value) {
            EXPECT_EQ(caption("Label4"), QString::fromUtf8(step.value));
        }
        EXPECT_EQ(caption("Label2"), QString::fromUtf8(step.function));
        EXPECT_EQ(caption("rangelabel"), QString::fromUtf8(step.range));
        EXPECT_EQ(caption("Label3"), QString::fromUtf8(step.unit));
        EXPECT_EQ(form->functionCaption(), QString::fromUtf8(step.function));
        EXPECT_EQ(form->unitCaption(), QString::fromUtf8(step.unit));
        EXPECT_EQ(shown("LineHH"), step.minus);
        // For the step marked -1, lit still holds 6 from "no row, small", so the same six segments
        // must stay lit.
        if (step.lit >= 0)
            lit = step.lit;
        for (int i = 0; i <= 40; ++i)
            EXPECT_EQ(shown(indexed("Lineshow", i)), i < lit) << "segment " << i;
        EXPECT_EQ(caption("labelline_0"), "0");
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(caption(indexed("labelline", i + 1)), QString::fromUtf8(step.scale[i]));
    }
}

// Code 7 is shown with the caption "Continuity" in the sequence test above, yet here it shows no
// continuity symbol: only code 5 does. The repeated code 1 at the end checks that the diode symbol
// comes back after it was hidden.
TEST_F(ShowFormTest, SymbolsFollowTheFunctionCodeAlone)
{
    const std::tuple<int, bool, bool> cases[] = {{5, false, true},
                                                 {1, true, false},
                                                 {11, false, false},
                                                 {7, false, false},
                                                 {1, true, false}};
    for (const auto &[code, diode, continuity] : cases) {
        feed(frame(code, 0, {0, 0, 1, 0, 0}));
        EXPECT_EQ(shown("Picture7"), diode) << "function code " << code;
        EXPECT_EQ(shown("Picture8"), continuity) << "function code " << code;
    }
}

TEST_F(ShowFormTest, EachIndicatorFollowsItsFlagEveryFrame)
{
    const std::pair<bool FrameFields::*, const char *> flags[] = {
        {&FrameFields::maxFlag, "Label20"},  {&FrameFields::minFlag, "Label21"},
        {&FrameFields::relFlag, "Label22"},  {&FrameFields::pmaxFlag, "Label23"},
        {&FrameFields::pminFlag, "Label24"}, {&FrameFields::dcFlag, "Label16"},
        {&FrameFields::acFlag, "Label17"},   {&FrameFields::autoFlag, "Label18"},
        {&FrameFields::holdFlag, "Label19"},
    };
    for (const auto &[flag, name] : flags) {
        FrameFields fields = frame(11, 1, {0, 1, 0, 0, 0});
        // The pointer to member sets exactly one flag per pass, and all other flags keep their
        // default.
        fields.*flag = true;
        feed(fields);
        // Every indicator is compared on each pass, so an indicator that also reacts to another
        // flag's field fails here.
        for (const auto &[otherFlag, otherName] : flags)
            EXPECT_EQ(shown(QLatin1String(otherName)), otherFlag == flag)
                << otherName << " with only " << name << " set";
    }
    // A frame with no flags set must hide all nine indicators. This shows they are recomputed on
    // each frame rather than kept from earlier frames.
    feed(frame(11, 1, {0, 1, 0, 0, 0}));
    for (const auto &[flag, name] : flags)
        EXPECT_FALSE(shown(QLatin1String(name))) << name;
    // Hiding an indicator leaves its caption text in place.
    EXPECT_EQ(caption("Label18"), "AUTO");
    EXPECT_EQ(caption("Label23"), "Pmax");
}

TEST_F(ShowFormTest, BarScaleNumbersUseTheLocaleDecimalSeparator)
{
    // A default-constructed QLocale is a copy of the current default, kept so it can be restored
    // afterwards.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    feed(frame(11, 0, {0, 1, 0, 0, 0})); // "2.2000V": full scale 2.2
    // The default locale is restored before the checks. The captions must therefore have been
    // formatted when the frame was fed, and later tests still run under the original locale.
    QLocale::setDefault(previous);
    EXPECT_EQ(caption("labelline_1"), "0,55");
    EXPECT_EQ(caption("labelline_2"), "1,1");
    EXPECT_EQ(caption("labelline_3"), "1,65");
    EXPECT_EQ(caption("labelline_4"), "2,2");
    EXPECT_EQ(caption("Label4"), "0.1000") << "the value text always keeps its full stop";
}

// Whatever the extremes and their boxes held before, one click on RESET puts both boxes back to
// "0" and both extremes to 50000.
TEST_F(ShowFormTest, ResetClearsBothBoxesAndMarksTheExtremesUnset)
{
    state->varmax = 12.5;
    state->varmin = -3;
    form->setMinText(QStringLiteral("-03.000"));
    form->setMaxText(QStringLiteral("12.500"));
    control<QPushButton>("Command1")->click();
    EXPECT_EQ(control<QLineEdit>("TextMIN")->text(), "0");
    EXPECT_EQ(control<QLineEdit>("TextMAX")->text(), "0");
    EXPECT_EQ(state->varmax, 50000.0);
    EXPECT_EQ(state->varmin, 50000.0);
}

// The scale box with a graph window link that records what it is passed.
class ScaleBoxTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        // Every callback records into this fixture's fields, which lets the tests see whether the
        // panel asked if the graph window is shown, passed a scale to it or opened it.
        ShowForm::GraphWindowLink link;
        link.isShown = [this] { return graphShown; };
        link.applyScale = [this](const QString &text) { passed.push_back(text); };
        link.open = [this] { ++opened; };
        form->setGraphWindowLink(std::move(link));
        combo = control<QComboBox>("Combo1");
    }

    void pick(const QString &entry)
    {
        // If the entry is not in the list, the assertion ends only this helper, and the calling
        // test goes on without a pick.
        const int index = combo->findText(entry);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt emits only on user interaction.
        // The signal is emitted by hand so the panel reacts as it does to a user's pick.
        emit combo->activated(index);
    }

    // Types over the box's text key by key and presses Enter, as a user does:
    // the panel shown and active, the box's field holding the focus.
    void type(const QString &text)
    {
        // Key clicks only reach the line edit when the panel is shown and active, so the panel is
        // activated once and then reused by later calls.
        if (!form->isActiveWindow()) {
            form->show();
            QApplication::setActiveWindow(form.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
        combo->lineEdit()->setFocus();
        // Selecting the whole text first makes the typed keys replace the box's text rather than
        // add to it.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
        // Return is what commits the typed text to the panel.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    }

    // Returns the eight y-axis captions from Label8_0 at the top down to Label8_7 at the bottom.
    QStringList yLabels() const
    {
        QStringList labels;
        for (int i = 0; i < 8; ++i)
            labels << caption(indexed("Label8", i));
        return labels;
    }

    // The result returned by the link's isShown. Tests set it to true to let scale changes reach
    // the graph window.
    bool graphShown = false;
    // Every text passed to applyScale, oldest first.
    std::vector<QString> passed;
    // The number of times the link's open was called.
    int opened = 0;
    QComboBox *combo = nullptr;
};

// The captions are the scale times 1, 3/4, 1/2 and 1/4, then the same values negated. For example,
// a scale of 10 gives 10, 7.5, 5, 2.5, -2.5, -5, -7.5 and -10.
TEST_F(ScaleBoxTest, PickedEntrySetsScaleAndLabels)
{
    pick("10");
    EXPECT_EQ(state->chartRange, 10);
    EXPECT_EQ(yLabels(), QStringList({"10", "7.5", "5", "2.5", "-2.5", "-5", "-7.5", "-10"}));
    pick("2000");
    EXPECT_EQ(state->chartRange, 2000);
    EXPECT_EQ(yLabels(),
              QStringList({"2000", "1500", "1000", "500", "-500", "-1000", "-1500", "-2000"}));
}

TEST_F(ScaleBoxTest, FractionalLabelsUseTheLocaleDecimalSeparator)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    pick("10");
    QLocale::setDefault(previous);
    EXPECT_EQ(yLabels(), QStringList({"10", "7,5", "5", "2,5", "-2,5", "-5", "-7,5", "-10"}));
}

// The first pick happens while isShown returns false, so nothing is passed. The second pick
// happens after it turns true, so exactly one text is passed.
TEST_F(ScaleBoxTest, ClickPassesTheScaleOnOnlyWhileTheGraphWindowIsShown)
{
    pick("200");
    EXPECT_TRUE(passed.empty());
    graphShown = true;
    pick("100");
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0], "100");

    // The graph window's own scale change comes back through Clicktwo, which
    // never passes it on again.
    form->setScaleText(QStringLiteral("40"));
    // Clicktwo takes the scale from the box text set just before, applies it to the chart range
    // and passes nothing to the graph window, so passed still holds one entry.
    form->Combo1_Clicktwo();
    EXPECT_EQ(state->chartRange, 40);
    EXPECT_EQ(passed.size(), 1u);
}

// 300 is not a list entry, yet it is accepted. Its labels follow the same quarters: 300 times 3/4
// is 225, 300 times 1/2 is 150 and 300 times 1/4 is 75.
TEST_F(ScaleBoxTest, TypedWholeNumberAppliesToBothChartsAlike)
{
    graphShown = true;
    type("300");
    EXPECT_EQ(state->chartRange, 300);
    EXPECT_EQ(combo->currentText(), "300");
    EXPECT_EQ(yLabels(), QStringList({"300", "225", "150", "75", "-75", "-150", "-225", "-300"}));
    ASSERT_FALSE(passed.empty());
    EXPECT_EQ(passed.back(), "300");
}

// For example, "2" begins "2000", "200" and "20", and "1" begins "1000", "100" and "10". The
// range, the box text and the text passed must all stay exactly as typed.
TEST_F(ScaleBoxTest, TypedTextIsTakenAsTypedNotCompletedFromTheList)
{
    graphShown = true;
    // Each text begins one or more list entries; the first such entry must
    // not take its place.
    const struct {
        const char *typed;
        // Range values are compared with state->chartRange.
        std::int32_t range;
        const char *topLabel;
    } cases[] = {
        {"2", 2, "2"}, {"20", 20, "20"}, {"400", 400, "400"},
        {"4", 4, "4"}, {"1", 1, "1"},    {"100", 100, "100"},
    };
    for (const auto &c : cases) {
        type(QLatin1String(c.typed));
        EXPECT_EQ(combo->currentText(), c.typed);
        EXPECT_EQ(state->chartRange, c.range) << c.typed;
        EXPECT_EQ(yLabels().front(), c.topLabel) << c.typed;
        ASSERT_FALSE(passed.empty()) << c.typed;
        EXPECT_EQ(passed.back(), c.typed) << "the graph window gets the text as typed";
    }
}

// The texts refused here are letters, zero, a negative, a fraction, an empty text and 99999999999,
// which is larger than a 32-bit int can hold. After each one the box shows 200 again and the
// y-axis labels are unchanged.
TEST_F(ScaleBoxTest, OtherTypedTextsAreRefusedAndTheBoxShowsTheScaleAgain)
{
    graphShown = true;
    pick("200");
    passed.clear();
    const QStringList before = yLabels();
    for (const char *text : {"abc", "0", "-5", "2.5", "", "99999999999"}) {
        type(QLatin1String(text));
        EXPECT_EQ(state->chartRange, 200) << '"' << text << '"';
        EXPECT_EQ(combo->currentText(), "200") << '"' << text << '"';
        EXPECT_EQ(yLabels(), before);
    }
    EXPECT_TRUE(passed.empty()) << "a refused text is not passed to the graph window";

    // Clicktwo refuses a zero handed over in the box as well, keeps the range at 200 and puts
    // "200" back in the box.
    form->setScaleText(QStringLiteral("0")); // as the graph window would hand it over
    form->Combo1_Clicktwo();
    EXPECT_EQ(state->chartRange, 200);
    EXPECT_EQ(form->scaleText(), "200");
}

// The ladder is the list of box entries. Starting from 400, one step smaller gives 200, and two
// steps larger give 400 and then 1000. Each step passes its new scale, which gives the recorded
// sequence.
TEST_F(ScaleBoxTest, ZoomButtonsWalkTheLadderAndStopAtItsEnds)
{
    graphShown = true;
    auto *smaller = control("Image2");
    auto *larger = control("Image3");
    click(smaller);
    EXPECT_EQ(combo->currentText(), "200");
    EXPECT_EQ(state->chartRange, 200);
    click(larger);
    click(larger);
    EXPECT_EQ(combo->currentText(), "1000");
    EXPECT_EQ(state->chartRange, 1000);
    EXPECT_EQ(passed, (std::vector<QString>{"200", "400", "1000"}));

    // At 10, the smallest entry, and at 4000, the largest, a further step in that direction
    // changes nothing and passes nothing.
    pick("10");
    passed.clear();
    click(smaller);
    EXPECT_EQ(combo->currentText(), "10");
    pick("4000");
    passed.clear();
    click(larger);
    EXPECT_EQ(combo->currentText(), "4000");
    EXPECT_TRUE(passed.empty()) << "at the ends of the ladder nothing happens";

    // 300 is not on the ladder, so a click re-applies 300 instead of stepping, and passes it once.
    type("300"); // off the ladder: the scale is applied again unchanged
    passed.clear();
    click(smaller);
    EXPECT_EQ(state->chartRange, 300);
    EXPECT_EQ(passed, (std::vector<QString>{"300"}));
}

TEST_F(ScaleBoxTest, ZoomButtonsShowPressedFacesWhileHeld)
{
    for (const char *name : {"Image2", "Image3"}) {
        auto *button = control<PictureButton>(QLatin1String(name));
        sendButton(button, QEvent::MouseButtonPress);
        EXPECT_EQ(button->face(), PictureButton::Face::Pressed) << name;
        sendButton(button, QEvent::MouseButtonRelease);
        EXPECT_EQ(button->face(), PictureButton::Face::Normal) << name;
    }
    auto *button = control<PictureButton>("Image2");
    // The released picture is captured first, so the pixels themselves show that the pressed face
    // differs and that release restores the original exactly.
    const QImage released = button->grab().toImage();
    sendButton(button, QEvent::MouseButtonPress);
    EXPECT_NE(button->grab().toImage(), released) << "the pressed face looks different";
    sendButton(button, QEvent::MouseButtonRelease);
    EXPECT_EQ(button->grab().toImage(), released);
}

TEST_F(ScaleBoxTest, GraphWindowButtonOpensTheGraphWindow)
{
    // One click on Image1 calls the link's open exactly once.
    click(control("Image1"));
    EXPECT_EQ(opened, 1);
}

class PageButtonTest : public PanelFixture
{
protected:
    // Returns the x-axis captions, which are the page's first point, its 50th point and its 100th
    // point.
    QStringList xLabels() const
    {
        return {caption("Label7_0"), caption("Label7_1"), caption("Label7_2")};
    }
};

// With 250 records, the newest page starts at record 201 and holds 50 records. Its labels are 201,
// 250 and 300, since a page spans 100 points. Picture3 steps back 100 records, Picture2 goes to
// record 1 and Picture5 goes forward 100 records. Picture4 and Picture6 both return to the newest
// page and end browsing.
TEST_F(PageButtonTest, ButtonsRunTheirPageOperations)
{
    for (int i = 0; i < 250; ++i)
        addRecord(i);
    pages.goNewestPage();
    EXPECT_EQ(xLabels(), QStringList({"201", "250", "300"}));

    click(control("Picture3"));
    EXPECT_EQ(state->page.pageFirst, 101);
    EXPECT_TRUE(state->page.pageBrowsing);
    EXPECT_EQ(xLabels(), QStringList({"101", "150", "200"}));
    click(control("Picture2"));
    EXPECT_EQ(state->page.pageFirst, 1);
    EXPECT_EQ(xLabels(), QStringList({"1", "50", "100"}));
    click(control("Picture5"));
    EXPECT_EQ(state->page.pageFirst, 101);
    click(control("Picture4"));
    EXPECT_EQ(state->page.pageFirst, 201);
    EXPECT_EQ(state->page.pageCount, 50);
    EXPECT_FALSE(state->page.pageBrowsing);
    click(control("Picture2"));
    click(control("Picture6"));
    EXPECT_EQ(state->page.pageFirst, 201);
    EXPECT_EQ(xLabels(), QStringList({"201", "250", "300"}));
}

// Sixty records fit on one page, so first, previous and next have nowhere to go. Each of them must
// leave the page start, the count and the browsing flag as they were.
TEST_F(PageButtonTest, RefusedOperationChangesNothing)
{
    for (int i = 0; i < 60; ++i)
        addRecord(i);
    pages.goNewestPage();
    for (const char *name : {"Picture2", "Picture3", "Picture5"}) {
        click(control(QLatin1String(name)));
        EXPECT_EQ(state->page.pageFirst, 1) << name;
        EXPECT_EQ(state->page.pageCount, 60) << name;
        EXPECT_FALSE(state->page.pageBrowsing) << name;
    }
}

TEST_F(PageButtonTest, HoverFacesAndTooltips)
{
    // Picture4 and Picture6 share the tooltip "last page", and they lead to the same page in the
    // test above.
    const std::pair<const char *, const char *> tips[] = {{"Picture2", "first page"},
                                                          {"Picture3", "previous page"},
                                                          {"Picture4", "last page"},
                                                          {"Picture5", "next page"},
                                                          {"Picture6", "last page"}};
    for (const auto &[name, tip] : tips) {
        auto *button = control<PictureButton>(QLatin1String(name));
        EXPECT_EQ(button->toolTip(), tip) << name;
        const QImage normal = button->grab().toImage();

        sendMouseMove(button, {30, 10});
        EXPECT_EQ(button->face(), PictureButton::Face::Highlighted) << name;
        EXPECT_NE(button->grab().toImage(), normal) << name;
        // The button is 60 by 21, yet the point (60, 21) still highlights it and (61, 10) does
        // not. The hover test therefore counts one pixel past the right and bottom edges as over
        // the button.
        sendMouseMove(button, {60, 21}); // the far edge still counts as over it
        EXPECT_EQ(button->face(), PictureButton::Face::Highlighted) << name;
        sendMouseMove(button, {61, 10});
        EXPECT_EQ(button->face(), PictureButton::Face::Normal) << name;
        sendMouseMove(button, {30, 10});
        // After the pointer moves back over the button, a leave event alone must restore the
        // normal face and the normal picture.
        sendLeave(button);
        EXPECT_EQ(button->face(), PictureButton::Face::Normal) << name;
        EXPECT_EQ(button->grab().toImage(), normal) << name;
    }
}

} // namespace
} // namespace ampertrace::testing
