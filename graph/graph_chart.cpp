#include "graph/graph_chart.h"

#include "chart/chart_math.h"
#include "platform/widgets/control_table.h"
#include "platform/widgets/shape_controls.h"

#include <QApplication>
#include <QLabel>

#include <array>
#include <cmath>

namespace ampertrace
{

namespace
{

constexpr DesignFont kReadoutFont{"MS Sans Serif", 13.5, true};

// The readout's three framed labels inside the box, hidden until the pointer
// comes; the backgrounds are the system's menu and window colours and white.
ControlSpec readoutLabel(const char *name, TwipsRect place)
{
    ControlSpec spec;
    spec.name = name;
    spec.place = place;
    spec.text = "0000";
    spec.font = kReadoutFont;
    spec.background = 0xFFFFFFFF;
    spec.hidden = true;
    return spec;
}

const std::array<ControlSpec, 3> kReadoutLabels{
    readoutLabel("Label1", {4320, 0, 3165, 390}),
    readoutLabel("Label2", {4320, 2520, 1485, 390}),
    readoutLabel("Label3", {4440, 7020, 3165, 390}),
};

QLabel *makeReadoutLabel(const ControlSpec &spec, QPalette::ColorRole ground, QWidget *parent)
{
    auto *label = static_cast<QLabel *>(createControl(spec, parent));
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    QPalette palette = label->palette();
    if (ground != QPalette::NoRole)
        palette.setColor(QPalette::Window, QApplication::palette().color(ground));
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A left edge for a box of `width` at pointer x: x, pulled back to end at the
// box's right edge where it would stick out.
int leftFor(double x, int width, int insideWidth)
{
    return keepInside(static_cast<int>(std::floor(x)), width, insideWidth);
}

} // namespace

GraphChart::GraphChart(LogState &state, QWidget *parent)
    : PageChart(state, kGraphChart, parent)
{
    m_line1 = new LineControl(QColor(0, 0, 255), LineControl::Style::Dotted, this);
    m_line1->setObjectName(QStringLiteral("Line1"));
    m_line1->hide();

    m_label1 = makeReadoutLabel(kReadoutLabels[0], QPalette::Button, this); // menu colour
    m_label2 = makeReadoutLabel(kReadoutLabels[1], QPalette::Base, this);   // window colour
    m_label3 = makeReadoutLabel(kReadoutLabels[2], QPalette::NoRole, this); // white
}

void GraphChart::showReadout(QPointF pos)
{
    const double x = pos.x();
    const double y = pos.y();
    m_line1->show();

    const int top2 = keepInside(static_cast<int>(std::floor(y)) + 3, m_label2->height(), height());
    m_label1->move(leftFor(x, m_label1->width(), width()), m_label1->y());
    m_label3->move(leftFor(x, m_label3->width(), width()), m_label3->y());
    m_label2->move(leftFor(x, m_label2->width(), width()), top2);
    m_line1->setGeometry(static_cast<int>(std::floor(x)), 0, 1, height());

    // No reading under the pointer (or the table was never filled for this
    // page): no boxes at all, rather than three empty ones.
    const std::int32_t number = recordAtPoint(nearestChartPoint(kGraphChart, x));
    const bool reading = number != 0;
    for (QLabel *label : {m_label1, m_label2, m_label3})
        label->setVisible(reading);
    if (!reading) {
        setReadoutTexts({}, {}, {});
        return;
    }
    const DataRecord &record = state().log.record(number);
    setReadoutTexts(QString::fromStdString(record.function),
                    QString::fromStdString(valueWithUnit(record)),
                    QString::fromStdString(record.time));
}

void GraphChart::hideReadout()
{
    m_line1->hide();
    setReadoutTexts({}, {}, {});
    m_label1->hide();
    m_label2->hide();
    m_label3->hide();
}

void GraphChart::setReadoutTexts(const QString &function, const QString &value, const QString &time)
{
    m_label1->setText(function);
    m_label2->setText(value);
    m_label3->setText(time);
}

} // namespace ampertrace
