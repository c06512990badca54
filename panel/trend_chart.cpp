/*
 * Extends the panel's PageChart, built with the kPanelChart geometry, with a dotted blue pointer
 * line and a boxed readout label. showReadout moves the line to the pointer's x and places the
 * box. It fills the box from the log record at the nearest chart point, and also writes that
 * record's function and time into the two panel labels given by setReadoutLabels. hideReadout
 * clears the texts and hides the line and the box.
 */
#include "panel/trend_chart.h"

#include "chart/chart_math.h"
#include "platform/widgets/font_map.h"
#include "platform/widgets/shape_controls.h"

#include <QLabel>

namespace ampertrace
{

namespace
{

const QColor kPointerLineBlue(0, 0, 192);

} // namespace

TrendChart::TrendChart(LogState &state, QWidget *parent)
    : PageChart(state, kPanelChart, parent),
      m_line1(new LineControl(kPointerLineBlue, LineControl::Style::Dotted, this)),
      m_label12(new QLabel(QStringLiteral("0000"), this))
{
    m_line1->setObjectName(QStringLiteral("Line1"));
    m_line1->hide();

    m_label12->setObjectName(QStringLiteral("Label12"));
    m_label12->setFont(designFont(QStringLiteral("MS Sans Serif"), 13.5));
    m_label12->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_label12->setLineWidth(1);
    // Filling the background with the white Window colour makes the box opaque over the chart's
    // lines.
    m_label12->setAutoFillBackground(true);
    QPalette box = m_label12->palette();
    box.setColor(QPalette::Window, Qt::white);
    box.setColor(QPalette::WindowText, Qt::black);
    m_label12->setPalette(box);
    m_label12->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label12->resize(kReadoutWidth, kReadoutHeight);
    // The box ignores the mouse, so the chart still gets the moves when the box lies under the
    // pointer.
    m_label12->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label12->hide();
}

void TrendChart::setReadoutLabels(QLabel *functionLabel, QLabel *timeLabel)
{
    m_functionLabel = functionLabel;
    m_timeLabel = timeLabel;
}

void TrendChart::showReadout(QPointF pos)
{
    const QPoint at = pos.toPoint();
    const int x = at.x();
    const int y = at.y();
    m_line1->show();
    const BoxPlace place =
        placeReadoutBox(x, y, m_label12->width(), m_label12->height(), width(), height());
    m_label12->move(place.left, place.top);
    m_line1->setGeometry(x, 0, 1, height());

    // No reading under the pointer (or the table was never filled for this
    // page): no box at all, rather than an empty one.
    const std::int32_t number = recordAtPoint(nearestChartPoint(kPanelChart, x));
    // Record number 0 means no record; the pointer line stays shown even then.
    if (number == 0) {
        setReadoutTexts({}, {}, {});
        m_label12->hide();
        return;
    }
    m_label12->show();
    const DataRecord &record = state().log.record(number);
    setReadoutTexts(QString::fromStdString(readoutCaption(record)),
                    QString::fromStdString(record.function), QString::fromStdString(record.time));
}

void TrendChart::hideReadout()
{
    m_line1->hide();
    setReadoutTexts({}, {}, {});
    m_label12->hide();
}

void TrendChart::setReadoutTexts(const QString &box, const QString &function, const QString &time)
{
    m_label12->setText(box);
    // Either panel label may be null, e.g. before setReadoutLabels has been called.
    if (m_functionLabel)
        m_functionLabel->setText(function);
    if (m_timeLabel)
        m_timeLabel->setText(time);
}

} // namespace ampertrace
