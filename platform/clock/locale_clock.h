// The program's clock: the current date and time as the user's locale writes them.
#pragma once

#include "log/stamp_clock.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>

namespace ampertrace
{

class LocaleClock : public StampClock
{
public:
    // The system locale and the real current time.
    LocaleClock();
    // A fixed locale and a source of "now"; tests use both to pin the texts.
    LocaleClock(QLocale locale, std::function<QDateTime()> now);

    StampText now() const override;
    StampMoment moment() const override;

    const QLocale &locale() const { return m_locale; }

private:
    QLocale m_locale;
    std::function<QDateTime()> m_now;
};

// The locale's time format with seconds: its long time format without the
// time-zone field, e.g. "h:mm:ss AP" for en_US, "HH:mm:ss" for de_DE.
QString stampTimeFormat(const QLocale &locale);

} // namespace ampertrace
