// The benchmarks' big session: a million readings over six days, 2 a second,
// written into a real journal as the recorder writes them, with the port
// lost twice (its events in the journal), a silence, a stretch in the
// millivolt range, overloads and one single-reading spike.
#pragma once

#include "tests/support/made_sessions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>

namespace ampertrace::bench
{

struct BigSession {
    std::int64_t id = 0;
    std::int64_t firstMs = 0;
    std::int64_t lastMs = 0;
    std::int32_t spikeNumber = 0;
};

inline constexpr std::int32_t kBigReadings = 1000000;
inline constexpr double kSpikeVolts = 2.15;

// Writes one session of `count` readings into the journal at `path`: a
// voltage, or with `current` a second meter's current over the same days.
inline BigSession writeBigSession(const std::filesystem::path &path, std::int64_t startMs,
                                  bool current = false, std::int32_t count = kBigReadings)
{
    using testing::meterFrame;
    Journal journal;
    if (!journal.open(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        return {};
    }
    testing::SessionMaker maker(journal, startMs);
    std::mt19937 random(current ? 99 : 42);
    std::uniform_int_distribution<int> noise(-25, 25);
    std::uniform_int_distribution<int> jitter(-20, 20);
    BigSession big;
    std::int64_t t = startMs;
    // Where things happen, as shares of the session.
    const auto at = [count](double share) { return static_cast<std::int32_t>(count * share); };
    const std::int32_t spikeAt = at(0.777777);
    for (std::int32_t i = 0; i < count; ++i) {
        t += 500 + jitter(random);
        if (i == at(0.25) || i == at(0.82)) {
            // The port lost for half an hour, or three hours.
            maker.event(t, "port-lost", "No such device");
            t += i == at(0.25) ? 1800000 : 3 * 3600000;
            maker.event(t - 400, "port-back", "");
        }
        if (i == at(0.6))
            t += 600000; // ten minutes without a reading
        const double day = std::sin(static_cast<double>(t - startMs) * 6.283185 / 86400000.0);
        MeterFrame frame;
        if (current) {
            // A load drawing 0.2 to 1.8 A in the 22 A socket's 22.000 A range.
            const int milliamps = static_cast<int>(1000 + 800 * day) + noise(random);
            frame = meterFrame(FunctionCode::HighCurrent, 0, milliamps);
        } else if (i == spikeAt) {
            frame = meterFrame(FunctionCode::Voltage, 0, static_cast<int>(kSpikeVolts * 10000));
            big.spikeNumber = i + 1;
        } else if (i % 10007 == 5000 || (i >= at(0.7) && i < at(0.7) + 30)) {
            frame = testing::overloadedFrame(FunctionCode::Voltage, 0);
        } else if (i >= at(0.4) && i < at(0.45)) {
            // The millivolt range for a while: 100 to 190 mV.
            frame = meterFrame(FunctionCode::Voltage, 4,
                               14500 + static_cast<int>(4500 * day) + noise(random));
        } else {
            frame = meterFrame(FunctionCode::Voltage, 0,
                               12000 + static_cast<int>(3000 * day) + noise(random));
        }
        maker.add(t, frame);
        if (i == 0)
            big.firstMs = t;
    }
    maker.end(t + 1000);
    big.id = maker.id();
    big.lastMs = t;
    if (!maker.ok())
        std::fprintf(stderr, "writing the big session failed\n");
    return big;
}

} // namespace ampertrace::bench
