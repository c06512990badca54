#include "alarm/alarm_limit_dialog.h"

#include "alarm/alarm_view_look.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace ampertrace
{

namespace
{

// What each quantity is called in the list.
QString quantityName(const std::string &quantity)
{
    static const std::vector<std::pair<std::string, const char *>> names{
        {"V", "V (volts)"},      {"A", "A (amperes)"}, {"\u03A9", "\u03A9 (ohms)"},
        {"Hz", "Hz (hertz)"},    {"F", "F (farads)"},  {"\u00B0C", "\u00B0C (degrees Celsius)"},
        {"%", "% (duty cycle)"},
    };
    for (const auto &[unit, name] : names)
        if (unit == quantity)
            return QString::fromUtf8(name);
    return QString::fromStdString(quantity);
}

// The core's sentence as the dialog says it: capital first, full stop last.
QString sentence(const std::string &text)
{
    QString out = QString::fromStdString(text);
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out + u'.';
}

} // namespace

const std::vector<std::string> &AlarmLimitDialog::quantities()
{
    static const std::vector<std::string> list{"V", "A", "\u03A9", "Hz", "F", "\u00B0C", "%"};
    return list;
}

AlarmLimitDialog::AlarmLimitDialog(std::optional<AlarmLimit> limit, std::vector<std::string> taken,
                                   QWidget *parent)
    : QDialog(parent), m_edited(std::move(limit)), m_taken(std::move(taken))
{
    setObjectName(QStringLiteral("alarmLimitDialog"));
    setWindowTitle(
        m_edited ? QStringLiteral("Limit of %1").arg(QString::fromStdString(m_edited->quantity))
                 : QStringLiteral("New limit"));

    m_quantity = new QComboBox(this);
    m_quantity->setObjectName(QStringLiteral("alarmQuantity"));
    for (const std::string &quantity : quantities())
        m_quantity->addItem(quantityName(quantity), QString::fromStdString(quantity));

    m_low = new QLineEdit(this);
    m_low->setObjectName(QStringLiteral("alarmLow"));
    m_low->setPlaceholderText(QStringLiteral("none"));
    m_high = new QLineEdit(this);
    m_high->setObjectName(QStringLiteral("alarmHigh"));
    m_high->setPlaceholderText(QStringLiteral("none"));

    m_deadband = new QDoubleSpinBox(this);
    m_deadband->setObjectName(QStringLiteral("alarmDeadband"));
    m_deadband->setRange(0, 100);
    m_deadband->setDecimals(1);
    m_deadband->setSingleStep(0.5);
    m_deadband->setSuffix(QStringLiteral(" %"));
    m_deadband->setValue(AlarmLimit::kDefaultDeadbandPercent);
    m_deadband->setToolTip(QStringLiteral(
        "How far back inside a bound, in percent of the bound, a reading must come to end its "
        "alarm: a reading hovering at the bound does not raise it again and again."));

    auto *hint = new QLabel(
        QStringLiteral("A bound is a number, with a prefix and the unit if you like: 4.5 V, "
                       "200 mA, 10 k\u03A9, 10k. Leave it empty for none. A reading below the low "
                       "bound or above the high one raises the alarm."),
        this);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("alarmMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }")
                                 .arg(QColor::fromRgba(kAlarmRed).name(QColor::HexRgb)));
    m_message->hide();

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &AlarmLimitDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AlarmLimitDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Quantity:"), m_quantity);
    form->addRow(QStringLiteral("&Low bound:"), m_low);
    form->addRow(QStringLiteral("&High bound:"), m_high);
    form->addRow(QStringLiteral("&Deadband:"), m_deadband);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(m_message);
    layout->addStretch();
    layout->addWidget(m_buttons);

    if (m_edited) {
        const QString quantity = QString::fromStdString(m_edited->quantity);
        m_quantity->setCurrentIndex(std::max(0, m_quantity->findData(quantity)));
        if (m_edited->low)
            m_lowShown = QString::fromStdString(boundText(*m_edited->low, m_edited->quantity));
        if (m_edited->high)
            m_highShown = QString::fromStdString(boundText(*m_edited->high, m_edited->quantity));
        m_low->setText(m_lowShown);
        m_high->setText(m_highShown);
        m_deadband->setValue(m_edited->deadbandPercent);
        m_low->setFocus();
    } else {
        // The first quantity without a limit yet.
        for (int i = 0; i < m_quantity->count(); ++i) {
            const std::string quantity = m_quantity->itemData(i).toString().toStdString();
            if (std::find(m_taken.begin(), m_taken.end(), quantity) == m_taken.end()) {
                m_quantity->setCurrentIndex(i);
                break;
            }
        }
        m_quantity->setFocus();
    }
    resize(sizeHint().expandedTo(QSize(420, 0)));
}

QString AlarmLimitDialog::message() const
{
    return m_message->text();
}

void AlarmLimitDialog::refuse(const QString &text, QWidget *field)
{
    m_message->setText(text);
    m_message->show();
    if (field) {
        field->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
    }
}

std::optional<double> AlarmLimitDialog::readBound(QLineEdit &field,
                                                  const std::optional<double> &kept,
                                                  const QString &keptText,
                                                  const std::string &quantity, bool &ok)
{
    ok = true;
    const QString text = field.text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A bound left as it was shown keeps its exact value, not its rounded text.
    if (kept && m_edited && m_edited->quantity == quantity && text == keptText)
        return kept;
    if (const std::optional<double> value = parseBoundText(text.toStdString(), quantity))
        return value;
    ok = false;
    refuse(QStringLiteral("\u201C%1\u201D is not a value in %2. Type a number, with a prefix and "
                          "the unit if you like: 4.5 V, 200 mA, 10 k\u03A9, 10k.")
               .arg(text, QString::fromStdString(quantity)),
           &field);
    return std::nullopt;
}

bool AlarmLimitDialog::readFields()
{
    AlarmLimit limit;
    limit.quantity = m_quantity->currentData().toString().toStdString();
    const bool sameQuantity = m_edited && m_edited->quantity == limit.quantity;
    if (!sameQuantity &&
        std::find(m_taken.begin(), m_taken.end(), limit.quantity) != m_taken.end()) {
        refuse(QStringLiteral("%1 has a limit already: edit that one.")
                   .arg(QString::fromStdString(limit.quantity)),
               m_quantity);
        return false;
    }
    bool ok = false;
    limit.low =
        readBound(*m_low, m_edited ? m_edited->low : std::nullopt, m_lowShown, limit.quantity, ok);
    if (!ok)
        return false;
    limit.high = readBound(*m_high, m_edited ? m_edited->high : std::nullopt, m_highShown,
                           limit.quantity, ok);
    if (!ok)
        return false;
    limit.deadbandPercent = m_deadband->value();
    if (m_edited && sameQuantity &&
        m_deadband->value() == QString::number(m_edited->deadbandPercent, 'f', 1).toDouble())
        limit.deadbandPercent = m_edited->deadbandPercent; // not rounded to the box's decimals
    std::string error;
    if (!checkLimit(limit, error)) {
        refuse(sentence(error), m_low);
        return false;
    }
    m_limit = std::move(limit);
    m_message->clear();
    m_message->hide();
    return true;
}

void AlarmLimitDialog::accept()
{
    if (readFields())
        QDialog::accept();
}

} // namespace ampertrace
