#pragma once

#include <cstdint>

namespace ampertrace
{

// A chart that shows the shared page: the meter panel's trend chart or the
// graph window's chart. The page operations refresh charts through this.
class ChartView
{
public:
    virtual ~ChartView() = default;

    // The three X-axis labels: pageFirst, pageFirst + 49, pageFirst + 99.
    virtual void setPageLabels(std::int32_t pageFirst) = 0;
    // Erase to light grey and draw the chart again from the shared state.
    virtual void repaintChart() = 0;
    // Whether the chart's window is currently shown.
    virtual bool isChartShown() const = 0;
};

} // namespace ampertrace
