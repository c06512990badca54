// The alarms on the meter panel, in the dark band under its display: the
// short text of the alarm that most needs attention ("alarmText": "LOW
// ALARM", "HIGH ALARM", "ALARM CLEARED") and, while any alarm waits to be
// acknowledged, the button that acknowledges ("alarmAcknowledge"). The
// readout's digits take the colour of the alarm of the quantity they show:
// red beyond a bound, amber back within it but not acknowledged yet.
#pragma once

#include <QObject>
#include <QRect>

#include <string>

class QLabel;
class QPushButton;

namespace ampertrace
{

class AlarmMonitor;
class ShowForm;

class AlarmPanelView : public QObject
{
    Q_OBJECT

public:
    // Right of the range text, in the 500 x 21 band between the display and
    // the MIN and MAX row.
    static constexpr QRect kTextPlace{236, 210, 136, 19};
    static constexpr QRect kButtonPlace{380, 209, 114, 21};

    explicit AlarmPanelView(ShowForm &panel, QObject *parent = nullptr);

    // Shows the alarms of `monitor`; `shownQuantity` is the quantity (its
    // base unit) of the reading on the panel, empty before the first.
    void show(const AlarmMonitor &monitor, const std::string &shownQuantity);

    QLabel *text() const { return m_text; }
    QPushButton *acknowledgeButton() const { return m_acknowledge; }

private:
    ShowForm &m_panel;
    QLabel *m_text = nullptr;
    QPushButton *m_acknowledge = nullptr;
    bool m_coloured = false; // the digits show an alarm's colour
};

} // namespace ampertrace
