// The recorder's files starting anew each day, each hour or at a size.
#include "recording/rotating_file.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

class RotatingFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = testing::makeTempFolder("ampertrace-rotate");
        ASSERT_FALSE(m_folder.empty());
        ::setenv("TZ", "UTC0", 1); // the names follow local time
        ::tzset();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string path(const char *name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
    std::int64_t m_now = 1765670390000; // 2025-12-13T23:59:50Z
};

TEST_F(RotatingFileTest, DailyStartsANewFileWithItsHeaderAtMidnight)
{
    RotatingFile file(path("log.csv"), *parseRotation("daily"), "HEAD\r\n",
                      [this] { return m_now; });
    std::string error;
    ASSERT_TRUE(file.open(error)) << error;
    ASSERT_TRUE(file.write("a\r\n", error));
    m_now += 5000;
    ASSERT_TRUE(file.write("b\r\n", error));
    m_now += 10000; // past midnight
    ASSERT_TRUE(file.write("c\r\n", error));
    EXPECT_EQ(file.currentPath(), path("log-2025-12-14.csv"));
    EXPECT_EQ(testing::readFile(path("log-2025-12-13.csv")), "HEAD\r\na\r\nb\r\n");
    EXPECT_EQ(testing::readFile(path("log-2025-12-14.csv")), "HEAD\r\nc\r\n");
}

TEST_F(RotatingFileTest, HourlyAndBySizeAndWithoutRotation)
{
    std::string error;
    RotatingFile hourly(path("r.jsonl"), *parseRotation("hourly"), "", [this] { return m_now; });
    ASSERT_TRUE(hourly.open(error));
    ASSERT_TRUE(hourly.write("1\n", error));
    m_now += 3600 * 1000;
    ASSERT_TRUE(hourly.write("2\n", error));
    EXPECT_EQ(testing::readFile(path("r-2025-12-13T23.jsonl")), "1\n");
    EXPECT_EQ(testing::readFile(path("r-2025-12-14T00.jsonl")), "2\n");

    // Ten bytes a file at most; a line never splits across two.
    RotatingFile sized(path("s.csv"), Rotation{Rotation::Kind::Size, 10}, "H\n",
                       [this] { return m_now; });
    ASSERT_TRUE(sized.open(error));
    const std::string first = sized.currentPath();
    for (const char *line : {"1234\n", "5678\n", "abcd\n"}) {
        m_now += 1000;
        ASSERT_TRUE(sized.write(line, error));
    }
    EXPECT_EQ(testing::readFile(first), "H\n1234\n5678\n");
    EXPECT_NE(sized.currentPath(), first);
    EXPECT_EQ(testing::readFile(sized.currentPath()), "H\nabcd\n");

    RotatingFile plain(path("p.csv"), Rotation{}, "H\n", [this] { return m_now; });
    ASSERT_TRUE(plain.open(error));
    ASSERT_TRUE(plain.write("x\n", error));
    EXPECT_EQ(plain.currentPath(), path("p.csv"));
    // Opened again, an existing file is appended to without a second header.
    ASSERT_TRUE(plain.reopen(error));
    ASSERT_TRUE(plain.write("y\n", error));
    EXPECT_EQ(testing::readFile(path("p.csv")), "H\nx\ny\n");
}

