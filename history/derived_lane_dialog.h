// The question of a derived lane: a first lane of readings, times or divided
// by a second (any other than the first), with what the lane will be.
#pragma once

#include "history/derived_series.h"
#include "history/history_lane.h"

#include <cstddef>
#include <optional>
#include <vector>

class QWidget;

namespace ampertrace
{

struct DerivedLaneChoice {
    std::size_t first = 0;
    std::size_t second = 0;
    DerivedOperation operation = DerivedOperation::Multiply;
};

// Asks over `parent` which two of `lanes` (the lanes of readings only) to
// combine, and how; none when the question was cancelled.
std::optional<DerivedLaneChoice> askDerivedLane(QWidget &parent,
                                                const std::vector<HistoryLane> &lanes);

} // namespace ampertrace
