// Recorded timelines of the meter's line, run through the link's reception,
// the receive gate and the receive handler on a clock of the test's own: the
// bytes with the times they reach the program (per byte, or in a USB bridge's
// packets with and without jitter), faults on the line, and the
// user-interface thread held up at chosen moments. Each case states how many
// readings come out, and no reading may differ from what the meter showed.
#include "decoder/frame_fields.h"
#include "decoder/meter_line.h"
#include "link/link_reception.h"
#include "link/receive_gate.h"
#include "log/reading_log.h"
#include "simulator/meter_scenarios.h"
#include "simulator/usb_bridge.h"
#include "tests/support/fake_serial_control.h"
#include "tests/support/shown_readings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace ampertrace
{
namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using Bytes = std::vector<std::uint8_t>;

// ---- The line -------------------------------------------------------------

enum class Delivery { PerByte, Usb, UsbJitter2ms };

enum class Fault {
    None,
    DroppedByte,         // the frame loses its 7th byte
    AddedAtStart,        // a stray byte before the frame
    AddedInMiddle,       // a stray byte after the frame's 7th
    AddedAtEnd,          // a stray byte after the frame's 14th
    GarbageBurst,        // 23 stray bytes in the pause after the frame
    DroppedByteAndNoise, // the frame loses a byte, one stray byte in the pause after it
};

// Which frame the fault and the stall are placed at (counting from 0).
constexpr std::size_t kFaultyFrame = 5;
constexpr std::size_t kFrames = 12;
constexpr Bytes::value_type kStray = 0xA5;

// A chunk of bytes reaching the program together.
struct Arrival {
    Time at;
    Bytes bytes;
};

struct Timeline {
    std::vector<MeterFrame> frames; // as the meter sent them
    std::vector<Arrival> arrivals;  // in order
    Time faultyFrameStart;          // its first byte on the line
    Time faultyFrameFourteenth;     // when its 14th byte reached the program
};

// The meter's frames on the line: frame k starts k periods after `start`,
// its bytes one byte time apart; the bytes reach the program as `delivery` hands them over.
Timeline lineTimeline(Time start, Clock::duration period, Fault fault, Delivery delivery)
{
    Timeline line;
    auto walk = makeWalkScenario();
    for (std::size_t k = 0; k < kFrames; ++k)
        line.frames.push_back(walk->nextFrame());

    // Every byte on the line with the moment its stop bit is through.
    std::vector<Time> ends;
    Bytes bytes;
    std::vector<std::size_t> ownerFrame; // which frame a byte belongs to (for the 14th)
    auto put = [&](Time end, std::uint8_t byte, std::size_t frame) {
        ends.push_back(end);
        bytes.push_back(byte);
        ownerFrame.push_back(frame);
    };
    for (std::size_t k = 0; k < kFrames; ++k) {
        Bytes sent(line.frames[k].begin(), line.frames[k].end());
        if (k == kFaultyFrame) {
            switch (fault) {
            case Fault::DroppedByte:
            case Fault::DroppedByteAndNoise:
                sent.erase(sent.begin() + 6);
                break;
            case Fault::AddedAtStart:
                sent.insert(sent.begin(), kStray);
                break;
            case Fault::AddedInMiddle:
                sent.insert(sent.begin() + 7, kStray);
                break;
            case Fault::AddedAtEnd:
                sent.push_back(kStray);
                break;
            case Fault::None:
            case Fault::GarbageBurst:
                break;
            }
        }
        const Time frameStart = start + period * static_cast<int>(k);
        if (k == kFaultyFrame)
            line.faultyFrameStart = frameStart;
        for (std::size_t i = 0; i < sent.size(); ++i)
            put(frameStart + meter_line::kByteTime * static_cast<int>(i + 1), sent[i], k);
        if (k == kFaultyFrame) {
            // Stray bytes well inside the pause after the frame.
            const Time inPause = frameStart + std::min<Clock::duration>(period / 2, 100ms);
            if (fault == Fault::GarbageBurst) {
                for (int i = 0; i < 23; ++i)
                    put(inPause + meter_line::kByteTime * (i + 1),
                        static_cast<std::uint8_t>(0x30 + i), k);
            } else if (fault == Fault::DroppedByteAndNoise) {
                put(inPause, kStray, k);
            }
        }
    }

    // How the bytes reach the program.
    std::vector<UsbBridge::Packet> packets;
    if (delivery == Delivery::PerByte) {
        for (const Time end : ends)
            packets.push_back({end, 1});
    } else {
        UsbBridge bridge(delivery == Delivery::UsbJitter2ms ? 2000us : 0us, 7);
        packets = bridge.packets(ends);
    }
    std::size_t next = 0;
    std::size_t ofFaulty = 0;
    for (const UsbBridge::Packet &packet : packets) {
        Arrival arrival{packet.at, {}};
        for (std::size_t i = 0; i < packet.count; ++i, ++next) {
            arrival.bytes.push_back(bytes[next]);
            if (ownerFrame[next] == kFaultyFrame && ++ofFaulty == kFrameSize)
                line.faultyFrameFourteenth = packet.at;
        }
        line.arrivals.push_back(std::move(arrival));
    }
    return line;
}

// ---- The user-interface thread, on the test's clock -------------------------

// A timer of the reception on the test's clock.
class TestTimer final : public LinkTimer
{
public:
    TestTimer(const Time &now, Clock::duration interval, bool repeating)
        : m_now(now), m_interval(interval), m_repeating(repeating)
    {
    }
    void start() override { m_due = m_now + m_interval; }
    void stop() override { m_due.reset(); }

    std::optional<Time> due() const { return m_due; }
    // It fired at `now` (on time or late): a repeating timer is due again one
    // interval after it was due, or one interval from now once that has
    // passed, as the toolkit's timers do after a hold-up.
    void fired(Time now)
    {
        if (!m_repeating || !m_due) {
            m_due.reset();
            return;
        }
        Time next = *m_due + m_interval;
        if (next <= now)
            next = now + m_interval;
        m_due = next;
    }

private:
    const Time &m_now;
    Clock::duration m_interval;
    bool m_repeating;
    std::optional<Time> m_due;
};

struct Stall {
    Time from;
    Clock::duration length;
};

// The program's receive path on the test's clock. Bytes join the waiting
// store the moment they arrive, stamped with that moment, as the serial
// reader's own thread takes them; the user-interface thread hears of them,
// and runs its timers, only when it is not held up. After a hold-up, the
// overdue timers run before the notice of new bytes: the worst order for the
// judgement, since it then looks at bytes it has not heard of.
class ReceivePath
{
public:
    ReceivePath()
    {
        reception.setReceiveSteps(log, {[this](const Reading &r, const MeterFrame &) {
                                            log.openNextRecord();
                                            readings.push_back(r);
                                        },
                                        {}});
    }

    void run(const Timeline &line, std::optional<Stall> stall, Time openedAt, Time until)
    {
        now = openedAt;
        comm.setPortOpen(true);
        reception.resync(); // as an opening does: the link watch aligns
        std::size_t next = 0;
        std::optional<Time> notice; // the oldest arrival the thread has not heard of
        const auto freeAt = [&](Time t) {
            if (stall && t >= stall->from && t < stall->from + stall->length)
                return stall->from + stall->length;
            return t;
        };
        while (true) {
            // The next thing the user-interface thread does, and when.
            enum class Work { Quiet, Watch, Notice } work = Work::Quiet;
            std::optional<Time> at;
            const auto consider = [&](std::optional<Time> due, Work what) {
                if (due && (!at || freeAt(*due) < *at)) {
                    at = freeAt(*due);
                    work = what;
                }
            };
            consider(quiet.due(), Work::Quiet);
            consider(watch.due(), Work::Watch);
            consider(notice, Work::Notice);

            if (next < line.arrivals.size() && (!at || line.arrivals[next].at <= *at)) {
                now = line.arrivals[next].at;
                comm.receive(line.arrivals[next].bytes, now);
                if (!notice)
                    notice = now;
                ++next;
                continue;
            }
            if (!at || *at > until)
                break;
            now = *at;
            switch (work) {
            case Work::Quiet:
                quiet.fired(now);
                reception.quietElapsed();
                break;
            case Work::Watch:
                watch.fired(now);
                reception.watchTick();
                break;
            case Work::Notice:
                // The serial control raises its event once the threshold is waiting.
                notice.reset();
                if (comm.rThreshold() > 0 && comm.inBufferCount() >= comm.rThreshold())
                    reception.onComm();
                break;
            }
        }
    }

    Time now{};
    testing::FakeSerialControl comm;
    TestTimer watch{now, meter_line::kLinkWatchPause, true};
    TestTimer quiet{now, kQuietAfterFrame, false};
    ReadingLog log;
    LinkReception reception{comm, watch, quiet};
    std::vector<Reading> readings;
};

// ---- The cases ------------------------------------------------------------

enum class StallAt {
    Nowhere,
    InsideFrame,     // from the faulty frame's 7th byte on the line
    AfterFourteenth, // from just after the faulty frame's 14th byte reached the program
    BeforeFrame,     // from 1 ms before the faulty frame's first byte
};

struct TimelineCase {
    std::string name;
    Fault fault;
    StallAt stallAt;
    Clock::duration stallLength;
    double framesPerSecond; // the meter's pace
    std::size_t readings;   // how many come out
};

using TimelineParam = std::tuple<TimelineCase, Delivery>;

const char *deliveryName(Delivery delivery)
{
    static const char *const kNames[] = {"PerByte", "Usb", "UsbJitter2ms"};
    return kNames[static_cast<int>(delivery)];
}
// Test listings name the case instead of dumping its bytes.
void PrintTo(const TimelineCase &c, std::ostream *out)
{
    *out << c.name;
}
void PrintTo(Delivery delivery, std::ostream *out)
{
    *out << deliveryName(delivery);
}

class ReceiveTimeline : public ::testing::TestWithParam<TimelineParam>
{
};

TEST_P(ReceiveTimeline, GivesTheStatedReadingsAndNoneWrong)
{
    const auto &[c, delivery] = GetParam();
    const Time opened = Clock::time_point{} + 1h; // any instant: the clock is the test's
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / c.framesPerSecond));
    // The first frame comes after the link watch has had a quiet tick to arm in.
    const Timeline line = lineTimeline(opened + 45ms, period, c.fault, delivery);

    std::optional<Stall> stall;
    switch (c.stallAt) {
    case StallAt::Nowhere:
        break;
    case StallAt::InsideFrame:
        stall = Stall{line.faultyFrameStart + meter_line::kByteTime * 7 + 1us, c.stallLength};
        break;
    case StallAt::AfterFourteenth:
        stall = Stall{line.faultyFrameFourteenth + 1us, c.stallLength};
        break;
    case StallAt::BeforeFrame:
        stall = Stall{line.faultyFrameStart - 1ms, c.stallLength};
        break;
    }

    ReceivePath path;
    path.run(line, stall, opened, line.arrivals.back().at + 1s);

    EXPECT_EQ(testing::wrongReadings(path.readings, line.frames), 0);
    EXPECT_EQ(path.readings.size(), c.readings);
    EXPECT_EQ(path.log.recordCount(), static_cast<std::int32_t>(path.readings.size()));
}

