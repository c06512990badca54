// The painting printer on a PDF file, read back with the poppler tools:
// positions in twips from the top left, fonts, pages, orientation, and a
// document that fails or is aborted leaving no trace.
#include "platform/printer/qt_printer.h"
#include "tests/support/pdf_tools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace ampertrace
{
namespace
{

using testing::PdfWord;

// The PDF tools report positions in points, and one point is 20 twips. So the 1100 twips used
// below is 55 points.
constexpr double kTwipsPerPoint = 20;

class QtPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Without the poppler tools the PDF cannot be read back, so each test is skipped instead
        // of failed.
        if (!testing::havePopplerTools())
            GTEST_SKIP() << "pdfinfo, pdftotext and pdftoppm (poppler-utils) are not installed";
    }

    QString path(const char *name) const { return m_folder.filePath(QString::fromLatin1(name)); }

    // Returns the first word in list order with this text on this page, or nullptr if there is
    // none.
    static const PdfWord *find(const std::vector<PdfWord> &words, const QString &text, int page)
    {
        const auto it = std::find_if(words.begin(), words.end(), [&](const PdfWord &w) {
            return w.text == text && w.page == page;
        });
        return it == words.end() ? nullptr : &*it;
    }

    QTemporaryDir m_folder;
};

TEST_F(QtPrinterTest, TextsSitWhereTheyArePlacedOnTheirPages)
{
    const QString file = path("layout.pdf");
    {
        // The braces end the printer's life before the file is read back.
        auto printer = makePdfFilePrinter(file.toStdString());
        printer->setPaperSize(kPaperA4);
        printer->setOrientation(kOrientationPortrait);
        // A4 is 210 mm wide: 210 / 25.4 × 1440 ≈ 11906 twips.
        EXPECT_EQ(printer->width(), 11906);
        printer->setFontName("Arial");
        printer->setFontSize(15);
        printer->setFontBold(true);
        printer->setCurrentX(1100);
        printer->setCurrentY(1200);
        printer->print("NO.");
        printer->setFontSize(12);
        printer->setFontBold(false);
        printer->setCurrentX(5100);
        printer->setCurrentY(1600);
        printer->print("Voltage");
        printer->setCurrentX(1100);
        printer->setCurrentY(1600);
        printer->print(37);
        printer->newPage();
        printer->setCurrentX(7600);
        printer->setCurrentY(15600);
        printer->print("Ω-kΩ");
        printer->endDoc();
    }
    EXPECT_EQ(testing::pdfPageCount(file), 2);
    EXPECT_TRUE(testing::pdfPageSize(file).contains(QStringLiteral("(A4)")))
        << testing::pdfPageSize(file).toStdString();

    const std::vector<PdfWord> words = testing::pdfWords(file);
    const struct {
        const char *text;
        int page;
        double x, y; // twips
    } placed[] = {
        {"NO.", 1, 1100, 1200},
        {"Voltage", 1, 5100, 1600},
        {"Ω-kΩ", 2, 7600, 15600},
    };
    for (const auto &p : placed) {
        const PdfWord *word = find(words, QString::fromUtf8(p.text), p.page);
        ASSERT_NE(word, nullptr) << p.text;
        // Positions are compared within 1.5 points across and 2 points down, with the top of each
        // word box measured from the page top, as the twips are.
        EXPECT_NEAR(word->xMin, p.x / kTwipsPerPoint, 1.5) << p.text;
        EXPECT_NEAR(word->yMin, p.y / kTwipsPerPoint, 2.0) << p.text;
    }
    // A number keeps a blank's width before it.
    const PdfWord *number = find(words, QStringLiteral("37"), 1);
    ASSERT_NE(number, nullptr);
    // 37 starts more than 1.5 and less than 6 points right of the current X. That gap is the width
    // of one blank.
    EXPECT_GT(number->xMin, 1100 / kTwipsPerPoint + 1.5);
    EXPECT_LT(number->xMin, 1100 / kTwipsPerPoint + 6);
    // The title font is larger than the row font.
    const PdfWord *header = find(words, QStringLiteral("NO."), 1);
    const PdfWord *row = find(words, QStringLiteral("Voltage"), 1);
    // A word box is about 1.15 times the font size high: 15 points gives about 17.25 points for
    // the header and 12 gives about 13.8 for the row.
    EXPECT_NEAR(header->yMax - header->yMin, 15 * 1.15, 2.5);
    EXPECT_NEAR(row->yMax - row->yMin, 12 * 1.15, 2.5);
}

