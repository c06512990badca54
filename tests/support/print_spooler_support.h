// The real print spooler for the printing tests: whether it is there with a
// PDF printer as the default, and the files its jobs leave in ~/PDF.
#pragma once

#include "platform/printer/printer.h"
#include "tests/support/pdf_tools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <string>

namespace ampertrace::testing
{

// Why the spooler tests cannot print here, or "" when they can. They print
// only on a PDF printer, never on a real one that happens to be the default.
inline std::string spoolerUnavailableReason()
{
    if (!havePopplerTools())
        return "pdfinfo, pdftotext and pdftoppm (poppler-utils) are not installed";
    if (QStandardPaths::findExecutable(QStringLiteral("lpstat")).isEmpty())
        return "the print spooler's commands (cups-client) are not installed";
    if (!runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")})
             .contains(QStringLiteral("is running")))
        return "the print spooler is not running (scripts/printing-setup starts it)";
    const QString defaultLine = runTool(QStringLiteral("lpstat"), {QStringLiteral("-d")});
    const qsizetype colon = defaultLine.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return "the system has no default printer (scripts/printing-setup sets one)";
    const QString name = defaultLine.mid(colon + 1).trimmed();
    if (!runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), name})
             .contains(QStringLiteral("cups-pdf:/")))
        return "the default printer \"" + name.toStdString() + "\" is not a PDF printer";
    return {};
}

inline QDir spooledPdfFolder()
{
    return QDir(QDir::home().filePath(QStringLiteral("PDF")));
}

inline bool spoolerQueueEmpty()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
    return lpstat.waitForFinished(10000) && lpstat.readAllStandardOutput().trimmed().isEmpty();
}

inline bool waitForEmptyQueue(int timeoutMs = 60000)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    while (!spoolerQueueEmpty()) {
        if (QDateTime::currentMSecsSinceEpoch() > deadline)
            return false;
        QThread::msleep(200);
    }
    return true;
}

// A print job title that no other test, in this run or another one on the
// machine, uses: the PDF printer names its files after it.
inline QString uniqueJobTitle()
{
    static int jobs = 0;
    return QStringLiteral("AmpertraceTest%1x%2x%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(++jobs);
}

// Waits until the queue is empty, then gives the PDF files (full paths) of
// the jobs titled `title`.
inline QStringList spooledFilesOf(const QString &title, int timeoutMs = 60000)
{
    waitForEmptyQueue(timeoutMs);
    QStringList files;
    for (const QString &name :
         spooledPdfFolder().entryList({title + QStringLiteral("*.pdf")}, QDir::Files))
        files << spooledPdfFolder().filePath(name);
    return files;
}

// A test that prints through the spooler: skipped where it cannot, started
// on an empty queue, and leaving no file of its own in ~/PDF behind.
class SpoolerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = spoolerUnavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        ASSERT_TRUE(waitForEmptyQueue()) << "earlier print jobs did not finish";
    }

    void TearDown() override
    {
        for (const QString &file : m_arrived)
            QFile::remove(file);
    }

    // The files of the jobs titled `title`, once the queue is empty.
    QStringList collect(const QString &title)
    {
        const QStringList arrived = spooledFilesOf(title);
        m_arrived << arrived;
        return arrived;
    }

    // Top left of the default printer's printable area on an A4 page, in points.
    static QPointF printableOrigin(QPageLayout::Orientation orientation)
    {
        QPrinter device(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        device.setPageSize(QPageSize(QPageSize::A4));
        device.setPageOrientation(orientation);
        const QMarginsF margins = device.pageLayout().margins(QPageLayout::Point);
        return {margins.left(), margins.top()};
    }

private:
    QStringList m_arrived;
};

// A printer that passes everything on to another one and fails at the
// chosen new page or circle: a printing error part way through a document.
class FailingPrinter : public Printer
{
public:
    enum class At { NewPage, Circle };

    FailingPrinter(Printer &inner, At at, int occurrence)
        : m_inner(inner), m_at(at), m_failAt(occurrence)
    {
    }

    void setPaperSize(int code) override { m_inner.setPaperSize(code); }
    void setOrientation(int code) override { m_inner.setOrientation(code); }
    void setFontName(std::string_view face) override { m_inner.setFontName(face); }
    void setFontSize(double points) override { m_inner.setFontSize(points); }
    void setFontBold(bool bold) override { m_inner.setFontBold(bold); }
    void setCurrentX(std::int32_t x) override { m_inner.setCurrentX(x); }
    void setCurrentY(std::int32_t y) override { m_inner.setCurrentY(y); }
    std::int32_t currentX() const override { return m_inner.currentX(); }
    std::int32_t currentY() const override { return m_inner.currentY(); }
    std::int32_t width() const override { return m_inner.width(); }
    void print(std::string_view text) override { m_inner.print(text); }
    void print(std::int32_t number) override { m_inner.print(number); }
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override
    {
        m_inner.line(x1, y1, x2, y2);
    }
    void circle(std::int32_t x, std::int32_t y, std::int32_t r) override
    {
        failHere(At::Circle);
        m_inner.circle(x, y, r);
    }
    void setDrawStyle(int style) override { m_inner.setDrawStyle(style); }
    void setFillStyle(int style) override { m_inner.setFillStyle(style); }
    void setClip(std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom) override
    {
        m_inner.setClip(left, top, right, bottom);
    }
    void newPage() override
    {
        failHere(At::NewPage);
        m_inner.newPage();
    }
    void endDoc() override { m_inner.endDoc(); }
    void abortDoc() noexcept override { m_inner.abortDoc(); }

private:
    void failHere(At at)
    {
        if (at == m_at && ++m_seen == m_failAt)
            throw PrinterError("the paper ran out");
    }

    Printer &m_inner;
    At m_at;
    int m_failAt;
    int m_seen = 0;
};

} // namespace ampertrace::testing
