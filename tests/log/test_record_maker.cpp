// The record maker hands each record to its listeners in order, with the
// reading it came from; what a listener must do once everybody has the
// record (ask the user, clear the log) waits for the end of the hand-out.
#include "decoder/decode_frame.h"
#include "log/record_maker.h"
#include "tests/support/frame_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

// Notes what it is told in a journal shared by all listeners, and runs
// `onRecord` as it is told of a record.
class NotingListener : public RecordListener
{
public:
    NotingListener(std::string name, std::vector<std::string> &journal)
        : m_name(std::move(name)), m_journal(journal)
    {
    }
    void recordStored(const StoredRecord &stored) override
    {
        m_journal.push_back(m_name + " " + std::to_string(stored.record.number));
        if (stored.reading)
            readingTexts.push_back(stored.reading->valueText);
        if (onRecord)
            onRecord(stored);
    }
    void logCleared(LogClearCause) override { m_journal.push_back(m_name + " cleared"); }

    std::function<void(const StoredRecord &)> onRecord;
    std::vector<std::string> readingTexts;

private:
    std::string m_name;
    std::vector<std::string> &m_journal;
};

class RecordMakerTest : public ::testing::Test
{
protected:
    StoredRecord make(const MeterFrame &frame)
    {
        const Reading reading = decodeFrame(frame);
        return maker.make(reading, frame);
    }

    FixedStampClock clock{StampText{"2024-05-03", "14:07:09"}};
    RecordMaker maker{clock};
    std::vector<std::string> told;
    NotingListener journal{"journal", told};
    NotingListener alarms{"alarms", told};
    NotingListener view{"view", told};
};

TEST_F(RecordMakerTest, EveryListenerHasEachRecordInTheOrderAddedWithItsReading)
{
    maker.addListener(journal);
    maker.addListener(alarms);
    maker.addListener(view);
    const MeterFrame frame = testing::voltageFrame(12345);
    EXPECT_EQ(make(frame).frame, frame);
    make(testing::voltageFrame(42));
    EXPECT_EQ(told, (std::vector<std::string>{"journal 1", "alarms 1", "view 1", "journal 2",
                                              "alarms 2", "view 2"}));
    EXPECT_EQ(view.readingTexts,
              (std::vector<std::string>{decodeFrame(frame).valueText,
                                        decodeFrame(testing::voltageFrame(42)).valueText}));
}

// At the log's limit the program's view asks the user and may clear the log:
// that waits until every listener after it has the record too.
TEST_F(RecordMakerTest, WhatWaitsForTheHandOutRunsOnceEveryListenerHasTheRecord)
{
    maker.addListener(journal);
    maker.addListener(view);
    maker.addListener(alarms); // after the view: it must have the record before the question
    std::vector<std::string> whenAsked;
    view.onRecord = [&](const StoredRecord &stored) {
        if (stored.record.number == 2)
            maker.afterHandOut([&] {
                whenAsked = told;
                maker.clear(LogClearCause::Limit);
            });
    };
    make(testing::voltageFrame(1));
    make(testing::voltageFrame(2));
    EXPECT_EQ(whenAsked, (std::vector<std::string>{"journal 1", "view 1", "alarms 1", "journal 2",
                                                   "view 2", "alarms 2"}));
    EXPECT_EQ(told.size(), whenAsked.size() + 3u);
    EXPECT_EQ(told.back(), "alarms cleared");
    told.clear();
    make(testing::voltageFrame(3));
    EXPECT_EQ(told, (std::vector<std::string>{"journal 1", "view 1", "alarms 1"}))
        << "after the clearing the records are numbered from 1 again";
}

TEST_F(RecordMakerTest, OutsideAHandOutWhatIsAskedRunsAtOnce)
{
    maker.addListener(journal);
    bool ran = false;
    maker.afterHandOut([&] { ran = true; });
    EXPECT_TRUE(ran);
    make(testing::voltageFrame(1));
    EXPECT_EQ(told, std::vector<std::string>{"journal 1"});
}

} // namespace
} // namespace ampertrace
