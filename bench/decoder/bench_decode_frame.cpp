// Time to decode one frame (goal: well under a microsecond).
#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "decoder/function_code.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

using namespace ampertrace;

std::vector<MeterFrame> sampleFrames()
{
    // A mix of every function, range and flag combination, as a meter walk gives.
    std::vector<MeterFrame> frames;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 1024; ++i) {
        MeterFrame f;
        for (auto &b : f)
            b = static_cast<std::uint8_t>(byte(random));
        frames.push_back(f);
    }
    return frames;
}

void BM_DecodeFrame_Mixed(benchmark::State &state)
{
    const std::vector<MeterFrame> frames = sampleFrames();
    std::size_t i = 0;
    for (auto _ : state) {
        Reading r = decodeFrame(frames[i++ & 1023]);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFrame_Mixed);

void BM_DecodeFrame_Voltage(benchmark::State &state)
{
    FrameFields f;
    f.functionCode = functionCodeValue(FunctionCode::Voltage);
    f.rangeCode = 1;
    f.digits = {0, 1, 2, 3, 4};
    f.negativeFlag = f.dcFlag = f.autoFlag = true;
    const MeterFrame frame = encodeFrame(f);
    for (auto _ : state) {
        Reading r = decodeFrame(frame);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFrame_Voltage);

} // namespace
