// Cost of a full-page paint of the graph window's chart: the drawing of 100
// points as its paint event does it (goal: under 1 ms), and the same through
// the widget. Runs offscreen unless a platform is set.
#include "chart/chart_math.h"
#include "chart/chart_painter.h"
#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "decoder/function_code.h"
#include "graph/graph_chart.h"
#include "graph/graph_layout.h"
#include "log/log_state.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

using namespace ampertrace;

namespace
{

// A full page of readings from voltage frames, alternately rising and negative.
std::unique_ptr<LogState> fullPage()
{
    auto state = std::make_unique<LogState>();
    for (int i = 1; i <= 100; ++i) {
        FrameFields fields;
        fields.functionCode = functionCodeValue(FunctionCode::Voltage);
        fields.rangeCode = 2; // 220.00 V
        fields.digits = {0, i / 10 % 10, i % 10, 0, 0};
        fields.negativeFlag = i % 2 == 0;
        const Reading reading = decodeFrame(encodeFrame(fields));
        DataRecord &record = state->log.record(state->log.openNextRecord());
        record.value = reading.value;
        record.data = reading.valueText;
    }
    state->page = {1, 100, false};
    state->chartRange = 100;
    return state;
}

void BM_GraphPaintFullPage(benchmark::State &bench)
{
    const std::unique_ptr<LogState> state = fullPage();
    const QRect box = twipsRect(kGraphChartBox, 96, 96);
    QImage image(box.size(), QImage::Format_RGB32);
    PlotPoints points;
    for (auto _ : bench) {
        image.fill(kChartBackground);
        const std::int32_t count = fillPlotPoints(*state, kGraphChart, points);
        QPainter painter(&image);
        drawChart(painter, kGraphChart, points, count);
    }
}
BENCHMARK(BM_GraphPaintFullPage)->Unit(benchmark::kMicrosecond);

// The same through the widget: erase, paint event, readout labels on top.
void BM_GraphGrabChartWidget(benchmark::State &bench)
{
    const std::unique_ptr<LogState> state = fullPage();
    GraphChart chart(*state);
    chart.setGeometry(twipsRect(kGraphChartBox, 96, 96));
    for (auto _ : bench)
        benchmark::DoNotOptimize(chart.grab());
}
BENCHMARK(BM_GraphGrabChartWidget)->Unit(benchmark::kMicrosecond);

} // namespace