TEST_F(QtPrinterTest, LandscapePagesAreWideAndLinesLeaveInk)
{
    const QString file = path("landscape.pdf");
    auto printer = makePdfFilePrinter(file.toStdString());
    printer->setPaperSize(kPaperA4);
    printer->setOrientation(kOrientationLandscape);
    // Landscape swaps the sides, so the width is A4's long side: 297 mm ≈ 16838 twips.
    EXPECT_EQ(printer->width(), 16838);
    printer->setDrawStyle(kDrawStyleSolid);
    printer->line(3000, 2500, 13605, 2500);
    printer->setFillStyle(kFillStyleSolid);
    printer->circle(3105, 6205, 30);
    printer->endDoc();

    EXPECT_EQ(testing::pdfPageCount(file), 1);
    const QString size = testing::pdfPageSize(file);
    // 842 x 595 points is A4 with the long side across.
    EXPECT_TRUE(size.startsWith(QStringLiteral("842 x 595"))) << size.toStdString();
    // 144 dpi: one pixel is 10 twips.
    const QImage page = testing::pdfPageImage(file, 1, 144);
    ASSERT_FALSE(page.isNull());
    // 842 points at 2 pixels per point is 1684 pixels.
    EXPECT_EQ(page.width(), 1684);
    EXPECT_TRUE(testing::hasInkNear(page, 800, 250, 1));  // on the line
    EXPECT_FALSE(testing::hasInkNear(page, 800, 270, 5)); // below it
    // The circle's centre (3105, 6205) is pixel (310, 620). A 30-twip radius is 3 pixels, so 20
    // pixels lower is outside it.
    EXPECT_TRUE(testing::hasInkNear(page, 310, 620, 0));  // the dot's centre
    EXPECT_FALSE(testing::hasInkNear(page, 310, 640, 5)); // beyond its radius
}

TEST_F(QtPrinterTest, AnAbortedDocumentLeavesTheFileAsItWas)
{
    const QString file = path("kept.pdf");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    auto printer = makePdfFilePrinter(file.toStdString());
    printer->print("half");
    printer->newPage();
    printer->abortDoc();
    // The printer is destroyed only after the abort, and the file still holds the bytes it had
    // before.
    printer.reset();

    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
    // Only the original file is in the folder, so the aborted document left no other file behind.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("kept.pdf")});
}

TEST_F(QtPrinterTest, APrinterDroppedWithoutEndDocPrintsNothing)
{
    const QString file = path("dropped.pdf");
    // The temporary printer is destroyed at the end of this statement without endDoc, and no file
    // is created at all.
    makePdfFilePrinter(file.toStdString())->print("never");
    EXPECT_TRUE(QDir(m_folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(QtPrinterTest, OneDocumentAfterAnother)
{
    const QString file = path("twice.pdf");
    auto printer = makePdfFilePrinter(file.toStdString());
    printer->print("first");
    printer->newPage();
    printer->endDoc();
    // The first document's newPage gives it two pages. The second document, printed by the same
    // printer, replaces it with one page.
    EXPECT_EQ(testing::pdfPageCount(file), 2);
    printer->print("second");
    printer->endDoc();
    EXPECT_EQ(testing::pdfPageCount(file), 1);
    EXPECT_TRUE(testing::pdfText(file).contains(QStringLiteral("second")));
}

TEST_F(QtPrinterTest, FailuresRaiseErrors)
{
    auto nowhere = makePdfFilePrinter(path("missing/folder/x.pdf").toStdString());
    // A folder that does not exist is noticed only when the first output is written.
    EXPECT_NO_THROW(nowhere->setFontSize(12)); // nothing is written before the first output
    EXPECT_THROW(nowhere->print("x"), PrinterError);

    auto printer = makePdfFilePrinter(path("refused.pdf").toStdString());
    // Each of these values is refused with PrinterError at the moment it is set.
    EXPECT_THROW(printer->setPaperSize(1), PrinterError);
    EXPECT_THROW(printer->setOrientation(0), PrinterError);
    EXPECT_THROW(printer->setFontSize(0), PrinterError);

    // The target is a folder: the finished document cannot take its place.
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("taken")));
    auto blocked = makePdfFilePrinter(path("taken").toStdString());
    blocked->print("x");
    // The document cannot replace a folder, so endDoc throws. The folder is not listed as a file,
    // and no partial file is left.
    EXPECT_THROW(blocked->endDoc(), PrinterError);
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files), QStringList{});
}

TEST(ReportErrorBox, IsTitledAmpertraceWithTheTextAnOkButtonAndNoIcon)
{
    QString title, text;
    // Starting at Warning makes the NoIcon check fail if the timer's lambda never ran.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QList<QAbstractButton *> buttons;
    // The zero-delay timer fires once the message box's modal loop is running. It reads the box
    // and clicks its only button, without which the call below would never return.
    QTimer::singleShot(0, qApp, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(box->standardButton(buttons[0]), QMessageBox::Ok);
        buttons[0]->click();
    });
    // The sink returned for a null parent is called with the text, and the call blocks until the
    // box is closed.
    messageBoxErrorSink(nullptr)("print data error!");
    EXPECT_EQ(title, QStringLiteral("Ampertrace"));
    EXPECT_EQ(text, QStringLiteral("print data error!"));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
}

} // namespace
} // namespace ampertrace
