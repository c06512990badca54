// The receive handler's gate on a fake serial control.
#include "fake_serial_control.h"
#include "frame_fields.h"
#include "receive_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace ampertrace
{
namespace
{

using testing::FakeSerialControl;

std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t first = 1)
{
    std::vector<std::uint8_t> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

TEST(ReceiveGate, AcceptsExactlyOneWholeFrameAndEmptiesTheBuffer)
{
    FakeSerialControl comm;
    const MeterFrame sent{0xF1, 0, 1, 2, 3, 4, 0x3B, 0, 0, 0, 0, 0, 0xAA, 0x55};
    comm.receive(sent);
    const GateResult result = receiveFrame(comm, 0);
    EXPECT_EQ(result.outcome, GateOutcome::Accepted);
    EXPECT_EQ(result.frame, sent);
    EXPECT_EQ(comm.inBufferCount(), 0);
}

TEST(ReceiveGate, OtherEventsLeaveTheBufferAlone)
{
    FakeSerialControl comm;
    comm.event = 1; // a line event other than receive
    comm.receive(bytes(14));
    EXPECT_EQ(receiveFrame(comm, 0).outcome, GateOutcome::Ignored);
    EXPECT_EQ(comm.inBufferCount(), 14);
    EXPECT_EQ(comm.discards, 0);
}

struct DiscardCase {
    std::size_t waiting;
    std::int32_t recordCount;
};

class ReceiveGateDiscards : public ::testing::TestWithParam<DiscardCase>
{
};

TEST_P(ReceiveGateDiscards, ThrowsAwayEverythingWaiting)
{
    FakeSerialControl comm;
    comm.receive(bytes(GetParam().waiting));
    EXPECT_EQ(receiveFrame(comm, GetParam().recordCount).outcome, GateOutcome::Discarded);
    EXPECT_EQ(comm.inBufferCount(), 0);
    EXPECT_EQ(comm.discards, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiveGateDiscards,
                         ::testing::Values(DiscardCase{13, 0}, DiscardCase{15, 0},
                                           DiscardCase{28, 0}, DiscardCase{0, 0},
                                           DiscardCase{14, 50000}));

TEST(ReceiveGate, LastRecordBeforeTheLimitIsStillAccepted)
{
    FakeSerialControl comm;
    comm.receive(bytes(14));
    EXPECT_EQ(receiveFrame(comm, 49999).outcome, GateOutcome::Accepted);
}

TEST(ReceiveGate, FourteenBytesWithAPauseInsideAreNotAFrame)
{
    // The tail of one frame and the head of the next: decoding them would
    // store a wrong reading.
    FakeSerialControl comm;
    comm.receive(bytes(14));
    comm.together = false;
    EXPECT_EQ(receiveFrame(comm, 0).outcome, GateOutcome::Straddled);
    EXPECT_EQ(comm.inBufferCount(), 0);
}

} // namespace
} // namespace ampertrace
