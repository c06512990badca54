#include "alarm/alarm_settings.h"

#include <QLocale>

#include <optional>

namespace ampertrace
{

namespace
{

const QString kGroup = QStringLiteral("alarms");
const QString kQuantity = QStringLiteral("quantity");
const QString kLow = QStringLiteral("low");
const QString kHigh = QStringLiteral("high");
const QString kDeadband = QStringLiteral("deadband_percent");

// A bound as kept: a number in the base unit, or as somebody typed it into
// the file ("200 mA"). None and `ok` false for anything else.
std::optional<double> boundOf(const QVariant &kept, const std::string &quantity, bool &ok)
{
    ok = true;
    if (!kept.isValid() || kept.toString().trimmed().isEmpty())
        return std::nullopt;
    bool number = false;
    const double value = kept.toString().trimmed().toDouble(&number);
    if (number)
        return value;
    if (const std::optional<double> typed = parseBoundText(kept.toString().toStdString(), quantity))
        return typed;
    ok = false;
    return std::nullopt;
}

} // namespace

QSettings alarmSettings()
{
    return QSettings(QStringLiteral("ampertrace"), QStringLiteral("ampertrace"));
}

std::vector<AlarmLimit> readAlarmLimits(QSettings &settings, std::vector<std::string> *refused)
{
    const auto refuse = [refused](int entry, const std::string &why) {
        if (refused)
            refused->push_back("alarm " + std::to_string(entry) + " in the settings: " + why);
    };
    std::vector<AlarmLimit> limits;
    const int size = settings.beginReadArray(kGroup);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        const int entry = i + 1;
        const QString name = settings.value(kQuantity).toString();
        const std::optional<std::string> quantity = quantityFromName(name.toStdString());
        if (!quantity) {
            refuse(entry, "unknown quantity \"" + name.toStdString() + "\"");
            continue;
        }
        AlarmLimit limit{*quantity, {}, {}};
        bool lowOk = false;
        bool highOk = false;
        limit.low = boundOf(settings.value(kLow), *quantity, lowOk);
        limit.high = boundOf(settings.value(kHigh), *quantity, highOk);
        if (!lowOk || !highOk) {
            refuse(entry, "a bound of " + *quantity + " is not a value");
            continue;
        }
        if (settings.contains(kDeadband)) {
            bool number = false;
            limit.deadbandPercent = settings.value(kDeadband).toString().toDouble(&number);
            if (!number) {
                refuse(entry, "its deadband is not a number");
                continue;
            }
        }
        std::string error;
        if (!checkLimit(limit, error)) {
            refuse(entry, error);
            continue;
        }
        bool taken = false;
        for (const AlarmLimit &kept : limits)
            taken = taken || kept.quantity == limit.quantity;
        if (taken) {
            refuse(entry, "a second limit of " + limit.quantity);
            continue;
        }
        limits.push_back(std::move(limit));
    }
    settings.endArray();
    return limits;
}

void writeAlarmLimits(QSettings &settings, const std::vector<AlarmLimit> &limits)
{
    // Exact and the same in every locale: the shortest text that reads back
    // as the same double.
    const auto number = [](double value) {
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    };
    settings.remove(kGroup);
    settings.beginWriteArray(kGroup, static_cast<int>(limits.size()));
    for (std::size_t i = 0; i < limits.size(); ++i) {
        const AlarmLimit &limit = limits[i];
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(kQuantity, QString::fromStdString(limit.quantity));
        if (limit.low)
            settings.setValue(kLow, number(*limit.low));
        if (limit.high)
            settings.setValue(kHigh, number(*limit.high));
        settings.setValue(kDeadband, number(limit.deadbandPercent));
    }
    settings.endArray();
    settings.sync();
}

} // namespace ampertrace
