#include "history/axis_limits.h"

#include "decoder/value_units.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// Never narrower than its text.
QWidget *whole(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Minimum, widget->sizePolicy().verticalPolicy());
    return widget;
}

} // namespace

AxisLimits::AxisLimits(QWidget *parent) : QWidget(parent)
{
    auto *axis = new QHBoxLayout(this);
    axis->setContentsMargins(0, 0, 0, 0);
    auto *limitsLabel = new QLabel(QStringLiteral("&Axis from"), this);
    axis->addWidget(whole(limitsLabel));
    m_low = new QLineEdit(this);
    m_low->setObjectName(QStringLiteral("lowLimit"));
    m_low->setPlaceholderText(QStringLiteral("auto"));
    m_low->setMaximumWidth(90);
    limitsLabel->setBuddy(m_low);
    axis->addWidget(m_low);
    axis->addWidget(whole(new QLabel(QStringLiteral("to"), this)));
    m_high = new QLineEdit(this);
    m_high->setObjectName(QStringLiteral("highLimit"));
    m_high->setPlaceholderText(QStringLiteral("auto"));
    m_high->setMaximumWidth(90);
    axis->addWidget(m_high);
    for (QLineEdit *edit : {m_low, m_high}) {
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("150.00 mV")) +
                              12);
        edit->setToolTip(QStringLiteral("A value with a prefix and the unit if you like: 0.1, "
                                        "150 mV, 1.5 V. Both empty: fit to the readings."));
        connect(edit, &QLineEdit::editingFinished, this, &AxisLimits::edited);
    }
    auto *fit = new QPushButton(QStringLiteral("&Fit"), this);
    fit->setObjectName(QStringLiteral("fitButton"));
    fit->setToolTip(QStringLiteral("Fit the value axis to the readings in view"));
    connect(fit, &QPushButton::clicked, this, [this] {
        clearFields();
        emit edited();
    });
    axis->addWidget(whole(fit));

    // Why the axis' fields cannot be the axis, as the Alarms window says it.
    m_refusal = new QLabel(parent);
    m_refusal->setObjectName(QStringLiteral("limitsMessage"));
    m_refusal->setWordWrap(true);
    m_refusal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_refusal->setStyleSheet(QStringLiteral("QLabel { color: #c01c28; font-weight: bold; }"));
    m_refusal->hide();
}

void AxisLimits::showLimits(const std::optional<ValueRange> &limits)
{
    m_low->setText(limits ? QString::number(limits->low) : QString());
    m_high->setText(limits ? QString::number(limits->high) : QString());
    tell({});
}

void AxisLimits::clearFields()
{
    m_low->clear();
    m_high->clear();
}

std::optional<std::optional<ValueRange>> AxisLimits::read(const std::string &quantity)
{
    const QString lowText = m_low->text().trimmed();
    const QString highText = m_high->text().trimmed();
    // Anything typed that is no value of the lane's quantity is refused
    // with the reason, and the axis stays as it was.
    std::optional<double> ends[2];
    QLineEdit *const fields[2] = {m_low, m_high};
    for (int i = 0; i < 2; ++i) {
        const QString text = fields[i]->text().trimmed();
        if (text.isEmpty())
            continue;
        ends[i] = parseTypedValue(text.toStdString(), quantity);
        if (!ends[i]) {
            const QString unit = qs(quantity);
            const bool prefixed = takesPrefixes(quantity);
            tell(QStringLiteral("\u201C%1\u201D is not a value in %2, so the axis stays as "
                                "it was. Type a number, with %3the unit if you like: %4.")
                     .arg(text, unit, prefixed ? QStringLiteral("a prefix and ") : QString(),
                          prefixed ? QStringLiteral("0.1, 150 m%1, 1.5 %1").arg(unit)
                                   : QStringLiteral("0.1, 1.5 %1").arg(unit)));
            return std::nullopt;
        }
    }
    std::optional<ValueRange> limits;
    if (lowText.isEmpty() || highText.isEmpty()) {
        // One end alone is no axis yet: fitted to the readings meanwhile.
    } else if (*ends[0] < *ends[1]) {
        limits = ValueRange{*ends[0], *ends[1]};
    } else {
        tell(
            QStringLiteral("The axis from %1 to %2 would go downwards, so it stays as it "
                           "was: the lower end comes first.")
                .arg(qs(valueWithUnit(*ends[0], quantity)), qs(valueWithUnit(*ends[1], quantity))));
        return std::nullopt;
    }
    tell({});
    return limits;
}

void AxisLimits::tell(const QString &text)
{
    m_refusal->setText(text);
    m_refusal->setVisible(!text.isEmpty());
}

} // namespace ampertrace
