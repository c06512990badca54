#include "history/session_events.h"

#include "alarm/alarm_json.h"

namespace ampertrace
{

namespace
{

std::string withDetail(const char *what, const std::string &detail)
{
    return detail.empty() ? std::string(what) : std::string(what) + ": " + detail;
}

} // namespace

std::vector<SessionEvent> sessionEvents(const std::vector<JournalEvent> &events)
{
    std::vector<SessionEvent> shown;
    shown.reserve(events.size());
    for (const JournalEvent &e : events) {
        SessionEvent s;
        s.atMs = e.atMs;
        if (e.kind == kAlarmEventKind) {
            s.alarm = parseAlarmEventJson(e.detail);
            if (!s.alarm)
                continue;
            // The journal's time is the one the event is listed and drawn at.
            s.alarm->utcMs = e.atMs;
            s.kind = SessionEvent::Kind::Alarm;
            s.text = alarmEventText(*s.alarm);
        } else if (e.kind == kPortLostEvent) {
            s.kind = SessionEvent::Kind::PortLost;
            s.text = withDetail("Port lost", e.detail);
        } else if (e.kind == kPortBackEvent) {
            s.kind = SessionEvent::Kind::PortBack;
            s.text = withDetail("Port back", e.detail);
        } else {
            s.text = withDetail(e.kind.c_str(), e.detail);
        }
        shown.push_back(std::move(s));
    }
    return shown;
}

std::vector<AlarmEvent> alarmsOf(const std::vector<SessionEvent> &events)
{
    std::vector<AlarmEvent> alarms;
    for (const SessionEvent &e : events)
        if (e.alarm)
            alarms.push_back(*e.alarm);
    return alarms;
}

} // namespace ampertrace
