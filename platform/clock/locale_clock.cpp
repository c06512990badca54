#include "platform/clock/locale_clock.h"

#include <utility>

namespace ampertrace
{

LocaleClock::LocaleClock()
    : LocaleClock(QLocale::system(), [] { return QDateTime::currentDateTime(); })
{
}

LocaleClock::LocaleClock(QLocale locale, std::function<QDateTime()> now)
    : m_locale(std::move(locale)), m_now(std::move(now))
{
}

namespace
{
StampText textsOf(const QLocale &locale, const QDateTime &moment)
{
    return {locale.toString(moment.date(), QLocale::ShortFormat).toStdString(),
            locale.toString(moment.time(), stampTimeFormat(locale)).toStdString()};
}
} // namespace

StampText LocaleClock::now() const
{
    return textsOf(m_locale, m_now());
}

StampMoment LocaleClock::moment() const
{
    const QDateTime moment = m_now();
    return {moment.toMSecsSinceEpoch(), textsOf(m_locale, moment)};
}

QString stampTimeFormat(const QLocale &locale)
{
    // Time stamps come about twice a second and the clock ticks every second,
    // so the time needs its seconds; Qt's short time formats mostly drop them,
    // its long ones add a time zone. Take the long one and remove the zone:
    // every unquoted 't', then any "()" it leaves, then loose blanks and commas
    // at either end. Quoted literal text ('h', 'min') is kept as it is.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        result += c;
    }
    result.replace(QStringLiteral("( )"), QString());
    result.replace(QStringLiteral("()"), QString());
    const auto loose = [](QChar c) { return c.isSpace() || c == u','; };
    qsizetype begin = 0;
    qsizetype end = result.size();
    while (begin < end && loose(result.at(begin)))
        ++begin;
    while (end > begin && loose(result.at(end - 1)))
        --end;
    result = result.mid(begin, end - begin);
    // Should a locale's long format carry nothing but the zone, fall back to the short one.
    return result.isEmpty() ? locale.timeFormat(QLocale::ShortFormat) : result;
}

} // namespace ampertrace
