// The data window's toolbar keys and the 50000-record limit: clearing,
// saving, exporting and printing the log, and what the user is told.
#include "tests/datalog/datalog_fixture.h"

#include "log/log_writers.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace ampertrace
{
namespace
{

using testing::DataLogFixture;
using testing::fileLines;
using testing::voltageFields;

// The grid, the counter and the log agree on an empty log.
void expectEmptyLog(const DataForm &form, const LogState &state)
{
    EXPECT_EQ(state.log.recordCount(), 0);
    EXPECT_EQ(form.recordCountText(), QStringLiteral("0"));
    EXPECT_EQ(form.grid().Rows(), 2);
    QStringList header;
    for (int i = 0; i < 10; ++i)
        header << form.grid().TextArray(i);
    EXPECT_EQ(header, QStringList({"NO.", "FUN", "DATA", "UNIT", "TIME", "", "", "", "", ""}));
    EXPECT_FALSE(state.page.pageBrowsing);
}

class ToolbarTest : public DataLogFixture
{
protected:
    void click(const char *key) { form->Toolbar1_ButtonClick(QLatin1String(key)); }

    // Frames 1 to n of the test stream, through the receive handler.
    void sendFrames(int n)
    {
        for (int i = 1; i <= n; ++i)
            send(voltageFields(i * 7));
    }
};

TEST_F(ToolbarTest, NewClearsWithAndWithoutRecordsAndLeavesMinMaxAndTheLink)
{
    for (const int records : {0, 3, 150}) {
        SCOPED_TRACE(records);
        sendFrames(records);
        if (records > 100) {
            ASSERT_TRUE(pages.goFirstPage());
        }
        const QString minText = panelText("TextMIN");
        click("new");
        expectEmptyLog(*form, *state);
        EXPECT_EQ(state->page.pageCount, 0); // no readout of cleared records
        EXPECT_EQ(panelText("TextMIN"), minText);
        EXPECT_EQ(resyncs, 0);
        EXPECT_TRUE(toolbarDialog.filters.empty());
        EXPECT_TRUE(prompts.messages.empty());
    }
    send(voltageFields(42));
    EXPECT_EQ(cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(state->page.pageFirst, 1);
    EXPECT_EQ(state->page.pageCount, 1);
}

TEST_F(ToolbarTest, SaveExportAndPrintDoNothingAtAllWithAnEmptyLog)
{
    for (const char *key : {"save", "to_xls", "print", "other"})
        click(key);
    EXPECT_TRUE(toolbarDialog.filters.empty());
    EXPECT_EQ(resyncs, 0);
    EXPECT_EQ(prints, 0);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ToolbarTest, SaveWritesTheDataLoggerReportThenResyncs)
{
    sendFrames(3);
    toolbarDialog.answer = path("log.txt");
    click("save");
    EXPECT_EQ(toolbarDialog.filters, std::vector<std::string>{"text files (*.txt)|*.txt"});
    const auto lines = fileLines(path("log.txt"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("Ampertrace Data Logger", 0), 0u);
    EXPECT_NE(lines[2].find(decodeFrame(encodeFrame(voltageFields(7))).valueText),
              std::string::npos);
    EXPECT_EQ(resyncs, 1);
    EXPECT_EQ(state->log.recordCount(), 3); // saving keeps the log
}

TEST_F(ToolbarTest, ExportWritesTheFramesValuesThenResyncs)
{
    sendFrames(4);
    toolbarDialog.answer = path("log.csv");
    click("to_xls");
    EXPECT_EQ(toolbarDialog.filters, std::vector<std::string>{"csv files (*.csv)|*.csv"});
    const auto lines = fileLines(path("log.csv"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], R"("NO.","FUN","DATA","UNIT","TIME")");
    for (int i = 1; i <= 4; ++i) {
        const Reading reading = decodeFrame(encodeFrame(voltageFields(i * 7)));
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], std::to_string(i) + R"(,"Voltage",)" +
                                                          csvNumber(reading.value) +
                                                          R"(,"V","2024-05-03\14:07:09")");
    }
    EXPECT_EQ(resyncs, 1);
}

TEST_F(ToolbarTest, CancelledDialogWritesNothingAndStillResyncs)
{
    sendFrames(2);
    for (const char *key : {"save", "to_xls"})
        click(key);
    EXPECT_EQ(toolbarDialog.filters.size(), 2u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(resyncs, 2);
}

// Mended: a failing save or export used to say nothing.
TEST_F(ToolbarTest, UnwritableFolderIsReportedWithTheReasonAndStillResyncs)
{
    sendFrames(2);
    std::vector<std::string> targets{path("missing") + "/log"};
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QDir().mkdir(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (::access(locked.toLocal8Bit().constData(), W_OK) != 0) // root may write anyway
        targets.push_back(locked.toStdString() + "/log");

    int expectedResyncs = 0;
    for (const std::string &target : targets) {
        for (const auto &[key, text] : {std::pair{"save", "save data error!\n"},
                                        std::pair{"to_xls", "export data error!\n"}}) {
            SCOPED_TRACE(target + " " + key);
            prompts.messages.clear();
            toolbarDialog.answer = target;
            click(key);
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.messages[0].title, "Ampertrace");
            EXPECT_EQ(prompts.messages[0].text.rfind(text, 0), 0u);
            EXPECT_GT(prompts.messages[0].text.size(), std::string(text).size()); // the reason
            EXPECT_EQ(resyncs, ++expectedResyncs);
        }
    }
    EXPECT_EQ(state->log.recordCount(), 2);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ToolbarTest, PrintRunsTheReportThenResyncs)
{
    sendFrames(1);
    int resyncsWhenPrinting = -1;
    pipeline->setPrintDataReport([&] {
        ++prints;
        resyncsWhenPrinting = resyncs;
    });
    click("print");
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(resyncsWhenPrinting, 0);
    EXPECT_EQ(resyncs, 1);
}

// The log one record short of the limit; the next frame is number 50000.
class LimitTest : public ToolbarTest
{
protected:
    void SetUp() override
    {
        fillThroughPipeline(ReadingLog::kCapacity - 1);
        ASSERT_EQ(state->log.recordCount(), 49999);
        minText = panelText("TextMIN");
    }

    void sendLast() { send(voltageFields(500)); }

    void expectFull()
    {
        EXPECT_EQ(state->log.recordCount(), 50000);
        EXPECT_EQ(counter(), QStringLiteral("50000"));
        EXPECT_EQ(grid().Rows(), 50002);
        EXPECT_EQ(cell(1, 0), QStringLiteral("50000"));
        EXPECT_EQ(cell(50000, 0), QStringLiteral("1"));
    }

    QString minText;
};

TEST_F(LimitTest, NoClearsWithoutSavingAndResyncs)
{
    sendLast();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].title, "Ampertrace");
    EXPECT_EQ(prompts.questions[0].text, "Please save data!");
    EXPECT_TRUE(limitDialog.filters.empty());
    expectEmptyLog(*form, *state);
    EXPECT_EQ(resyncs, 1);
    EXPECT_EQ(panelText("TextMIN"), minText);
    EXPECT_EQ(state->varmin, decodeFrame(encodeFrame(voltageFields(0))).value);
}

TEST_F(LimitTest, YesWithAFileWritesAllRecordsThenClears)
{
    prompts.answerYes = true;
    limitDialog.answer = path("limit.txt");
    sendLast();
    EXPECT_EQ(limitDialog.filters, std::vector<std::string>{"text files (*.txt)|*.txt"});
    EXPECT_TRUE(toolbarDialog.filters.empty());
    const auto lines = fileLines(path("limit.txt"));
    ASSERT_EQ(lines.size(), 50002u);
    EXPECT_EQ(lines[0].rfind("Ampertrace Data Report", 0), 0u);
    EXPECT_NE(lines.back().find(decodeFrame(encodeFrame(voltageFields(500))).valueText),
              std::string::npos);
    expectEmptyLog(*form, *state);
    EXPECT_EQ(resyncs, 1);

    send(voltageFields(3)); // the log starts again at record 1
    EXPECT_EQ(state->log.recordCount(), 1);
    EXPECT_EQ(cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(state->page.pageFirst, 1);
}

TEST_F(LimitTest, YesAndCancelLeavesTheLogFullUntilNew)
{
    prompts.answerYes = true;
    sendLast();
    expectFull();
    EXPECT_EQ(resyncs, 0);
    send(voltageFields(9));
    send(voltageFields(10));
    expectFull();
    EXPECT_EQ(prompts.questions.size(), 1u); // no second prompt
    EXPECT_EQ(comm.inBufferCount(), 0);      // the frames were thrown away

    click("new");
    expectEmptyLog(*form, *state);
    send(voltageFields(11));
    EXPECT_EQ(state->log.recordCount(), 1);
}

TEST_F(LimitTest, AFrameWhileThePromptIsOpenIsDiscarded)
{
    std::int32_t countWhileOpen = -1;
    prompts.whileAsking = [&] {
        const long discardsBefore = handler->counters().discarded;
        send(voltageFields(77));
        EXPECT_EQ(handler->counters().discarded, discardsBefore + 1);
        EXPECT_EQ(comm.inBufferCount(), 0);
        countWhileOpen = state->log.recordCount();
        EXPECT_EQ(grid().Rows(), 50002);
    };
    sendLast();
    EXPECT_EQ(countWhileOpen, 50000);
    expectEmptyLog(*form, *state);
}

// The question is a modal box and may clear the log: it comes once all that
// follows the recording has the 50000th record, and the clearing reaches
// them all.
TEST_F(LimitTest, TheQuestionWaitsUntilEverythingAfterTheLogHasTheLastRecord)
{
    std::int32_t toldWhenAsked = -1;
    prompts.whileAsking = [&] { toldWhenAsked = after.last; };
    sendLast();
    EXPECT_EQ(toldWhenAsked, 50000);
    EXPECT_EQ(after.clearings, 1);
    expectEmptyLog(*form, *state);
}

TEST_F(LimitTest, TheLastRecordWhileBrowsingIsStoredWithoutMovingTheCharts)
{
    ASSERT_TRUE(pages.goPreviousPage());
    const PageWindow before = state->page;
    PageWindow whileOpen;
    std::string lastData;
    prompts.whileAsking = [&] {
        whileOpen = state->page;
        lastData = state->log.record(50000).data;
    };
    sendLast();
    EXPECT_EQ(lastData, decodeFrame(encodeFrame(voltageFields(500))).valueText);
    EXPECT_TRUE(whileOpen.pageBrowsing);
    EXPECT_EQ(whileOpen.pageFirst, before.pageFirst);
    EXPECT_EQ(whileOpen.pageCount, before.pageCount);
    EXPECT_FALSE(state->page.pageBrowsing); // after the clearing
}

// Mended: a report that cannot be written used to be followed by the
// clearing, losing all 50000 readings.
TEST_F(LimitTest, AWriteFailureIsReportedAndKeepsTheLogFull)
{
    prompts.answerYes = true;
    limitDialog.answer = path("missing") + "/limit.txt";
    sendLast();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].title, "Ampertrace");
    EXPECT_EQ(prompts.messages[0].text.rfind("save data error!\n", 0), 0u);
    EXPECT_NE(prompts.messages[0].text.find("No such file or directory"), std::string::npos);
    expectFull();
    send(voltageFields(12));
    expectFull();

    // The user saves with the toolbar, then clears.
    toolbarDialog.answer = path("saved.txt");
    click("save");
    EXPECT_EQ(fileLines(path("saved.txt")).size(), 50002u);
    click("new");
    expectEmptyLog(*form, *state);
}

} // namespace
} // namespace ampertrace
