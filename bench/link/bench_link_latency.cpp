// Measures, through a real pseudo-terminal, the time from the last byte of a
// frame leaving the meter's side to the panel showing the reading, and the
// program's CPU use while online with no data. Prints its figures.
#include "bench/link/online_panel.h"
#include "decoder/frame_fields.h"
#include "decoder/function_code.h"
#include "decoder/meter_line.h"
#include "simulator/paced_writer.h"
#include "simulator/pseudo_terminal.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace ampertrace;
using bench::runEventsFor;
using Clock = std::chrono::steady_clock;

namespace
{

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int frameCount = argc > 1 ? std::atoi(argv[1]) : 200;

    PseudoTerminal pty;
    bench::OnlinePanel program;
    std::vector<Clock::time_point> shown;
    if (!program.bringOnline(pty.devicePath(),
                             [&](const Reading &) { shown.push_back(Clock::now()); }))
        return 1;
    LinkController &link = program.link;

    // Idle: online, no data. Nothing should tick.
    const double idleStart = cpuSeconds();
    runEventsFor(3000);
    const double idleCpu = (cpuSeconds() - idleStart) / 3.0 * 100.0;
    std::printf("idle online: cpu %.3f %%, link watch %s\n", idleCpu,
                link.linkWatchTimer().isActive() ? "RUNNING" : "stopped");

    // Latency: the writer notes when each frame's last byte has been written,
    // byte by byte at the line's rate and as a USB bridge (with and without jitter).
    struct Delivery {
        const char *name;
        std::optional<std::chrono::microseconds> usbJitter;
    };
    const Delivery deliveries[] = {{"per byte", std::nullopt},
                                   {"USB bridge", std::chrono::microseconds(0)},
                                   {"USB bridge, 2 ms jitter", std::chrono::milliseconds(2)}};
    int status = 0;
    for (const Delivery &delivery : deliveries) {
        shown.clear();
        std::vector<LineChunk> chunks;
        for (int i = 0; i < frameCount; ++i) {
            FrameFields f;
            f.functionCode = functionCodeValue(FunctionCode::Voltage);
            f.rangeCode = 1;
            f.digits = {0, 1, (i / 100) % 10, (i / 10) % 10, i % 10};
            const MeterFrame frame = encodeFrame(f);
            chunks.push_back({{frame.begin(), frame.end()}, std::chrono::milliseconds(30)});
        }
        PacedLine line(pty.controllerFd());
        line.start(chunks, delivery.usbJitter);
        while (!line.done())
            runEventsFor(10);
        runEventsFor(100);
        line.join();

        if (shown.size() != chunks.size()) {
            std::printf("%s: frames shown %zu of %zu\n", delivery.name, shown.size(),
                        chunks.size());
            status = 1;
            continue;
        }
        std::vector<double> latencies;
        for (std::size_t i = 0; i < chunks.size(); ++i)
            latencies.push_back(
                std::chrono::duration<double, std::milli>(shown[i] - line.lastWrite(i)).count());
        std::printf(
            "last byte to panel, %s, over %d frames: p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, "
            "max %.3f ms (goal p90 < 5 ms)\n",
            delivery.name, frameCount, percentile(latencies, 0.5), percentile(latencies, 0.9),
            percentile(latencies, 0.99), percentile(latencies, 1.0));
    }
    return status;
}
