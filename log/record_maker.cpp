#include "log/record_maker.h"

#include <algorithm>

namespace ampertrace
{

RecordMaker::RecordMaker(const StampClock &clock) : m_clock(clock) {}

void RecordMaker::addListener(RecordListener &listener)
{
    m_listeners.push_back(&listener);
}

void RecordMaker::removeListener(RecordListener &listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), &listener),
                      m_listeners.end());
}

StoredRecord RecordMaker::make(const Reading &reading, const MeterFrame &frame)
{
    if (reading.functionText)
        m_function = *reading.functionText;
    if (reading.unitText)
        m_unit = *reading.unitText;
    const StampMoment moment = m_clock.moment();
    m_record.number = ++m_number;
    m_record.value = reading.value;
    m_record.function = m_function;
    m_record.time = recordTimeStamp(moment.text);
    m_record.unit = m_unit;
    m_record.data = reading.valueText;
    m_frame = frame;
    const StoredRecord stored{m_record,
                              reading.gridFunctionText.value_or(std::string_view()),
                              reading.unitText.value_or(std::string_view()),
                              m_frame,
                              moment.utcMs,
                              &reading};
    m_handingOut = true;
    for (RecordListener *listener : m_listeners)
        listener->recordStored(stored);
    m_handingOut = false;
    // What waited for the hand-out to end; a task may hand out another
    // record or clear the log, which runs its own round.
    while (!m_afterHandOut.empty()) {
        std::vector<std::function<void()>> tasks;
        tasks.swap(m_afterHandOut);
        for (const std::function<void()> &task : tasks)
            task();
    }
    return stored;
}

void RecordMaker::afterHandOut(std::function<void()> task)
{
    if (m_handingOut)
        m_afterHandOut.push_back(std::move(task));
    else
        task();
}

void RecordMaker::clear(LogClearCause cause)
{
    m_number = 0;
    for (RecordListener *listener : m_listeners)
        listener->logCleared(cause);
}

} // namespace ampertrace
