// The publishing options: the broker's address, the meter's name in the
// topics, the credentials file and when credentials may travel unencrypted.
#include "publish/credentials_file.h"
#include "publish/mqtt_address.h"
#include "publish/publish_options.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace ampertrace
{
namespace
{

TEST(MqttAddress, ParsesWhatACommandLineGivesAndRefusesWhatCannotWork)
{
    struct Case {
        const char *text;
        bool ok;
        bool tls;
        const char *host;
        int port;
        const char *prefix;
    } cases[] = {
        {"mqtt://localhost", true, false, "localhost", 1883, "ampertrace"},
        {"mqtt://10.0.0.5:1884/", true, false, "10.0.0.5", 1884, "ampertrace"},
        {"mqtts://broker.lab/lab/bench", true, true, "broker.lab", 8883, "lab/bench"},
        {"mqtt://[::1]:1999/x", true, false, "::1", 1999, "x"},
        {"mqtt://user:secret@broker.lab", false, false, "", 0, ""},
        {"http://broker.lab", false, false, "", 0, ""},
        {"mqtt://", false, false, "", 0, ""},
        {"mqtt://broker.lab:0", false, false, "", 0, ""},
        {"mqtt://broker.lab:70000", false, false, "", 0, ""},
        {"mqtt://broker.lab:18x3", false, false, "", 0, ""},
        {"mqtt://broker.lab/lab/#", false, false, "", 0, ""},
        {"mqtt://broker.lab/+/x", false, false, "", 0, ""},
        {"mqtt://broker.lab/a//b", false, false, "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        MqttAddress address;
        std::string error;
        ASSERT_EQ(parseMqttAddress(c.text, address, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find("secret"), std::string::npos) << "a password is never repeated";
            continue;
        }
        EXPECT_EQ(address.tls, c.tls);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.prefix, c.prefix);
    }
}

TEST(MqttAddress, LoopbackAndMeterNames)
{
    for (const char *host : {"localhost", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char *host : {"127.0.0.1.lab.example", "128.0.0.1", "10.0.0.1", "127.0.0.256",
                             "localhost.example", "lab"})
        EXPECT_FALSE(isLoopbackHost(host)) << host;

    for (const char *id : {"bench-1", "DMM_07", "A1b2"})
        EXPECT_TRUE(isValidMeterId(id)) << id;
    for (const char *id : {"", "a#b", "a+b", "bench/1", "bench 1", "caf\xc3\xa9"})
        EXPECT_FALSE(isValidMeterId(id)) << id;

    EXPECT_EQ(meterIdFromPort("0001A2", "/dev/ttyUSB0"), "0001A2") << "the serial number first";
    EXPECT_EQ(meterIdFromPort("", "/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(meterIdFromPort("", "/dev/pts/7"), "pts_7");
    EXPECT_EQ(meterIdFromPort("AB 12#", ""), "AB_12_");
    EXPECT_TRUE(isValidMeterId(meterIdFromPort("", "")));
}

class CredentialsFile : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = testing::makeTempFolder("ampertrace-credentials"); }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path write(const std::string &text, mode_t mode)
    {
        const std::filesystem::path path = m_folder / "broker.credentials";
        std::ofstream(path, std::ios::trunc) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    std::filesystem::path m_folder;
};

TEST_F(CredentialsFile, OnlyAPrivateFileOfUserAndPasswordIsTaken)
{
    struct Case {
        const char *text;
        mode_t mode;
        bool ok;
    } cases[] = {
        {"lab\ns3cret-pass\n", 0600, true},
        {"lab\r\ns3cret-pass\r\n", 0400, true},
        {"lab\ns3cret-pass\n", 0640, false},
        {"lab\ns3cret-pass\n", 0604, false},
        {"\ns3cret-pass\n", 0600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " mode " << std::oct << c.mode);
        MqttCredentials credentials;
        std::string error;
        ASSERT_EQ(readCredentialsFile(write(c.text, c.mode), credentials, error), c.ok) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << "the password is never shown";
        if (c.ok) {
            EXPECT_EQ(credentials.user, "lab");
            EXPECT_EQ(credentials.password, "s3cret-pass");
        }
    }
    MqttCredentials none;
    std::string error;
    EXPECT_FALSE(readCredentialsFile(m_folder / "missing", none, error));
    EXPECT_FALSE(readCredentialsFile(m_folder, none, error)) << "a folder is no file";
}

TEST_F(CredentialsFile, CredentialsTravelUnencryptedOnlyOnThisMachineOrWhenAllowed)
{
    const std::string file = write("lab\ns3cret-pass\n", 0600).string();
    struct Case {
        const char *address;
        bool allowPlaintext;
        bool ok;
    } cases[] = {
        {"mqtt://127.0.0.1:1883", false, true},
        {"mqtt://localhost", false, true},
        {"mqtt://broker.lab", false, false},
        {"mqtt://broker.lab", true, true},
        {"mqtts://broker.lab", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        PublishOptions options;
        options.address = c.address;
        options.credentialsFile = file;
        options.allowPlaintext = c.allowPlaintext;
        PublishSetup setup;
        std::string error;
        EXPECT_EQ(resolvePublishing(options, "ttyUSB0", setup, error), c.ok) << error;
        if (c.ok) {
            ASSERT_TRUE(setup.credentials);
            EXPECT_EQ(setup.credentials->user, "lab");
        }
    }
}

TEST(PublishOptions, TheCommandLineTakesThemTogetherOrRefusesWithAReason)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char *errorHas;
    } cases[] = {
        {{"--mqtt", "mqtt://127.0.0.1", "--meter-id", "bench-1", "--mqtt-frames"}, true, ""},
        {{"--mqtt", "mqtt://127.0.0.1", "--meter-id", "a#b"}, false, "not a meter name"},
        {{"--mqtt", "mqtt://127.0.0.1", "--meter-id", ""}, false, "not a meter name"},
        {{"--meter-id", "bench-1"}, false, "need --mqtt"},
        {{"--mqtt", "mqtts://lab", "--mqtt-cert", "c.pem"}, false, "go together"},
        {{"--mqtt", "mqtt://lab", "--mqtt-ca", "ca.pem"}, false, "mqtts://"},
        {{"--mqtt"}, false, "needs a value"},
    };
    for (const Case &c : cases) {
        PublishOptions options;
        std::string error;
        bool ok = true;
        for (std::size_t i = 0; i < c.args.size() && ok; ++i)
            ok = takePublishOption(c.args, i, options, error) == OptionTaken::Yes;
        if (ok)
            ok = checkPublishOptions(options, error);
        EXPECT_EQ(ok, c.ok) << c.args.back() << ": " << error;
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    }
    PublishSetup setup;
    PublishOptions options;
    std::string error;
    options.address = "mqtt://127.0.0.1:1884/lab";
    ASSERT_TRUE(resolvePublishing(options, "pts_3", setup, error)) << error;
    EXPECT_EQ(setup.topic("reading"), "lab/pts_3/reading");
    EXPECT_EQ(setup.target(), "mqtt://127.0.0.1:1884/lab/pts_3");
}

TEST(PublishOptions, DiscoveryTakesAPrefixOnlyWhereOneIsMeant)
{
    // The word after --mqtt-discovery is its prefix unless it is an option,
    // a port or no prefix at all.
    const struct {
        std::vector<std::string> args;
        bool ok;
        const char *prefix;
        std::size_t taken; // words the option took
    } cases[] = {
        {{"--mqtt-discovery"}, true, "homeassistant", 1},
        {{"--mqtt-discovery", "ha"}, true, "ha", 2},
        {{"--mqtt-discovery", "lab/ha_2"}, true, "lab/ha_2", 2},
        {{"--mqtt-discovery", "--mqtt-frames"}, true, "homeassistant", 1},
        {{"--mqtt-discovery", "/dev/ttyUSB0"}, true, "homeassistant", 1},
        {{"--mqtt-discovery", "COM3"}, true, "homeassistant", 1},
        {{"--mqtt-discovery", "a+b"}, true, "homeassistant", 1},
        {{"--mqtt-discovery=COM3"}, true, "COM3", 1},
        {{"--mqtt-discovery=lab//ha"}, false, "", 1},
        {{"--mqtt-discovery=ha#"}, false, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        PublishOptions options;
        std::string error;
        std::size_t i = 0;
        const OptionTaken taken = takePublishOption(c.args, i, options, error);
        EXPECT_EQ(taken, c.ok ? OptionTaken::Yes : OptionTaken::Error) << error;
        if (!c.ok) {
            EXPECT_NE(error.find("is not a discovery prefix"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(i + 1, c.taken);
        EXPECT_EQ(options.discoveryPrefix.value_or(""), c.prefix);
    }

    PublishOptions alone;
    alone.discoveryPrefix = kDefaultDiscoveryPrefix;
    std::string error;
    EXPECT_FALSE(checkPublishOptions(alone, error));
    EXPECT_NE(error.find("need --mqtt"), std::string::npos) << error;

    alone.address = "mqtt://127.0.0.1";
    PublishSetup setup;
    ASSERT_TRUE(resolvePublishing(alone, "pts_3", setup, error)) << error;
    EXPECT_EQ(setup.discoveryPrefix, "homeassistant");
}

} // namespace
} // namespace ampertrace
