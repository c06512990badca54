// Each family's decoding of one frame (goal: under 100 ns) and its frame
// finder over a stream of frames with bursts of junk between them.
#include "meter/frame_finder.h"
#include "meter/meter_family.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace
{

using namespace ampertrace;
using namespace ampertrace::meter;

// What the virtual meter of `family` sends while walking these displays.
std::vector<MeterFrame> walkFrames(const Family &family)
{
    const Display shown[] = {
        {.function = Function::Voltage,
         .unit = "V",
         .counts = 1234,
         .decimals = 3,
         .dc = true,
         .autoRange = true},
        {.function = Function::Voltage,
         .unit = "mV",
         .counts = 1234,
         .decimals = 2,
         .negative = true,
         .dc = true},
        {.function = Function::Current, .unit = "mA", .counts = 3999, .decimals = 2, .dc = true},
        {.function = Function::Resistance, .unit = "k\u03A9", .counts = 1000, .decimals = 2},
        {.function = Function::Capacitance, .unit = "uF", .counts = 2200, .decimals = 3},
        {.function = Function::Frequency, .unit = "kHz", .counts = 1000, .decimals = 3},
        {.function = Function::Diode, .unit = "V", .counts = 512, .decimals = 3},
        {.function = Function::Voltage, .unit = "V", .overload = true, .dc = true},
    };
    std::vector<MeterFrame> frames;
    for (const Display &d : shown)
        if (const auto frame = family.unit.encode(d))
            frames.push_back(*frame);
    return frames;
}

// One reading of the frame a meter sends most: a DC voltage.
void BM_DecodeVoltage(benchmark::State &state, const Family *family)
{
    const MeterFrame frame = walkFrames(*family).front();
    for (auto _ : state) {
        auto reading = family->unit.decode(frame);
        benchmark::DoNotOptimize(reading);
    }
    state.SetItemsProcessed(state.iterations());
}

// Readings of a walk over functions, ranges and an overload.
void BM_DecodeWalk(benchmark::State &state, const Family *family)
{
    const std::vector<MeterFrame> frames = walkFrames(*family);
    std::size_t i = 0;
    for (auto _ : state) {
        auto reading = family->unit.decode(frames[i]);
        benchmark::DoNotOptimize(reading);
        i = i + 1 == frames.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Finding 1000 frames in a stream with a burst of junk before every tenth,
// fed in chunks of 7 bytes as a USB bridge might deliver them; items are frames.
void BM_FindFrames(benchmark::State &state, const Family *family)
{
    const std::vector<MeterFrame> frames = walkFrames(*family);
    std::vector<std::uint8_t> stream;
    std::mt19937 random(9);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 1000; ++n) {
        if (n % 10 == 0)
            for (int j = 0; j < 20; ++j)
                stream.push_back(static_cast<std::uint8_t>(byte(random)));
        const MeterFrame &frame = frames[static_cast<std::size_t>(n) % frames.size()];
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    std::vector<MeterFrame> found;
    found.reserve(2000);
    std::size_t count = 0;
    for (auto _ : state) {
        FrameFinder finder(family->unit);
        found.clear();
        for (std::size_t at = 0; at < stream.size(); at += 7)
            finder.feed(std::span(stream).subspan(at, std::min<std::size_t>(7, stream.size() - at)),
                        found);
        count = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    if (count != 1000)
        state.SkipWithError(("found " + std::to_string(count) + " of 1000 frames").c_str());
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}

const int registered = [] {
    for (const Family &family : families()) {
        const std::string id(family.id);
        benchmark::RegisterBenchmark(("DecodeVoltage/" + id).c_str(), BM_DecodeVoltage, &family);
        benchmark::RegisterBenchmark(("DecodeWalk/" + id).c_str(), BM_DecodeWalk, &family);
        if (family.unit.framing() == Framing::Content)
            benchmark::RegisterBenchmark(("FindFrames/" + id).c_str(), BM_FindFrames, &family);
    }
    return 0;
}();

} // namespace
