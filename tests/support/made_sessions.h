// Sessions written into a real journal file as the recording writes them:
// each reading from a meter frame through decodeFrame, stored through the
// journal's own record and session calls, many readings to a transaction so
// that a million of them take seconds, not an hour.
#pragma once

#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "decoder/function_code.h"
#include "journal/journal.h"
#include "journal/journal_writer.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace ampertrace::testing
{

// A frame of function `code` in range `rangeCode` showing the five display
// digits of `display` (0 to 99999).
inline MeterFrame meterFrame(FunctionCode code, int rangeCode, int display, bool negative = false)
{
    FrameFields f;
    f.functionCode = functionCodeValue(code);
    f.rangeCode = rangeCode;
    for (int i = 4; i >= 0; --i, display /= 10)
        f.digits[static_cast<std::size_t>(i)] = display % 10;
    f.negativeFlag = negative;
    f.dcFlag = true;
    return encodeFrame(f);
}

// An overload in function `code`, range `rangeCode`, its digits at
// `display`; with the minus sign (-OL, beyond the low end) when `negative`.
inline MeterFrame overloadedFrame(FunctionCode code, int rangeCode, bool negative = false,
                                  int display = 0)
{
    FrameFields f;
    f.functionCode = functionCodeValue(code);
    f.rangeCode = rangeCode;
    for (int i = 4; i >= 0; --i, display /= 10)
        f.digits[static_cast<std::size_t>(i)] = display % 10;
    f.negativeFlag = negative;
    f.overloadFlag = true;
    f.dcFlag = true;
    return encodeFrame(f);
}

// The log's time stamp text of a moment, as the grid shows it.
inline std::string logTimeText(std::int64_t utcMs)
{
    const auto when = static_cast<std::time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&when, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d\\%H:%M:%S", &local);
    return text;
}

// The journal record of `frame` as reading `number` taken at `utcMs`.
inline JournalRecord journalRecordOfFrame(std::int32_t number, const MeterFrame &frame,
                                          std::int64_t utcMs)
{
    const Reading reading = decodeFrame(frame);
    DataRecord record;
    record.number = number;
    record.value = reading.value;
    record.function = std::string(reading.functionText.value_or(""));
    record.unit = std::string(reading.unitText.value_or("UNIT"));
    record.data = reading.valueText;
    record.time = logTimeText(utcMs);
    return journalRecordOf({record, reading.gridFunctionText.value_or(""),
                            reading.unitText.value_or(""), frame, utcMs});
}

// Writes one session into an open journal, numbering its readings from 1.
class SessionMaker
{
public:
    static constexpr int kPerTransaction = 20000;

    SessionMaker(Journal &journal, std::int64_t startMs, SessionInfo info = defaultInfo())
        : m_journal(journal)
    {
        m_ok = static_cast<bool>(journal.beginSession(info, startMs, m_id));
    }
    ~SessionMaker() { commit(); }
    SessionMaker(const SessionMaker &) = delete;
    SessionMaker &operator=(const SessionMaker &) = delete;

    static SessionInfo defaultInfo()
    {
        SessionInfo info;
        info.port = "/dev/ttyUSB0";
        info.source = kRecorderSource;
        info.version = "0.1.0";
        return info;
    }

    void add(std::int64_t utcMs, const MeterFrame &frame)
    {
        begin();
        m_ok = m_ok && static_cast<bool>(m_journal.appendRecord(
                           m_id, journalRecordOfFrame(++m_number, frame, utcMs)));
        if (++m_inTransaction >= kPerTransaction)
            commit();
    }
    void event(std::int64_t atMs, const std::string &kind, const std::string &detail = {})
    {
        commit();
        m_ok = m_ok && static_cast<bool>(m_journal.appendEvent(m_id, atMs, kind, detail));
    }
    void end(std::int64_t atMs, SessionEnd how = SessionEnd::Clean)
    {
        commit();
        m_ok = m_ok && static_cast<bool>(m_journal.endSession(m_id, how, atMs));
    }
    void commit()
    {
        if (m_inTransaction > 0)
            m_ok = sqlite3_exec(m_journal.handle(), "COMMIT", nullptr, nullptr, nullptr) ==
                       SQLITE_OK &&
                   m_ok;
        m_inTransaction = 0;
    }

    std::int64_t id() const { return m_id; }
    std::int32_t count() const { return m_number; }
    bool ok() const { return m_ok; }

private:
    void begin()
    {
        if (m_inTransaction == 0)
            m_ok =
                sqlite3_exec(m_journal.handle(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                m_ok;
    }

    Journal &m_journal;
    std::int64_t m_id = 0;
    std::int32_t m_number = 0;
    int m_inTransaction = 0;
    bool m_ok = false;
};

} // namespace ampertrace::testing
