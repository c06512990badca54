// The clock's date and time texts for fixed locales and a fixed instant.
#include "platform/clock/locale_clock.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace ampertrace
{
namespace
{

// Day 3 and month 5 differ, so each expected date below shows which one a locale puts first.
// Minute 7 and second 9 show whether the locale pads the time to two digits.
const QDateTime kInstant(QDate(2024, 5, 3), QTime(14, 7, 9));

// The returned clock's time source returns the same instant on every call, so repeated now() calls
// give equal texts.
LocaleClock fixedClock(const char *locale, QDateTime instant = kInstant)
{
    // The lambda captures the instant by value, so the clock keeps it after the caller's argument
    // is gone.
    return LocaleClock(QLocale(QString::fromLatin1(locale)), [instant] { return instant; });
}

TEST(LocaleClock, WritesTheShortDateAndTheTimeWithSeconds)
{
    // Each case gives a locale name and the exact short date and time with seconds expected for
    // kInstant.
    const struct {
        const char *locale;
        const char *date;
        const char *time;
    } cases[] = {
        {"sv_SE", "2024-05-03", "14:07:09"},
        {"de_DE", "03.05.24", "14:07:09"},
        {"en_GB", "03/05/2024", "14:07:09"},
        {"en_US", "5/3/24", "2:07:09 PM"},
        {"fi_FI", "3.5.2024", "14.07.09"},
        {"zh_CN", "2024/5/3", "14:07:09"},           // zone in front in the long format
        {"es_ES", "3/5/24", "14:07:09"},             // zone in parentheses
        {"sq_AL", "3.5.24", "2:07:09 E PASDITES"},   // zone after a comma
        {"fr_CA", "2024-05-03", "14 h 07 min 09 s"}, // quoted literals kept
        {"ja_JP", "2024/05/03", "14時07分09秒"},
    };
    for (const auto &c : cases) {
        // A fresh clock per case, with the locale name streamed into any failure message below.
        const StampText stamp = fixedClock(c.locale).now();
        EXPECT_EQ(stamp.date, c.date) << c.locale;
        EXPECT_EQ(stamp.time, c.time) << c.locale;
    }
}

TEST(LocaleClock, RecordTimeStampJoinsDateAndTimeWithOneBackslash)
{
    // Date first, then one backslash, then the time. The en_US line shows that the time keeps its
    // inner space and its AM/PM marker.
    EXPECT_EQ(recordTimeStamp(fixedClock("sv_SE")), "2024-05-03\\14:07:09");
    EXPECT_EQ(recordTimeStamp(fixedClock("en_US")), "5/3/24\\2:07:09 PM");
}

TEST(LocaleClock, ReadsTheTimeSourceEachTime)
{
    QDateTime moment = kInstant;
    // The lambda captures moment by reference, so each later assignment is seen by the next now()
    // call, proving the clock reads its source every time instead of keeping the first instant.
    LocaleClock clock(QLocale(QStringLiteral("sv_SE")), [&moment] { return moment; });
    EXPECT_EQ(clock.now().time, "14:07:09");
    moment = moment.addSecs(1);
    EXPECT_EQ(clock.now().time, "14:07:10");
    // One second after 23:59:59 on 31 December crosses the day, month and year together, giving
    // 2025-01-01 and 00:00:00.
    moment = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)).addSecs(1);
    EXPECT_EQ(clock.now().date, "2025-01-01");
    EXPECT_EQ(clock.now().time, "00:00:00");
}

// For every locale Qt knows: the time shows its seconds (one second later
// gives another text) and no time zone.
TEST(LocaleClock, EveryLocaleShowsSecondsAndNoTimeZone)
{
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    const QDateTime utc(QDate(2024, 5, 3), QTime(14, 7, 9), Qt::UTC);
    for (const QLocale &locale : locales) {
        const QString format = stampTimeFormat(locale);
        const std::string name = locale.name().toStdString() + " \"" + format.toStdString() + "\"";
        LocaleClock clock(locale, [utc] { return utc; });
        LocaleClock later(locale, [utc] { return utc.addSecs(1); });
        const std::string text = clock.now().time;
        EXPECT_NE(text, later.now().time) << name;
        EXPECT_EQ(text.find("UTC"), std::string::npos) << name << ": " << text;
        EXPECT_EQ(text.find("GMT"), std::string::npos) << name << ": " << text;
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_NE(text.front(), ' ') << name;
        EXPECT_NE(text.back(), ' ') << name;
    }
}

TEST(LocaleClock, DefaultsToTheSystemLocaleAndTheCurrentTime)
{
    const LocaleClock clock;
    EXPECT_EQ(clock.locale(), QLocale::system());
    // Reading the date before and after now() brackets the call, so the check below still holds if
    // midnight passes between the reads.
    const QDate before = QDate::currentDate();
    const StampText stamp = clock.now();
    const QDate after = QDate::currentDate();
    const std::string shortBefore =
        QLocale::system().toString(before, QLocale::ShortFormat).toStdString();
    const std::string shortAfter =
        QLocale::system().toString(after, QLocale::ShortFormat).toStdString();
    EXPECT_TRUE(stamp.date == shortBefore || stamp.date == shortAfter) << stamp.date;
}

} // namespace
} // namespace ampertrace
