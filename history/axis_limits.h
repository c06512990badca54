// The history window's value axis as typed: "Axis from [low] to [high]" and
// Fit, and under them the line that says why what is typed cannot be the
// axis (no value of the lane's quantity, or an axis going downwards), as the
// Alarms window says it; the axis then stays as it was.
#pragma once

#include "history/value_axis.h"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QLineEdit;

namespace ampertrace
{

class AxisLimits : public QWidget
{
    Q_OBJECT

public:
    explicit AxisLimits(QWidget *parent = nullptr);

    // The line that tells why the fields cannot be the axis, hidden while
    // they can: a widget of its own, which the window lays out under the row.
    QLabel *refusal() const { return m_refusal; }

    // Shows `limits` in the fields (none: both empty, fitted to the readings)
    // and no refusal.
    void showLimits(const std::optional<ValueRange> &limits);
    void clearFields();
    // What the fields make of an axis for `quantity`: the range, or none for
    // an axis fitted to the readings (both empty, or one end alone). Nothing
    // when they cannot be an axis, after telling why under them.
    std::optional<std::optional<ValueRange>> read(const std::string &quantity);

signals:
    // A field was typed in, or Fit pressed (the fields then empty).
    void edited();

private:
    // Tells under the fields why they cannot be the axis (empty: hides it).
    void tell(const QString &text);

    QLineEdit *m_low = nullptr;
    QLineEdit *m_high = nullptr;
    QLabel *m_refusal = nullptr;
};

} // namespace ampertrace
