#include "history/history_lane.h"

#include "history/file_painter.h"

#include <algorithm>

namespace ampertrace
{

const Series &HistoryLane::shown() const
{
    static const Series none;
    if (derived)
        return derived->series();
    return series < data->series().size() ? data->series()[series] : none;
}

std::vector<std::size_t> HistoryLane::quantityOrder() const
{
    std::vector<std::size_t> order(derived ? 0 : data->series().size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Most readings first; of equal counts the one measured first.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return data->series()[a].size() > data->series()[b].size();
    });
    return order;
}

std::string HistoryLane::name() const
{
    if (derived)
        return derivedName(derived->operation(), derived->first().quantity(),
                           derived->second().quantity()) +
               " (" + derived->series().quantity() + ")" +
               (data->summary.info.simulated || second->summary.info.simulated ? " (SIMULATED)"
                                                                               : "");
    return laneName(data->summary.id, shown(), data->summary.info.simulated);
}

std::vector<std::int64_t> laneSessions(const std::vector<HistoryLane> &lanes)
{
    std::vector<std::int64_t> ids;
    for (const HistoryLane &lane : lanes)
        for (const SessionData *session : {lane.data.get(), lane.second.get()})
            if (session && std::find(ids.begin(), ids.end(), session->summary.id) == ids.end())
                ids.push_back(session->summary.id);
    return ids;
}

} // namespace ampertrace
