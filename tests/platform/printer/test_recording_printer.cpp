// The printer interface's common rules, on the recorder the report tests use.
#include "platform/printer/recording_printer.h"

#include <gtest/gtest.h>

#include <climits>

namespace ampertrace
{
namespace
{

TEST(NumericForm, PutsABlankInThePlaceOfTheSign)
{
    const struct {
        std::int32_t number;
        const char *text;
    } cases[] = {
        {0, " 0"},
        {1, " 1"},
        {36, " 36"},
        {50000, " 50000"},
        {-1, "-1"},
        {-50000, "-50000"},
        {INT32_MAX, " 2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numericForm(c.number), c.text) << c.number;
}

TEST(RecordingPrinter, PositionsReadBackAndPrintEndsTheLine)
{
    RecordingPrinter printer;
    printer.setFontName("Arial");
    printer.setFontSize(12);
    printer.setCurrentX(1100);
    printer.setCurrentY(1600);
    EXPECT_EQ(printer.currentX(), 1100);
    EXPECT_EQ(printer.currentY(), 1600);
    printer.print(7);
    EXPECT_EQ(printer.currentX(), 0);
    EXPECT_EQ(printer.currentY(), 1600 + 12 * 23);
    ASSERT_EQ(printer.texts().size(), 1u);
    EXPECT_EQ(printer.texts()[0].text, " 7");
    EXPECT_EQ(printer.texts()[0].x, 1100);
    EXPECT_EQ(printer.texts()[0].y, 1600);
    EXPECT_EQ(printer.describedOperations(),
              (std::vector<std::string>{"FontName \"Arial\"", "FontSize 12", "CurrentX 1100",
                                        "CurrentY 1600", "PrintNumber \" 7\""}));
}

TEST(RecordingPrinter, WidthFollowsTheOrientation)
{
    RecordingPrinter printer;
    printer.setPaperSize(kPaperA4);
    printer.setOrientation(kOrientationPortrait);
    EXPECT_EQ(printer.width(), 11906);
    printer.setOrientation(kOrientationLandscape);
    EXPECT_EQ(printer.width(), 16838);
    EXPECT_THROW(printer.setPaperSize(1), PrinterError);
    EXPECT_THROW(printer.setOrientation(3), PrinterError);
}

TEST(RecordingPrinter, DocumentsCountPagesAndEndOrAbort)
{
    RecordingPrinter printer;
    printer.setDrawStyle(kDrawStyleDot);
    printer.line(1, 2, 3, 4);
    EXPECT_TRUE(printer.documentOpen());
    printer.setFillStyle(kFillStyleSolid);
    printer.newPage();
    printer.circle(5, 6, 30);
    EXPECT_EQ(printer.pageCount(), 2);
    ASSERT_EQ(printer.lines().size(), 1u);
    EXPECT_EQ(printer.lines()[0].drawStyle, kDrawStyleDot);
    ASSERT_EQ(printer.circles().size(), 1u);
    EXPECT_TRUE(printer.circles()[0].filled);
    EXPECT_EQ(printer.circles()[0].page, 2);
    printer.endDoc();
    EXPECT_EQ(printer.endedDocuments(), 1);

    printer.print("again");
    printer.abortDoc();
    EXPECT_EQ(printer.abortedDocuments(), 1);
    EXPECT_FALSE(printer.documentOpen());
    EXPECT_EQ(printer.operations().back().kind, PrinterOp::Kind::AbortDoc);
}

TEST(RecordingPrinter, FailsAtTheChosenOperation)
{
    RecordingPrinter printer;
    printer.failOn(PrinterOp::Kind::NewPage, 2);
    printer.newPage();
    EXPECT_THROW(printer.newPage(), PrinterError);
    EXPECT_EQ(printer.operations().size(), 1u); // the failing one is not recorded
    printer.newPage();                          // only the chosen occurrence fails
    EXPECT_EQ(printer.operations().size(), 2u);
}

} // namespace
} // namespace ampertrace
