#include "platform/printer/qt_printer.h"

#include "platform/widgets/font_map.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

namespace ampertrace
{

namespace
{

constexpr int kTwipsPerInch = 1440;
constexpr double kTwipsPerPoint = 20;
constexpr double kPenWidth = 10; // twips: a fine line that still shows on paper
constexpr int kSpoolerTimeoutMs = 60000;

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPageLayout::Orientation pageOrientation(int code)
{
    return code == kOrientationLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Where a finished document goes.
class Destination
{
public:
    virtual ~Destination() = default;
    // Checked before every operation; throws when there is nowhere to print.
    virtual void check() const {}
    // Margins of the page outside the printable area, in points.
    virtual QMarginsF margins(int orientation) const = 0;
    // A new file for the document's bytes.
    virtual QString newWorkFile() = 0;
    // The finished work file goes to its destination; throws on failure.
    virtual void deliver(const QString &workFile) = 0;
};

// A PDF file, replaced only by a finished document.
class PdfFileDestination : public Destination
{
public:
    explicit PdfFileDestination(QString path) : m_path(std::move(path)) {}

    QMarginsF margins(int) const override { return {}; }

    QString newWorkFile() override
    {
        // A fresh name next to the target, so the finished file can be renamed over it.
        QTemporaryFile file(m_path + QStringLiteral(".XXXXXX.part"));
        file.setAutoRemove(false);
        if (!file.open())
            throw PrinterError("cannot write \"" + m_path.toStdString() +
                               "\": " + file.errorString().toStdString());
        return file.fileName();
    }

    void deliver(const QString &workFile) override
    {
        const QFileInfo target(m_path);
        if (target.isDir()) {
            QFile::remove(workFile);
            throw PrinterError("cannot write \"" + m_path.toStdString() + "\": it is a folder");
        }
        std::error_code error;
        std::filesystem::rename(workFile.toStdString(), m_path.toStdString(), error);
        if (error) {
            QFile::remove(workFile);
            throw PrinterError("cannot write \"" + m_path.toStdString() + "\": " + error.message());
        }
    }

private:
    QString m_path;
};

// The system's default printer: the document goes to the print spooler in
// one piece once it is finished. Qt's own spooling hands over whatever has
// been painted when the painter ends, also after a failure part way, so the
// document is kept in a private file until then.
class DefaultPrinterDestination : public Destination
{
public:
    explicit DefaultPrinterDestination(QString documentName)
        : m_info(QPrinterInfo::defaultPrinter()), m_documentName(std::move(documentName))
    {
    }

    void check() const override
    {
        if (m_info.isNull())
            throw PrinterError("no default printer");
    }

    QMarginsF margins(int orientation) const override
    {
        QPrinter device(m_info, QPrinter::HighResolution);
        device.setPageSize(QPageSize(QPageSize::A4));
        device.setPageOrientation(pageOrientation(orientation));
        return device.pageLayout().margins(QPageLayout::Point);
    }

    QString newWorkFile() override
    {
        if (!m_folder.isValid())
            throw PrinterError("no room for the print file: " +
                               m_folder.errorString().toStdString());
        return m_folder.filePath(QStringLiteral("document-%1.pdf").arg(++m_documents));
    }

    void deliver(const QString &workFile) override
    {
        const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
        if (lp.isEmpty())
            throw PrinterError("the print spooler's lp command is missing");
        QProcess spooler;
        spooler.setProcessChannelMode(QProcess::MergedChannels);
        spooler.start(lp, {QStringLiteral("-d"), m_info.printerName(), QStringLiteral("-t"),
                           m_documentName, QStringLiteral("-o"), QStringLiteral("media=A4"),
                           QStringLiteral("--"), workFile});
        const bool finished = spooler.waitForFinished(kSpoolerTimeoutMs);
        QFile::remove(workFile);
        if (!finished || spooler.exitStatus() != QProcess::NormalExit || spooler.exitCode() != 0)
            throw PrinterError("the print spooler refused the document: " +
                               QString::fromLocal8Bit(spooler.readAll()).trimmed().toStdString());
    }

private:
    QPrinterInfo m_info;
    QString m_documentName;
    QTemporaryDir m_folder;
    int m_documents = 0;
};

class PaintingPrinter final : public Printer
{
public:
    explicit PaintingPrinter(std::unique_ptr<Destination> destination)
        : m_destination(std::move(destination))
    {
    }

    ~PaintingPrinter() override { abortDoc(); }

    void setPaperSize(int code) override
    {
        m_destination->check();
        if (code != kPaperA4)
            throw PrinterError("paper size " + std::to_string(code) + " is not supported");
    }

    void setOrientation(int code) override
    {
        m_destination->check();
        if (code != kOrientationPortrait && code != kOrientationLandscape)
            throw PrinterError("orientation " + std::to_string(code) + " is not supported");
        if (code == m_orientation)
            return;
        m_orientation = code;
        // An open document takes the new layout from its next page on.
        if (m_device && !m_device->setPageLayout(pageLayout()))
            throw PrinterError("the printer refused the orientation");
    }

    void setFontName(std::string_view face) override
    {
        m_destination->check();
        m_face = fromUtf8(face);
        m_fontChanged = true;
    }

    void setFontSize(double points) override
    {
        m_destination->check();
        if (!(points > 0))
            throw PrinterError("font size must be positive");
        m_points = points;
        m_fontChanged = true;
    }

    void setFontBold(bool bold) override
    {
        m_destination->check();
        m_bold = bold;
        m_fontChanged = true;
    }

    void setCurrentX(std::int32_t x) override
    {
        m_destination->check();
        m_x = x;
    }

    void setCurrentY(std::int32_t y) override
    {
        m_destination->check();
        m_y = y;
    }

    std::int32_t currentX() const override
    {
        m_destination->check();
        return m_x;
    }

    std::int32_t currentY() const override
    {
        m_destination->check();
        return m_y;
    }

    std::int32_t width() const override
    {
        m_destination->check();
        return m_orientation == kOrientationLandscape ? kA4LongSideTwips : kA4ShortSideTwips;
    }

    void print(std::string_view utf8Text) override { printText(fromUtf8(utf8Text)); }

    void print(std::int32_t number) override
    {
        printText(QString::fromStdString(numericForm(number)));
    }

    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override
    {
        beginDocument();
        applyClip();
        m_painter.setPen(pen());
        m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }

    void circle(std::int32_t x, std::int32_t y, std::int32_t radius) override
    {
        beginDocument();
        applyClip();
        m_painter.setPen(QPen(Qt::black, kPenWidth));
        m_painter.setBrush(m_fillStyle == kFillStyleSolid ? QBrush(Qt::black) : QBrush());
        m_painter.drawEllipse(QPointF(x, y), radius, radius);
    }

    void setDrawStyle(int style) override
    {
        m_destination->check();
        m_drawStyle = style;
    }

    void setFillStyle(int style) override
    {
        m_destination->check();
        m_fillStyle = style;
    }

    void setClip(std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom) override
    {
        m_destination->check();
        // Edges included: half a pen's width beyond them still belongs to a
        // line drawn on an edge.
        m_clip = QRectF(QPointF(left, top), QPointF(right, bottom))
                     .adjusted(-kPenWidth / 2, -kPenWidth / 2, kPenWidth / 2, kPenWidth / 2);
    }

    void newPage() override
    {
        beginDocument();
        if (!m_device->newPage())
            throw PrinterError("the printer could not start a new page");
    }

    void endDoc() override
    {
        m_destination->check();
        if (!m_device)
            return;
        const bool written = m_painter.end();
        const QString workFile = m_workFile;
        closeDocument();
        if (!written) {
            QFile::remove(workFile);
            throw PrinterError("the document could not be finished");
        }
        m_destination->deliver(workFile);
    }

    void abortDoc() noexcept override
    {
        if (!m_device)
            return;
        if (m_painter.isActive())
            m_painter.end();
        const QString workFile = m_workFile;
        closeDocument();
        QFile::remove(workFile);
    }

private:
    QPageLayout pageLayout() const
    {
        return QPageLayout(QPageSize(QPageSize::A4), pageOrientation(m_orientation),
                           m_destination->margins(m_orientation), QPageLayout::Point);
    }

    QPen pen() const
    {
        return QPen(Qt::black, kPenWidth,
                    m_drawStyle == kDrawStyleDot ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap);
    }

    void beginDocument()
    {
        m_destination->check();
        if (m_device)
            return;
        m_workFile = m_destination->newWorkFile();
        m_device.emplace(QPrinter::HighResolution);
        m_device->setOutputFormat(QPrinter::PdfFormat);
        m_device->setOutputFileName(m_workFile);
        m_device->setDocName(QStringLiteral("Ampertrace"));
        m_device->setCreator(QStringLiteral("Ampertrace"));
        // One device unit is one twip, so positions need no conversion.
        m_device->setResolution(kTwipsPerInch);
        m_device->setFullPage(false);
        if (!m_device->setPageLayout(pageLayout()) || !m_painter.begin(&*m_device)) {
            const QString workFile = m_workFile;
            closeDocument();
            QFile::remove(workFile);
            throw PrinterError("the printer could not begin the document");
        }
        m_fontChanged = true;
    }

    // Lines and circles take the clip in force; texts are drawn unclipped.
    void applyClip()
    {
        if (m_clip)
            m_painter.setClipRect(*m_clip);
        else
            m_painter.setClipping(false);
    }

    void closeDocument()
    {
        m_clip.reset();
        m_device.reset();
        m_workFile.clear();
    }

    void printText(const QString &text)
    {
        beginDocument();
        if (m_fontChanged) {
            QFont font(installedFamily(m_face));
            font.setPixelSize(
                std::max(1, static_cast<int>(std::lround(m_points * kTwipsPerPoint))));
            font.setBold(m_bold);
            m_painter.setFont(font);
            m_fontChanged = false;
        }
        const QFontMetricsF metrics(m_painter.font(), &*m_device);
        m_painter.setClipping(false);
        m_painter.setPen(QPen(Qt::black));
        m_painter.drawText(QPointF(m_x, m_y + metrics.ascent()), text);
        m_x = 0;
        m_y += static_cast<std::int32_t>(std::lround(metrics.lineSpacing()));
    }

    std::unique_ptr<Destination> m_destination;
    std::optional<QPrinter> m_device; // set while a document is open
    QPainter m_painter;
    QString m_workFile;

    int m_orientation = kOrientationPortrait;
    QString m_face = QStringLiteral("Arial");
    double m_points = 10;
    bool m_bold = false;
    bool m_fontChanged = true;
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
    int m_drawStyle = kDrawStyleSolid;
    int m_fillStyle = kFillStyleTransparent;
    std::optional<QRectF> m_clip; // set by setClip until the document ends
};

} // namespace

std::unique_ptr<Printer> makeDefaultPrinter(const std::string &documentName)
{
    return std::make_unique<PaintingPrinter>(
        std::make_unique<DefaultPrinterDestination>(QString::fromStdString(documentName)));
}

bool hasDefaultPrinter()
{
    return !QPrinterInfo::defaultPrinter().isNull();
}

std::unique_ptr<Printer> makePdfFilePrinter(const std::string &path)
{
    return std::make_unique<PaintingPrinter>(
        std::make_unique<PdfFileDestination>(QString::fromStdString(path)));
}

ReportErrorSink messageBoxErrorSink(QWidget *parent)
{
    return [guard = QPointer<QWidget>(parent)](std::string_view text) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Ampertrace"), fromUtf8(text),
                        QMessageBox::Ok, guard.data());
        box.exec();
    };
}

} // namespace ampertrace
