#include "alarm/alarm_panel_view.h"

#include "alarm/alarm_json.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_view_look.h"
#include "panel/show_form.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace ampertrace
{

namespace
{

QString css(QRgb colour)
{
    return QColor::fromRgba(colour).name(QColor::HexRgb);
}

// How much a state asks for attention: a raised alarm most, then one that
// cleared unacknowledged, then one acknowledged but still beyond its bound.
int urgency(AlarmState state)
{
    switch (state) {
    case AlarmState::Active:
        return 3;
    case AlarmState::ClearedUnacknowledged:
        return 2;
    case AlarmState::Acknowledged:
        return 1;
    case AlarmState::Normal:
        break;
    }
    return 0;
}

// The alarm the panel shows: the most urgent, the newest among equals.
const AlarmStatus *shownStatus(const AlarmMonitor &monitor)
{
    const AlarmStatus *shown = nullptr;
    for (const AlarmStatus &status : monitor.statuses()) {
        if (urgency(status.state) == 0)
            continue;
        if (!shown || urgency(status.state) > urgency(shown->state) ||
            (urgency(status.state) == urgency(shown->state) && status.sinceMs > shown->sinceMs))
            shown = &status;
    }
    return shown;
}

// "V < 1 V: 0.9000 V (reading 3), LOW ALARM, not acknowledged".
QString statusLine(const AlarmStatus &status)
{
    const std::string value =
        alarmReadingText(status.value, status.overload, status.limit.quantity);
    return QString::fromStdString(limitText(status.limit) + ": " + value + " (reading " +
                                  std::to_string(status.number) + "), " + alarmStatusText(status));
}

QString boxStyle(AlarmState state)
{
    const QString shape = QStringLiteral(" border-radius: 3px; font-weight: bold; }");
    switch (state) {
    case AlarmState::Active:
        return QStringLiteral("QLabel { background: %1; color: %2;")
                   .arg(css(kAlarmRed), css(kAlarmOnRed)) +
               shape;
    case AlarmState::ClearedUnacknowledged:
        return QStringLiteral("QLabel { background: %1; color: %2;")
                   .arg(css(kAlarmCleared), css(kAlarmOnCleared)) +
               shape;
    case AlarmState::Acknowledged:
    case AlarmState::Normal:
        break;
    }
    return QStringLiteral("QLabel { background: transparent; color: %1; border: 1px solid %1;")
               .arg(css(kAlarmAcknowledged)) +
           shape;
}

} // namespace

AlarmPanelView::AlarmPanelView(ShowForm &panel, QObject *parent) : QObject(parent), m_panel(panel)
{
    m_text = new QLabel(&panel);
    m_text->setObjectName(QStringLiteral("alarmText"));
    m_text->setGeometry(kTextPlace);
    m_text->setAlignment(Qt::AlignCenter);
    QFont font = m_text->font();
    font.setPixelSize(12);
    font.setBold(true);
    m_text->setFont(font);
    m_text->hide();

    m_acknowledge = new QPushButton(QStringLiteral("ACKNOWLEDGE"), &panel);
    m_acknowledge->setObjectName(QStringLiteral("alarmAcknowledge"));
    m_acknowledge->setGeometry(kButtonPlace);
    QFont buttonFont = m_acknowledge->font();
    buttonFont.setPixelSize(11);
    buttonFont.setBold(true);
    m_acknowledge->setFont(buttonFont);
    // A click leaves the keyboard's focus where it was: the button hides as
    // it acknowledges, and the focus would fall on the next text box.
    m_acknowledge->setFocusPolicy(Qt::TabFocus);
    m_acknowledge->hide();
}

void AlarmPanelView::show(const AlarmMonitor &monitor, const std::string &shownQuantity)
{
    const AlarmStatus *shown = shownStatus(monitor);
    if (!shown) {
        if (!m_text->isHidden()) {
            m_text->hide();
            m_text->clear();
            m_text->setToolTip({});
        }
    } else {
        // Each reading comes here: only what changed is set again.
        const QString text = QString::fromStdString(alarmShortText(*shown));
        if (m_text->text() != text)
            m_text->setText(text);
        const QString style = boxStyle(shown->state);
        if (m_text->styleSheet() != style)
            m_text->setStyleSheet(style);
        QStringList lines;
        for (const AlarmStatus &status : monitor.statuses())
            if (status.state != AlarmState::Normal)
                lines << statusLine(status);
        m_text->setToolTip(lines.join(u'\n'));
        m_text->show();
    }
    m_acknowledge->setVisible(monitor.needsAcknowledging());

    // The digits say how the quantity they show stands, whichever alarm the text shows.
    QColor digits;
    if (const AlarmStatus *own = monitor.statusOf(shownQuantity)) {
        if (isActive(own->state))
            digits = QColor::fromRgba(kAlarmRed);
        else if (own->state == AlarmState::ClearedUnacknowledged)
            digits = QColor::fromRgba(kAlarmClearedDigits);
    }
    if (digits.isValid() ? digits != m_panel.readoutColour() : m_coloured)
        m_panel.setReadoutColour(digits);
    m_coloured = digits.isValid();
}

} // namespace ampertrace
