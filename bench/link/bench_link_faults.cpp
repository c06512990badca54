// Frames from the virtual meter with faults on the line (now and then a byte
// dropped or added), delivered as a USB bridge does with up to 2 ms of extra
// delay per packet, through a real pseudo-terminal into the program's link and
// meter panel. Prints how many readings were shown, how many frames were
// dropped, and how many shown readings the meter never showed (goal: none).
//   bench_link_faults [FRAMES (5000)] [FRAMES A SECOND (25)]
#include "bench/link/online_panel.h"
#include "simulator/virtual_meter.h"
#include "tests/support/frame_records.h"
#include "tests/support/shown_readings.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace ampertrace;
using bench::runEventsFor;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int frameCount = argc > 1 ? std::atoi(argv[1]) : 5000;
    const double rate = argc > 2 ? std::atof(argv[2]) : 25.0;
    if (frameCount < 1 || !(rate > 0)) {
        std::fprintf(stderr, "usage: bench_link_faults [FRAMES] [FRAMES A SECOND]\n");
        return 2;
    }

    // Every frame different (display, range and sign), so a reading made of
    // two frames' halves cannot pass for one the meter showed.
    std::vector<MeterFrame> sent;
    for (int i = 0; i < frameCount; ++i)
        sent.push_back(testing::voltageFrame(i % 100000, i % 5, i % 3 == 0));

    VirtualMeterOptions options;
    options.rate = rate;
    options.usbBridge = true;
    options.jitter = std::chrono::milliseconds(2);
    options.faults = true;
    options.count = static_cast<std::uint64_t>(frameCount);
    VirtualMeter meter(makeReplayScenario(sent), options);

    bench::OnlinePanel program;
    std::vector<Reading> shown;
    if (!program.bringOnline(meter.devicePath(), [&](const Reading &r) { shown.push_back(r); }))
        return 1;

    const auto start = std::chrono::steady_clock::now();
    meter.start();
    while (!meter.finished())
        runEventsFor(50);
    runEventsFor(200);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const int wrong = testing::wrongReadings(shown, sent);
    const ReceiveHandler::Counters &counts = program.link.receiveHandler()->counters();
    std::printf("%d frames at %.1f a second, USB delivery with up to 2 ms jitter, %.0f s\n",
                frameCount, rate, seconds);
    std::printf("frames with a byte dropped or added on the line: %llu\n",
                static_cast<unsigned long long>(meter.framesWithAFault()));
    std::printf("readings shown: %zu, frames dropped: %zu, wrong readings: %d (goal 0)\n",
                shown.size(), sent.size() - shown.size(), wrong);
    std::printf("receive events: %ld taken, %ld thrown away, %ld realigned after a pause inside\n",
                counts.accepted, counts.discarded, counts.straddled);
    return wrong == 0 ? 0 : 1;
}
