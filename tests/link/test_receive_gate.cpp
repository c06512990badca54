// The receive handler's gate, judging the bytes waiting at a receive event
// and the times they arrived.
#include "decoder/frame_fields.h"
#include "decoder/meter_line.h"
#include "link/receive_gate.h"
#include "log/reading_log.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace ampertrace
{
namespace
{

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// A frame as the meter sends it; bytes 12 and 13 hold anything.
MeterFrame voltageFrame()
{
    FrameFields f;
    f.functionCode = 11;
    f.rangeCode = 1;
    f.digits = {0, 1, 2, 3, 4};
    MeterFrame frame = encodeFrame(f);
    frame[12] = 0xAA;
    frame[13] = 0x55;
    return frame;
}

Bytes frameBytes(std::size_t first, std::size_t count)
{
    const MeterFrame frame = voltageFrame();
    Bytes bytes;
    for (std::size_t i = first; i < first + count; ++i)
        bytes.push_back(frame[i % frame.size()]);
    return bytes;
}

// One chunk of bytes arriving `at` after the first.
struct Piece {
    std::size_t count;
    Clock::duration at;
};

struct GateCase {
    std::string name;
    std::vector<Piece> pieces; // consecutive bytes of the meter's stream
    std::int32_t recordCount;
    GateOutcome outcome;
};

Arrivals arrivalsOf(const GateCase &c)
{
    const Clock::time_point start = Clock::now();
    Arrivals waiting;
    std::size_t next = 0;
    for (const Piece &p : c.pieces) {
        waiting.push_back({start + p.at, frameBytes(next, p.count)});
        next += p.count;
    }
    return waiting;
}

// Test listings name the case instead of dumping its bytes.
void PrintTo(const GateCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReceiveGateCases : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(ReceiveGateCases, JudgesTheWaitingBytes)
{
    const GateCase &c = GetParam();
    const GateResult result = judgeWaiting(arrivalsOf(c), c.recordCount);
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.outcome == GateOutcome::Accepted) {
        EXPECT_EQ(result.frame, voltageFrame());
    }
}

constexpr auto kByte = meter_line::kByteTime;
constexpr auto kPause = kPauseBetweenFrames;
constexpr std::int32_t kFull = ReadingLog::kCapacity;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveGateCases,
    ::testing::Values(
        GateCase{"OneFrameAtOnce", {{14, 0ns}}, 0, GateOutcome::Accepted},
        GateCase{"OneFrameInPieces",
                 {{5, 0ns}, {6, 6 * kByte}, {3, 12 * kByte}},
                 0,
                 GateOutcome::Accepted},
        GateCase{"LastRecordBeforeTheLimit", {{14, 0ns}}, kFull - 1, GateOutcome::Accepted},
        GateCase{"GapOfExactlyThePause", {{7, 0ns}, {7, kPause}}, 0, GateOutcome::Accepted},
        GateCase{"ThirteenBytes", {{13, 0ns}}, 0, GateOutcome::Discarded},
        GateCase{"FifteenBytes", {{15, 0ns}}, 0, GateOutcome::Discarded},
        GateCase{"TwoFramesHeldUp", {{28, 0ns}}, 0, GateOutcome::Discarded},
        GateCase{"NothingWaiting", {}, 0, GateOutcome::Discarded},
        GateCase{"FullLog", {{14, 0ns}}, kFull, GateOutcome::Discarded},
        // The tail of one frame and the head of the next: decoding them
        // would store a wrong reading.
        GateCase{"PauseInside", {{7, 0ns}, {7, kPause + 1ms}}, 0, GateOutcome::Straddled},
        GateCase{"PauseBeforeTheLastByte", {{13, 0ns}, {1, 300ms}}, 0, GateOutcome::Straddled},
        GateCase{"PauseInsideAndAFullLog", {{7, 0ns}, {7, 300ms}}, kFull, GateOutcome::Discarded}),
    [](const ::testing::TestParamInfo<GateCase> &param) { return param.param.name; });

} // namespace
} // namespace ampertrace
