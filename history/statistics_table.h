// The history's statistics of a span as a table: one column a lane and
// quantity, one row a figure, so that a lane's figures read down its column
// and several lanes stand side by side in the room beside the session list.
#pragma once

#include "history/statistics.h"

#include <QTableWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ampertrace
{

// The figures of one lane's quantity in the span.
struct LaneStatistics {
    std::string lane; // "Session 12: V", "V × A (W)"
    std::optional<std::int64_t> session;
    SpanStatistics figures;
};

class StatisticsTable : public QTableWidget
{
public:
    // The rows, in the order of the figures as text and JSON give them.
    enum Figure {
        ReadingsRow,
        OverloadsRow,
        MeanRow,
        StdDevRow,
        MinRow,
        MinAtRow,
        MaxRow,
        MaxAtRow,
        PeakToPeakRow,
        FirstRow,
        LastRow,
        DurationRow,
        ChargeRow,
        FigureCount
    };

    explicit StatisticsTable(QWidget *parent = nullptr);

    // Shows `lanes` side by side. `oneDay`: the span lies within one local
    // day, which the span's text names, so times are given without their date.
    void showFigures(const std::vector<LaneStatistics> &lanes, bool oneDay);

    // The height that shows every figure without scrolling (a horizontal
    // scroll bar's room included when the lanes need one).
    int wholeHeight() const;
};

} // namespace ampertrace