// A file another run wrote, as the recorder's CSV output finds it.
TEST_F(RotatingFileTest, AFileAnotherRunWroteIsLeftAloneUnlessAppendingTheSameKind)
{
    const std::string mark = "\"SIMULATED READINGS from the virtual meter\"";
    const std::string real = "HEAD\r\n1,real\r\n";
    const std::string simulated = mark + "\r\nHEAD\r\n1,simulated\r\n";
    struct Case {
        const char *name;
        std::string there; // what log.csv holds; empty: not there
        bool thisRunSimulated;
        bool append;
        const char *writesTo;
    } cases[] = {
        {"no file yet", "", false, false, "log.csv"},
        {"a real run's file", real, false, false, "log-2.csv"},
        {"appended to, same kind", real, false, true, "log.csv"},
        {"simulated onto real", real, true, true, "log-2.csv"},
        {"real onto simulated", simulated, false, true, "log-2.csv"},
        {"simulated onto simulated", simulated, true, true, "log.csv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        if (!c.there.empty())
            testing::writeFile(path("log.csv"), c.there);
        std::vector<std::string> told;
        const std::string head = (c.thisRunSimulated ? mark + "\r\n" : std::string()) + "HEAD\r\n";
        RotatingFile file(path("log.csv"), Rotation{}, head, [this] { return m_now; });
        OutputRules rules;
        rules.append = c.append;
        rules.simulated = c.thisRunSimulated;
        rules.holdsSimulated = [&](std::string_view first) { return first == mark; };
        rules.tell = [&](const std::string &text) { told.push_back(text); };
        file.setRules(rules);
        std::string error;
        ASSERT_TRUE(file.open(error)) << error;
        ASSERT_TRUE(file.write("2,new\r\n", error));
        EXPECT_EQ(file.currentPath(), path(c.writesTo));
        if (file.currentPath() != path("log.csv")) {
            EXPECT_EQ(testing::readFile(path("log.csv")), c.there) << "left as it was";
            EXPECT_EQ(testing::readFile(file.currentPath()), head + "2,new\r\n");
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(path(c.writesTo)), std::string::npos) << told[0];
        } else {
            EXPECT_EQ(testing::readFile(path("log.csv")),
                      (c.there.empty() ? head : c.there) + "2,new\r\n");
            EXPECT_TRUE(told.empty());
        }
    }
    // Beside a file that is taken too, the next free number.
    testing::writeFile(path("log-2.csv"), real);
    RotatingFile third(path("log.csv"), Rotation{}, "HEAD\r\n", [this] { return m_now; });
    std::string error;
    ASSERT_TRUE(third.open(error));
    EXPECT_EQ(third.currentPath(), path("log-3.csv"));
}

TEST_F(RotatingFileTest, AFileRemovedOrReplacedIsStartedAgainAndAVanishedFolderFails)
{
    const std::filesystem::path folder = m_folder / "out";
    std::filesystem::create_directories(folder);
    const std::string name = (folder / "x.csv").string();
    std::vector<std::string> told;
    RotatingFile file(name, Rotation{}, "HEAD\r\n", [this] { return m_now; });
    OutputRules rules;
    rules.tell = [&](const std::string &text) { told.push_back(text); };
    file.setRules(rules);
    std::string error;
    ASSERT_TRUE(file.open(error));
    ASSERT_TRUE(file.write("1\r\n", error));
    EXPECT_TRUE(file.isStillAtItsPath());
    ASSERT_TRUE(file.followPath(error));
    EXPECT_TRUE(told.empty()) << "nothing to do while the path names the file";

    std::filesystem::remove(name);
    EXPECT_FALSE(file.isStillAtItsPath());
    ASSERT_TRUE(file.followPath(error)) << error;
    ASSERT_TRUE(file.write("2\r\n", error));
    EXPECT_EQ(testing::readFile(name), "HEAD\r\n2\r\n") << "a new file, with its header";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(name + " was removed"), std::string::npos) << told[0];

    // Moved away by a log rotator that leaves an empty file in its place.
    std::filesystem::rename(name, name + ".1");
    testing::writeFile(name, "");
    ASSERT_TRUE(file.followPath(error)) << error;
    ASSERT_TRUE(file.write("3\r\n", error));
    EXPECT_EQ(testing::readFile(name), "HEAD\r\n3\r\n");
    EXPECT_EQ(testing::readFile(name + ".1"), "HEAD\r\n2\r\n");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find("was replaced"), std::string::npos) << told[1];

    std::filesystem::remove_all(folder);
    EXPECT_FALSE(file.followPath(error));
    EXPECT_NE(error.find("its folder " + folder.string() + " is gone"), std::string::npos) << error;
}

TEST(Rotation, Texts)
{
    struct Case {
        const char *text;
        bool valid;
        Rotation::Kind kind;
        std::int64_t bytes;
    } cases[] = {
        {"daily", true, Rotation::Kind::Daily, 0},
        {"hourly", true, Rotation::Kind::Hourly, 0},
        {"100M", true, Rotation::Kind::Size, 100LL * 1024 * 1024},
        {"512K", true, Rotation::Kind::Size, 512 * 1024},
        {"1G", true, Rotation::Kind::Size, 1024LL * 1024 * 1024},
        {"4096", true, Rotation::Kind::Size, 4096},
        {"0", false, Rotation::Kind::None, 0},
        {"10X", false, Rotation::Kind::None, 0},
        {"weekly", false, Rotation::Kind::None, 0},
        {"", false, Rotation::Kind::None, 0},
    };
    for (const Case &c : cases) {
        const auto rotation = parseRotation(c.text);
        ASSERT_EQ(rotation.has_value(), c.valid) << c.text;
        if (rotation) {
            EXPECT_EQ(rotation->kind, c.kind) << c.text;
            EXPECT_EQ(rotation->bytes, c.bytes) << c.text;
        }
    }
}

} // namespace
} // namespace ampertrace
