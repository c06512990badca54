// The limits in the user's settings: kept and read back exactly, written as
// people can read them, and entries that cannot be used left out with the
// reason.
#include "alarm/alarm_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

AlarmLimit limitOf(const char *option, double deadband = AlarmLimit::kDefaultDeadbandPercent)
{
    std::vector<AlarmLimit> limits;
    std::string error;
    EXPECT_TRUE(addAlarmOption(option, limits, error)) << option << ": " << error;
    limits.front().deadbandPercent = deadband;
    return limits.front();
}

class AlarmSettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path() const { return folder.filePath(QStringLiteral("ampertrace.conf")); }

    QTemporaryDir folder;
};

TEST_F(AlarmSettingsFile, LimitsComeBackAsTheyWereKeptInTheAlarmsGroup)
{
    std::vector<AlarmLimit> limits{limitOf("V<3.0"), limitOf("A>200m", 2.5), limitOf("ohm>10k"),
                                   limitOf("F>4.7u", 0)};
    limits[0].high = 4.2;
    limits.push_back(limitOf("Hz<0.1234567891234"));
    {
        QSettings settings(path(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("alarms/99/quantity"), QStringLiteral("stale"));
        writeAlarmLimits(settings, limits);
    }
    QSettings settings(path(), QSettings::IniFormat);
    std::vector<std::string> refused;
    EXPECT_EQ(readAlarmLimits(settings, &refused), limits);
    EXPECT_TRUE(refused.empty());
    EXPECT_FALSE(settings.contains(QStringLiteral("alarms/99/quantity")))
        << "the old entries are replaced";

    // Readable in the file: the shortest number that reads back the same.
    EXPECT_EQ(settings.value(QStringLiteral("alarms/size")).toInt(), 5);
    EXPECT_EQ(settings.value(QStringLiteral("alarms/1/quantity")).toString(), QStringLiteral("V"));
    EXPECT_EQ(settings.value(QStringLiteral("alarms/1/low")).toString(), QStringLiteral("3"));
    EXPECT_EQ(settings.value(QStringLiteral("alarms/1/high")).toString(), QStringLiteral("4.2"));
    EXPECT_EQ(settings.value(QStringLiteral("alarms/2/high")).toString(), QStringLiteral("0.2"));
    EXPECT_FALSE(settings.contains(QStringLiteral("alarms/2/low"))) << "no bound, no entry";
    EXPECT_EQ(settings.value(QStringLiteral("alarms/2/deadband_percent")).toString(),
              QStringLiteral("2.5"));
    EXPECT_EQ(settings.value(QStringLiteral("alarms/3/quantity")).toString(),
              QStringLiteral("\u03A9"));

    writeAlarmLimits(settings, {});
    EXPECT_TRUE(readAlarmLimits(settings).empty());
}

TEST_F(AlarmSettingsFile, EntriesThatCannotBeUsedAreLeftOutWithTheirReason)
{
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // As somebody might type them: names and values with prefixes.
        file.write("[alarms]\n"
                   "1\\quantity=ohm\n1\\high=10 k\\x3a9\n"
                   "2\\quantity=A\n2\\high=200 mA\n2\\deadband_percent=5\n"
                   "3\\quantity=W\n3\\low=1\n"
                   "4\\quantity=V\n4\\low=abc\n"
                   "5\\quantity=Hz\n5\\low=60\n5\\high=50\n"
                   "6\\quantity=C\n"
                   "7\\quantity=A\n7\\low=0.1\n"
                   "8\\quantity=%\n8\\high=60\n8\\deadband_percent=lots\n"
                   "9\\quantity=C\n9\\high=85\n"
                   "size=9\n");
    }
    QSettings settings(path(), QSettings::IniFormat);
    std::vector<std::string> refused;
    const std::vector<AlarmLimit> limits = readAlarmLimits(settings, &refused);
    ASSERT_EQ(limits.size(), 3u);
    EXPECT_EQ(limits[0].quantity, "\u03A9");
    EXPECT_EQ(limits[0].high, 10e3);
    EXPECT_EQ(limits[1].quantity, "A");
    EXPECT_DOUBLE_EQ(*limits[1].high, 0.2);
    EXPECT_EQ(limits[1].deadbandPercent, 5.0);
    EXPECT_EQ(limits[2].quantity, "\u00B0C");
    EXPECT_EQ(limits[2].high, 85.0);

    const std::vector<std::string> reasons{
        "alarm 3 in the settings: unknown quantity \"W\"",
        "alarm 4 in the settings: a bound of V is not a value",
        "alarm 5 in the settings: the low bound of Hz (60.000 Hz) is not below its high bound "
        "(50.000 Hz)",
        "alarm 6 in the settings: a limit of \u00B0C needs a low or a high bound",
        "alarm 7 in the settings: a second limit of A",
        "alarm 8 in the settings: its deadband is not a number",
    };
    EXPECT_EQ(refused, reasons);
}

} // namespace
} // namespace ampertrace
