// Records for the journal made as the recording makes them: from meter frames
// through decodeFrame, with the grid's texts and the frame itself.
#pragma once

#include "journal/journal_writer.h"
#include "log/record_listener.h"
#include "tests/support/frame_records.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ampertrace::testing
{

// Stores frame `frame` as record `number` and tells `listener`, as the
// recording pipeline does once the panel shows the reading.
inline DataRecord storeFrame(RecordListener &listener, std::int32_t number, const MeterFrame &frame,
                             std::int64_t utcMs)
{
    const Reading reading = decodeFrame(frame);
    DataRecord record;
    record.number = number;
    record.value = reading.value;
    record.function = std::string(reading.functionText.value_or(""));
    record.unit = std::string(reading.unitText.value_or("UNIT"));
    record.data = reading.valueText;
    record.time = "2026-12-13\\17:55:" + std::to_string(10 + number % 50);
    listener.recordStored({record, reading.gridFunctionText.value_or(""),
                           reading.unitText.value_or(""), frame, utcMs});
    return record;
}

inline MeterFrame nthFrame(std::int32_t n)
{
    return voltageFrame(static_cast<int>((n * 1789) % 22000), 0, n % 4 == 0);
}

// A folder of the test's own, removed afterwards.
class JournalFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = makeTempFolder("ampertrace-journal");
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::filesystem::path journalPath() const { return m_folder / "state" / "journal.db"; }

    std::filesystem::path m_folder;
};

} // namespace ampertrace::testing