constexpr double kMeterPace = 2.0; // frames a second
constexpr double kFastPace = 10.0; // a 200 ms hold-up then spans the pause and whole frames

const TimelineCase kCases[] = {
    {"WholeFrames", Fault::None, StallAt::Nowhere, {}, kMeterPace, kFrames},
    {"WholeFramesFast", Fault::None, StallAt::Nowhere, {}, kFastPace, kFrames},
    // 13 bytes wait below the threshold; the next frame's bytes join them and
    // the 27 are thrown away together.
    {"DroppedByte", Fault::DroppedByte, StallAt::Nowhere, {}, kMeterPace, kFrames - 2},
    // 15 bytes arriving together are never one frame, wherever the extra byte is.
    {"AddedByteAtStart", Fault::AddedAtStart, StallAt::Nowhere, {}, kMeterPace, kFrames - 1},
    {"AddedByteInMiddle", Fault::AddedInMiddle, StallAt::Nowhere, {}, kMeterPace, kFrames - 1},
    {"AddedByteAtEnd", Fault::AddedAtEnd, StallAt::Nowhere, {}, kMeterPace, kFrames - 1},
    {"GarbageBurstInPause", Fault::GarbageBurst, StallAt::Nowhere, {}, kMeterPace, kFrames},
    // 13 + 1 bytes with the pause between them: the link realigns at the next pause.
    {"DroppedByteThenNoise",
     Fault::DroppedByteAndNoise,
     StallAt::Nowhere,
     {},
     kMeterPace,
     kFrames - 1},

    // Hold-ups inside a frame: its bytes wait and are judged once the thread is back.
    {"Stall5msInsideFrame", Fault::None, StallAt::InsideFrame, 5ms, kFastPace, kFrames},
    {"Stall25msInsideFrame", Fault::None, StallAt::InsideFrame, 25ms, kFastPace, kFrames},
    {"Stall200msInsideFrame", Fault::None, StallAt::InsideFrame, 200ms, kMeterPace, kFrames},
    // ... unless the hold-up spans the pause: then the frames that came
    // during it wait together and are thrown away.
    {"Stall200msInsideFrameAcrossPauses", Fault::None, StallAt::InsideFrame, 200ms, kFastPace,
     kFrames - 3},
    // Hold-ups after the 14th byte, over the quiet time and into the pause.
    {"Stall5msAfterFrame", Fault::None, StallAt::AfterFourteenth, 5ms, kFastPace, kFrames},
    {"Stall25msAfterFrame", Fault::None, StallAt::AfterFourteenth, 25ms, kFastPace, kFrames},
    {"Stall200msAfterFrame", Fault::None, StallAt::AfterFourteenth, 200ms, kMeterPace, kFrames},
    {"Stall200msAfterFrameAcrossPauses", Fault::None, StallAt::AfterFourteenth, 200ms, kFastPace,
     kFrames - 3},
    // A stray 15th byte that arrives while the thread is held up over the
    // quiet time is still seen: the frame is not taken.
    {"AddedByteAtEndStall5ms", Fault::AddedAtEnd, StallAt::AfterFourteenth, 5ms, kFastPace,
     kFrames - 1},
    {"AddedByteAtStartStall5ms", Fault::AddedAtStart, StallAt::AfterFourteenth, 5ms, kFastPace,
     kFrames - 1},
    {"AddedByteInMiddleStall25ms", Fault::AddedInMiddle, StallAt::InsideFrame, 25ms, kFastPace,
     kFrames - 1},
    // 13 bytes and a stray one in the pause, all arriving while the thread is
    // held up: the pause between them still shows, because the bytes were
    // stamped where they arrived, not when the thread came back.
    {"DroppedByteThenNoiseStall200ms", Fault::DroppedByteAndNoise, StallAt::BeforeFrame, 200ms,
     kMeterPace, kFrames - 1},
    // A burst that arrives during the hold-up joins the frame before it: both
    // are thrown away together.
    {"GarbageBurstStall200ms", Fault::GarbageBurst, StallAt::AfterFourteenth, 200ms, kMeterPace,
     kFrames - 1},
};

std::string caseName(const ::testing::TestParamInfo<TimelineParam> &param)
{
    return std::get<0>(param.param).name + "_" + deliveryName(std::get<1>(param.param));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiveTimeline,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Delivery::PerByte, Delivery::Usb,
                                                              Delivery::UsbJitter2ms)),
                         caseName);

} // namespace
} // namespace ampertrace
