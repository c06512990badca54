// One lane of the history window: a session's quantity, or the product or
// quotient of two lanes, with the value axis typed for it and what of its
// session could not be read.
#pragma once

#include "history/derived_series.h"
#include "history/session_data.h"
#include "history/value_axis.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

struct HistoryLane {
    std::shared_ptr<SessionData> data; // the session's, or the first source's of a derived lane
    std::size_t series = 0;
    std::shared_ptr<DerivedSeries> derived;
    std::shared_ptr<SessionData> second; // the second source's session of a derived lane
    std::size_t firstLane = 0;           // the lanes a derived one came from
    std::size_t secondLane = 0;
    std::optional<ValueRange> limits;
    bool live = false;
    // What of the session could not be read (a damaged journal), and why.
    QStringList missing;
    QString missingReason;
    // The quantities of a session's lane, the one with most readings
    // first, as the quantity box offers them (indices into the series).
    std::vector<std::size_t> quantityOrder() const;

    const Series &shown() const;
    std::string name() const;
};

// The sessions the lanes show, each once, in the lanes' order.
std::vector<std::int64_t> laneSessions(const std::vector<HistoryLane> &lanes);

} // namespace ampertrace
