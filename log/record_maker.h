// Makes the record of every accepted reading, in one place for the program
// and the recorder: numbers it, carries the function and unit texts from
// frame to frame as the panel shows them (a frame that sets none keeps the
// texts an earlier one left), reads the clock once for both the time text and
// the UTC instant, and hands the record to every listener, in the order they
// were added. The journal, the output files, the publisher and the alarms are
// such listeners; the program's log and grid take the record it gives back.
#pragma once

#include "decoder/meter_frame.h"
#include "decoder/reading.h"
#include "log/data_record.h"
#include "log/record_listener.h"
#include "log/stamp_clock.h"

#include <cstdint>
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
    // listener has had it when this returns; it stays valid until the next call.
    StoredRecord make(const Reading &reading, const MeterFrame &frame);

    // The log was cleared: the next record is number 1 again. The carried
    // texts stay, as the panel keeps showing them. Listeners are told.
    void clear(LogClearCause cause);
    // The log was given back `count` records (restored after a crash):
    // the next record follows them.
    void continueAfter(std::int32_t count) { m_number = count; }

private:
    const StampClock &m_clock;
    std::vector<RecordListener *> m_listeners;
    std::int32_t m_number = 0;
    std::string m_function = kFirstFunctionText;
    std::string m_unit = kFirstUnitText;
    DataRecord m_record;
    MeterFrame m_frame{};
};

} // namespace ampertrace
