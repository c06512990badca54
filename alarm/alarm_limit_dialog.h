// The editor of one limit: its quantity, its low and high bounds as typed
// (any prefix: "4.5 V", "200 mA", "10 kΩ", "10k"; empty for none) and its
// deadband. OK takes the limit only when it can be used; otherwise the
// editor stays open and says why under the fields.
#pragma once

#include "alarm/alarm_limit.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace ampertrace
{

class AlarmLimitDialog : public QDialog
{
    Q_OBJECT

public:
    // The quantities a limit can be of, as their base units, in the order offered.
    static const std::vector<std::string> &quantities();

    // A new limit (`limit` none) or `limit` to edit; `taken`: the quantities
    // that have a limit already (another limit of one of them is refused).
    AlarmLimitDialog(std::optional<AlarmLimit> limit, std::vector<std::string> taken,
                     QWidget *parent = nullptr);

    // The limit as accepted.
    const AlarmLimit &limit() const { return m_limit; }
    // What is wrong with the fields, as shown; empty once they are right.
    QString message() const;

    void accept() override;

private:
    // The fields as a limit; false with the message shown and the field at
    // fault focused.
    bool readFields();
    void refuse(const QString &text, QWidget *field);
    std::optional<double> readBound(QLineEdit &field, const std::optional<double> &kept,
                                    const QString &keptText, const std::string &quantity, bool &ok);

    std::optional<AlarmLimit> m_edited;
    std::vector<std::string> m_taken;
    AlarmLimit m_limit;
    QString m_lowShown; // the bounds as first shown: kept exactly while untouched
    QString m_highShown;

    QComboBox *m_quantity = nullptr;
    QLineEdit *m_low = nullptr;
    QLineEdit *m_high = nullptr;
    QDoubleSpinBox *m_deadband = nullptr;
    QLabel *m_message = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace ampertrace
