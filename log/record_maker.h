// Makes the record of every accepted reading, in one place for the program
// and the recorder: numbers it, carries the function and unit texts from
// frame to frame as the panel shows them (a frame that sets none keeps the
// texts an earlier one left), reads the clock once for both the time text and
// the UTC instant, and hands the record to every listener, in the order they
// were added. The journal, the output files, the publisher, the alarms and
// whatever shows the records are such listeners (recording/recording_chain.h
// adds them, in their order).
#pragma once

#include "decoder/meter_frame.h"
#include "decoder/reading.h"
#include "log/data_record.h"
#include "log/record_listener.h"
#include "log/stamp_clock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ampertrace
{

class RecordMaker
{
public:
    // What the panel shows before the first frame sets it.
    static constexpr const char *kFirstFunctionText = "";
    static constexpr const char *kFirstUnitText = "UNIT";

    // `clock` outlives the maker.
    explicit RecordMaker(const StampClock &clock);

    // Told of every record made and every clearing; each must outlive the maker.
    void addListener(RecordListener &listener);
    void removeListener(RecordListener &listener);

    // The record of `reading`, decoded from `frame`, numbered next. Every
    // listener has had it when this returns; it stays valid until the next
    // call (its reading only while the listeners are told).
    StoredRecord make(const Reading &reading, const MeterFrame &frame);

    // Runs `task` once every listener has had the record being handed out:
    // a listener that asks the user, clears the log or ends the recording
    // does it there, not while others still wait for the record. Outside a
    // hand-out it runs at once.
    void afterHandOut(std::function<void()> task);

    // The log was cleared: the next record is number 1 again. The carried
    // texts stay, as the panel keeps showing them. Listeners are told.
    void clear(LogClearCause cause);
    // The log was given back `count` records (restored after a crash):
    // the next record follows them.
    void continueAfter(std::int32_t count) { m_number = count; }

private:
    const StampClock &m_clock;
    std::vector<RecordListener *> m_listeners;
    bool m_handingOut = false;
    std::vector<std::function<void()>> m_afterHandOut;
    std::int32_t m_number = 0;
    std::string m_function = kFirstFunctionText;
    std::string m_unit = kFirstUnitText;
    DataRecord m_record;
    MeterFrame m_frame{};
};

} // namespace ampertrace
