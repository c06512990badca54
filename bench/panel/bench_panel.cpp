// Cost of the panel's two per-frame jobs: writing a reading onto the panel and
// painting a full page of the trend chart. Runs offscreen unless a platform is set.
#include "chart/chart_math.h"
#include "chart/chart_painter.h"
#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "decoder/function_code.h"
#include "log/log_state.h"
#include "log/page_operations.h"
#include "panel/show_form.h"
#include "panel/trend_chart.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace ampertrace;

namespace
{

struct Panel {
    Panel()
    {
        for (int i = 1; i <= 100; ++i) {
            const std::int32_t number = state->log.openNextRecord();
            DataRecord &record = state->log.record(number);
            record.value = 380.0 * std::sin(i / 7.0);
            record.data = "123.45";
            record.unit = "mV";
            record.function = "Voltage";
        }
        pages.goNewestPage();
        form.showOnline();
    }

    std::unique_ptr<LogState> state = std::make_unique<LogState>();
    PageOperations pages{*state};
    ShowForm form{*state, pages};
};

Reading reading(std::array<int, 5> digits, bool negative, bool autoFlag)
{
    FrameFields fields;
    fields.functionCode = functionCodeValue(FunctionCode::Voltage);
    fields.rangeCode = 1;
    fields.digits = digits;
    fields.negativeFlag = negative;
    fields.autoFlag = autoFlag;
    fields.dcFlag = true;
    return decodeFrame(encodeFrame(fields));
}

// Every call writes a different reading: new texts, flags and bar.
void BM_ApplyReading(benchmark::State &bench)
{
    Panel panel;
    const Reading readings[2] = {reading({1, 2, 3, 4, 5}, false, true),
                                 reading({0, 4, 2, 0, 0}, true, false)};
    std::size_t i = 0;
    for (auto _ : bench) {
        panel.form.applyReading(readings[i]);
        i ^= 1;
    }
}
BENCHMARK(BM_ApplyReading)->Unit(benchmark::kMicrosecond);

// The chart's drawing of a full page of 100 points, as its paint event does it.
void BM_PaintFullPage(benchmark::State &bench)
{
    Panel panel;
    QImage image(407, 247, QImage::Format_RGB32);
    PlotPoints points;
    for (auto _ : bench) {
        image.fill(QColor(224, 224, 224));
        const std::int32_t count = fillPlotPoints(*panel.state, kPanelChart, points);
        QPainter painter(&image);
        drawChart(painter, kPanelChart, points, count);
    }
}
BENCHMARK(BM_PaintFullPage)->Unit(benchmark::kMicrosecond);

// The same through the widget: erase, paint event, labels and readout on top.
void BM_GrabChartWidget(benchmark::State &bench)
{
    Panel panel;
    QWidget *chart = panel.form.trendChart();
    for (auto _ : bench)
        benchmark::DoNotOptimize(chart->grab());
}
BENCHMARK(BM_GrabChartWidget)->Unit(benchmark::kMicrosecond);

} // namespace
