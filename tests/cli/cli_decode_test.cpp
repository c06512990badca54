// ampertrace-cli decode: hex and raw frames to JSON, and rejecting bad input.
#include "cli/cli_commands.h"
#include "decoder/decode_frame.h"
#include "simulator/hex_frames.h"
#include "simulator/meter_scenarios.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Readable failure messages for JSON values.
void PrintTo(const QJsonValue &value, std::ostream *os)
{
    *os << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

namespace ampertrace
{
namespace
{

// Result of one in-process decode: the status runDecode returns and everything written to its
// output and error streams. Status stays −1 until the call returns.
struct DecodeRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Feeds input to runDecode through string streams, so no process or file is needed. raw selects
// 14-byte binary blocks instead of hex text lines.
DecodeRun decode(const std::string &input, bool raw = false)
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    DecodeRun run;
    run.status = runDecode(in, raw, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Parses the output one line at a time. A line that is not a JSON object records a failure but
// still adds an empty object, so the vector's size always equals the number of output lines.
std::vector<QJsonObject> jsonLines(const std::string &text)
{
    std::vector<QJsonObject> objects;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        objects.push_back(document.object());
    }
    return objects;
}

// Wraps UTF-8 text as a JSON string, so expected values such as Ω compare equal to the QString
// values the parser produces.
QJsonValue text(const char *utf8)
{
    return QJsonValue(QString::fromUtf8(utf8));
}
// Expected value for the fields the decoder reports as null when a frame matches no table row.
const QJsonValue null = QJsonValue(QJsonValue::Null);

// Only the keys listed in fields are checked for a case; any other keys in the object are not
// compared.
struct DecodeCase {
    const char *name;
    const char *line;
    std::map<QString, QJsonValue> fields;
};

// BlanksAnywhereAndLowerCase shows that spaces and tabs may fall anywhere between hex digits and
// that lower-case digits decode the same. MicroampereClampedToFullScale expects the value held at
// fullScale with overRange set.
const DecodeCase kDecodeCases[] = {
    {"Voltage",
     "01 00 01 02 03 04 0B 00 00 00 08 00 00 00",
     {{"functionCode", 11},
      {"rangeCode", 1},
      {"digitValue", 1234},
      {"digitText", text("01234")},
      {"functionText", text("Voltage")},
      {"gridFunctionText", text("Voltage")},
      {"rangeText", text("22.000V")},
      {"unitText", text("V")},
      {"decimals", 3},
      {"fullScale", 22},
      {"overRange", false},
      {"value", 1.234},
      {"valueText", text("01.234")},
      {"barLit", 3},
      {"dcFlag", true},
      {"negativeFlag", false}}},
    {"BlanksAnywhereAndLowerCase",
     " 0100010203040b00 0000080000\t00 ",
     {{"valueText", text("01.234")}, {"value", 1.234}}},
    {"OverloadWithMinus",
     "31 02 05 00 00 00 3b 05 00 00 0a 00 00 00",
     {{"overloadFlag", true},
      {"negativeFlag", true},
      {"autoFlag", true},
      {"overRange", true},
      {"value", -22},
      {"valueText", text(".OL")},
      {"barLit", 41}}},
    {"NoTableRow",
     "00 09 09 09 09 09 07 00 00 00 00 00 00 00",
     {{"functionText", null},
      {"gridFunctionText", null},
      {"rangeText", null},
      {"unitText", null},
      {"decimals", 0},
      {"fullScale", 40},
      {"value", 99999},
      {"barLit", null}}},
    {"ContinuityInOhm",
     "00 00 01 02 03 04 05 00 00 00 00 00 00 00",
     {{"functionText", text("Continuity")},
      {"rangeText", text("Ω")},
      {"unitText", text("Ω")},
      {"fullScale", 99999},
      {"value", 12.34},
      {"valueText", text("012.34")},
      {"barLit", 1}}},
    {"MicroampereClampedToFullScale",
     "01 09 09 09 09 09 0D 00 00 00 00 00 00 00",
     {{"unitText", text("uA")}, {"fullScale", 9999.9}, {"value", 9999.9}, {"overRange", true}}},
    {"EveryIndicatorAndIgnoredBytes",
     "03 00 01 00 00 00 02 00 0E 06 0F 06 FF FF",
     {{"functionText", text("Frequency")},
      {"rangeText", text("22.000kHz")},
      {"relFlag", true},
      {"minFlag", true},
      {"maxFlag", true},
      {"pminFlag", true},
      {"pmaxFlag", true},
      {"frequencyFlag", true},
      {"autoFlag", true},
      {"acFlag", true},
      {"dcFlag", true},
      {"holdFlag", true},
      {"altCurrentFlag", true},
      {"dutyFlag", false}}},
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase>
{
};

// Each case is one hex line plus its newline. Success must print exactly one JSON line, which is
// compared field by field against the case's partial map.
TEST_P(DecodeTable, PrintsTheReadingAsJson)
{
    const DecodeCase &c = GetParam();
    const DecodeRun run = decode(std::string(c.line) + "\n");
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const auto objects = jsonLines(run.out);
    ASSERT_EQ(objects.size(), 1u);
    for (const auto &[name, expected] : c.fields)
        EXPECT_EQ(objects[0].value(name), expected) << name.toStdString();
}

// The case's name becomes the test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Frames, DecodeTable, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase> &param) {
                             return std::string(param.param.name);
                         });

// Sorting both lists compares the key sets without depending on output order, so a missing or
// extra key fails. The substring searches assume compact output with no space after each colon.
TEST(Decode, EveryFieldIsThereUnderItsName)
{
    const DecodeRun run = decode("01 00 01 02 03 04 0B 00 00 00 08 00 00 00\n");
    const auto objects = jsonLines(run.out);
    ASSERT_EQ(objects.size(), 1u);
    const QStringList expected = {
        "functionCode", "rangeCode", "digitValue",     "digitText",    "overloadFlag",
        "negativeFlag", "dutyFlag",  "relFlag",        "minFlag",      "maxFlag",
        "pminFlag",     "pmaxFlag",  "frequencyFlag",  "autoFlag",     "acFlag",
        "dcFlag",       "holdFlag",  "altCurrentFlag", "functionText", "gridFunctionText",
        "rangeText",    "unitText",  "decimals",       "fullScale",    "overRange",
        "value",        "valueText", "barLit",         "barScale"};
    QStringList keys = objects[0].keys();
    QStringList sortedExpected = expected;
    keys.sort();
    sortedExpected.sort();
    EXPECT_EQ(keys, sortedExpected);
    EXPECT_EQ(objects[0].value("barScale").toArray(), QJsonArray({"5.5", "11", "16.5", "22"}));
    // Shortest texts that read back exactly, not 1.2339999999999999858
    EXPECT_NE(run.out.find("\"fullScale\":22,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"value\":1.234,"), std::string::npos) << run.out;
}

// Every walkSteps row plus 400 frames from the DC scenario go through one decode run. Each printed
// value and fullScale must parse back equal to decodeFrame's own doubles, because EXPECT_EQ on
// doubles allows no tolerance.
TEST(Decode, NumbersReadBackExactly)
{
    // Every row of the table and a stretch of the DC scenario: the printed
    // value and full scale parse back to the very doubles the decoder made.
    std::vector<MeterFrame> frames;
    for (const FrameFields &fields : walkSteps())
        frames.push_back(encodeFrame(fields));
    auto dc = makeDcScenario(3);
    for (int i = 0; i < 400; ++i)
        frames.push_back(dc->nextFrame());

    std::string input;
    for (const MeterFrame &frame : frames)
        input += formatHexFrame(frame) + "\n";
    const DecodeRun run = decode(input);
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const auto objects = jsonLines(run.out);
    ASSERT_EQ(objects.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Reading reading = decodeFrame(frames[i]);
        EXPECT_EQ(objects[i].value("value").toDouble(), reading.value) << formatHexFrame(frames[i]);
        EXPECT_EQ(objects[i].value("fullScale").toDouble(), reading.fullScale)
            << formatHexFrame(frames[i]);
        EXPECT_EQ(objects[i].value("valueText").toString().toStdString(), reading.valueText);
    }
}

TEST(Decode, MalformedLineIsNamedAndNothingIsPrinted)
{
    const std::string good = "01 00 01 02 03 04 0B 00 00 00 08 00 00 00\n";
    struct Case {
        std::string input;
        int badLine;
    };
    // The bad inputs are a short line, a non-hex digit, a fifteenth byte, a trailing x with no
    // newline, an odd last digit and commas used as separators.
    const Case cases[] = {
        {good + "01 00 01\n", 2},
        {"\n\n0G 00 01 02 03 04 0B 00 00 00 08 00 00 00\n", 3},
        {"01 00 01 02 03 04 0B 00 00 00 08 00 00 00 00\n", 1},
        {good + "\n" + good + "x", 4},
        {good + good + "01 00 01 02 03 04 0B 00 00 00 08 00 00 0\n", 3},
        {good + "01,00,01,02,03,04,0B,00,00,00,08,00,00,00\n", 2},
    };
    for (const Case &c : cases) {
        const DecodeRun run = decode(c.input);
        EXPECT_NE(run.status, kExitOk) << c.input;
        EXPECT_TRUE(run.out.empty()) << c.input;
        EXPECT_NE(run.err.find("line " + std::to_string(c.badLine) + ":"), std::string::npos)
            << run.err;
    }
}

// Two frames written back to back as raw bytes must print the same JSON as their hex lines. One
// extra byte leaves 29 bytes, which is not a multiple of 14, and the error names that count. Empty
// raw input succeeds with no output.
TEST(Decode, RawInputIsReadIn14ByteBlocks)
{
    const MeterFrame first = encodeFrame(walkSteps()[3]);
    const MeterFrame second = encodeFrame(walkSteps()[20]);
    std::string bytes(first.begin(), first.end());
    bytes.append(second.begin(), second.end());

    const DecodeRun raw = decode(bytes, true);
    ASSERT_EQ(raw.status, kExitOk) << raw.err;
    const DecodeRun hex = decode(formatHexFrame(first) + "\n" + formatHexFrame(second) + "\n");
    EXPECT_EQ(raw.out, hex.out);
    EXPECT_EQ(jsonLines(raw.out).size(), 2u);

    const DecodeRun ragged = decode(bytes + "x", true);
    EXPECT_NE(ragged.status, kExitOk);
    EXPECT_TRUE(ragged.out.empty());
    EXPECT_NE(ragged.err.find("29 bytes"), std::string::npos) << ragged.err;

    EXPECT_EQ(decode("", true).status, kExitOk);
    EXPECT_TRUE(decode("", true).out.empty());
}

// The program itself: arguments, files, exit statuses.
struct ProgramRun {
    // Exit code of the child process and the raw bytes of both its output streams.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the built program at AMPERTRACE_CLI_PROGRAM, writes the input and closes the write
// channel so the program sees end of input, then waits up to 10 seconds. A crash fails the
// NormalExit check.
ProgramRun runProgram(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(AMPERTRACE_CLI_PROGRAM, args);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// A hex file with CRLF line endings decodes to two lines, with Ω written as raw UTF-8 rather than
// an escape. A one-frame binary file decodes with --raw. With no file given, standard input is
// read, and a bad second line fails with nothing printed.
TEST(DecodeProgram, ReadsAFileOrStandardInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hexPath = dir.filePath("frames.txt");
    std::ofstream(hexPath.toStdString()) << "01 00 01 02 03 04 0B 00 00 00 08 00 00 00\r\n"
                                         << "00 00 01 02 03 04 05 00 00 00 00 00 00 00\r\n";
    const ProgramRun fromFile = runProgram({"decode", hexPath});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
    EXPECT_EQ(fromFile.out.count('\n'), 2);
    EXPECT_TRUE(fromFile.out.contains("\"unitText\":\"Ω\"")) << "UTF-8 passes unescaped";

    const QString rawPath = dir.filePath("frames.bin");
    {
        const MeterFrame frame = encodeFrame(walkSteps()[0]);
        std::ofstream(rawPath.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char *>(frame.data()), kFrameSize);
    }
    const ProgramRun raw = runProgram({"decode", rawPath, "--raw"});
    EXPECT_EQ(raw.status, 0) << raw.err.toStdString();
    EXPECT_TRUE(raw.out.contains("\"functionText\":\"22A Current\"")) << raw.out.toStdString();

    const ProgramRun fromStdin =
        runProgram({"decode"}, "01 00 01 02 03 04 0B 00 00 00 08 00 00 00\nnonsense\n");
    EXPECT_NE(fromStdin.status, 0);
    EXPECT_TRUE(fromStdin.out.isEmpty());
    EXPECT_TRUE(fromStdin.err.contains("line 2")) << fromStdin.err.toStdString();
}

// A file that cannot be opened exits with kExitFailure and names its path. No arguments, an
// unknown command, an unknown option or a second file name each exit with kExitUsage and mention
// usage.
TEST(DecodeProgram, BadArgumentsAndMissingFilesFail)
{
    const ProgramRun missing = runProgram({"decode", "/nonexistent/frames.txt"});
    EXPECT_EQ(missing.status, kExitFailure);
    EXPECT_TRUE(missing.err.contains("/nonexistent/frames.txt")) << missing.err.toStdString();
    EXPECT_TRUE(missing.out.isEmpty());

    for (const QStringList &args :
         {QStringList{}, QStringList{"frobnicate"}, QStringList{"decode", "--hex"},
          QStringList{"decode", "a", "b"}}) {
        const ProgramRun run = runProgram(args);
        EXPECT_EQ(run.status, kExitUsage) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("usage")) << args.join(' ').toStdString();
    }
}

// Each wrong option or command writes exactly two lines to standard error, the second ending with
// the pointer to --help, and nothing to standard output.
TEST(CliProgram, AWrongOptionIsNamedWithOneLineToTheUsageAndEachCommandHasItsOwnHelp)
{
    const std::vector<QStringList> wrong = {{"decode", "--hex"},
                                            {"simulate", "--rate", "fast"},
                                            {"record", "--count", "0"},
                                            {"journal", "list", "--bogus"},
                                            {"frobnicate"}};
    for (const QStringList &args : wrong) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ProgramRun run = runProgram(args);
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(run.err.count('\n'), 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(" --help\n")) << run.err.toStdString();
    }

    const std::vector<std::pair<QString, std::vector<QString>>> own = {
        {"decode", {"simulate", "record", "journal"}},
        {"simulate", {"decode", "record", "journal"}},
        {"record", {"decode ", "simulate", "journal list"}},
        {"journal", {"decode", "simulate", "record"}},
    };
    // Each command's --help output must start with its own usage line and must not mention any of
    // the commands listed beside it.
    for (const auto &[command, others] : own) {
        SCOPED_TRACE(command.toStdString());
        const ProgramRun run = runProgram({command, "--help"});
        EXPECT_EQ(run.status, kExitOk);
        EXPECT_TRUE(run.out.startsWith("usage:\n  ampertrace-cli " + command.toUtf8()))
            << run.out.toStdString();
        for (const QString &other : others)
            EXPECT_FALSE(run.out.contains(("ampertrace-cli " + other).toUtf8()))
                << other.toStdString();
    }

    // --version prints the program name followed by the build's AMPERTRACE_VERSION on a single
    // line.
    const ProgramRun version = runProgram({"--version"});
    EXPECT_EQ(version.status, kExitOk);
    EXPECT_EQ(version.out, QByteArray("ampertrace-cli " AMPERTRACE_VERSION "\n"));
}

} // namespace
} // namespace ampertrace
