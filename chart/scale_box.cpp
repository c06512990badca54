#include "chart/scale_box.h"

#include "chart/chart_math.h"
#include "platform/widgets/qt_text.h"

#include <QLineEdit>

#include <string_view>

namespace ampertrace
{

ScaleBox::ScaleBox(QComboBox &combo, std::int32_t &chartRange, const QString &initial,
                   Actions actions)
    : m_combo(combo), m_chartRange(chartRange), m_actions(std::move(actions))
{
    for (const std::string_view entry : kScaleLadder)
        m_combo.addItem(fromView(entry));
    // A typed text is taken as typed: without this the box completes it with
    // the first entry it begins (2 would become 2000, 400 would become 4000).
    m_combo.setCompleter(nullptr);
    show(initial);
    remember();
    QObject::connect(&m_combo, &QComboBox::activated, &m_context, [this] { m_actions.click(); });
    // A typed text counts when the user presses Enter or leaves the box.
    QObject::connect(m_combo.lineEdit(), &QLineEdit::editingFinished, &m_context, [this] {
        if (text() != m_inForce)
            m_actions.click();
    });
}

void ScaleBox::show(const QString &text)
{
    const int index = m_combo.findText(text);
    if (index >= 0)
        m_combo.setCurrentIndex(index);
    else
        m_combo.setEditText(text);
}

std::optional<std::int32_t> ScaleBox::showInForce(const QString &text)
{
    show(text);
    const auto range = parseScaleText(text.toStdString());
    if (range) {
        m_chartRange = *range;
        remember();
    }
    return range;
}

bool ScaleBox::take()
{
    const auto range = parseScaleText(text().toStdString());
    if (!range) {
        // Refused: the box shows the scale in force again and nothing changes.
        show(QString::number(m_chartRange));
        remember();
        return false;
    }
    m_chartRange = *range;
    show(QString::number(*range));
    remember();
    if (m_actions.taken)
        m_actions.taken(*range);
    return true;
}

void ScaleBox::zoom(bool smaller)
{
    const std::string current = text().toStdString();
    const ZoomStep step = smaller ? zoomToSmallerScale(current) : zoomToLargerScale(current);
    switch (step.kind) {
    case ZoomStep::Kind::AtEnd:
        return;
    case ZoomStep::Kind::Step:
        show(fromView(step.text));
        break;
    case ZoomStep::Kind::NotOnLadder:
        break;
    }
    m_actions.click();
}

void ScaleBox::remember()
{
    m_inForce = text();
}

} // namespace ampertrace
