// Publishing through a real broker (mosquitto on 127.0.0.1, started here)
// to a subscriber in this process. Prints:
// - readings recorded at the line's limit (137 a second) for 60 s (or the
//   seconds given as the first argument): latency from each reading's
//   record to its arrival at the subscriber, p50, p99 and the largest, and
//   how many were lost (goal: p99 under 20 ms, none lost);
// - a backlog of 100000 readings in the journal, as an outage leaves it:
//   how fast it drains once the broker is there, while live readings keep
//   coming at the same rate (goal: at least 5000 readings a second).
#include "bench/support/made_records.h"
#include "journal/journal_writer.h"
#include "publish/publisher.h"
#include "tests/support/frame_records.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/test_files.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ampertrace;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr double kLineLimit = 137; // 14-byte frames a second at 19200 baud
constexpr int kBacklog = 100000;

// Reading n, in one of three ranges, some negative.
void store(JournalWriter &writer, int n)
{
    bench::store(writer,
                 bench::makeRecord(n, testing::voltageFrame((n * 1789) % 22000, n % 3, n % 4 == 0)),
                 utcNowMs());
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

std::int64_t numberIn(const std::string &payload)
{
    const std::size_t at = payload.find("\"number\":");
    return at == std::string::npos ? -1 : std::atoll(payload.c_str() + at + 9);
}

// First arrival of each number.
std::map<std::int64_t, Clock::time_point> arrivals(const testing::TestSubscriber &subscriber,
                                                   std::size_t &duplicates)
{
    std::map<std::int64_t, Clock::time_point> first;
    duplicates = 0;
    for (const auto &message : subscriber.messages())
        if (!first.emplace(numberIn(message.payload), message.at).second)
            ++duplicates;
    return first;
}

struct Rig {
    Rig(const std::filesystem::path &folder, testing::TestBroker &broker, const char *name)
    {
        PublishOptions options;
        options.address = broker.address();
        options.meterId = name;
        std::string error;
        resolvePublishing(options, name, setup, error);
        const std::filesystem::path path = folder / (std::string(name) + ".db");
        const SessionInfo info{"/dev/ttyUSB0", false, kRecorderSource, "bench", setup.target()};
        writer = std::make_unique<JournalWriter>(path, [info] { return info; });
        writer->start(0);
        Publisher::Config config;
        config.setup = setup;
        config.journal = path;
        publisher = std::make_unique<Publisher>(config, nullptr);
        JournalWriter::Events events;
        events.recordCommitted = [this](std::int64_t session, std::int64_t number) {
            publisher->recordCommitted(session, number);
        };
        writer->setEvents(std::move(events));
    }
    PublishSetup setup;
    std::unique_ptr<JournalWriter> writer;
    std::unique_ptr<Publisher> publisher;
};

void latencyAtTheLineLimit(const std::filesystem::path &folder, testing::TestBroker &broker,
                           double seconds)
{
    testing::TestSubscriber subscriber(broker.port(), "ampertrace/latency/reading", {},
                                       "bench-latency");
    while (!subscriber.subscribed())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Rig rig(folder, broker, "latency");
    rig.publisher->start(true);
    const int count = static_cast<int>(seconds * kLineLimit);
    std::vector<Clock::time_point> recorded(static_cast<std::size_t>(count) + 1);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / kLineLimit));
    auto next = Clock::now();
    for (int n = 1; n <= count; ++n) {
        std::this_thread::sleep_until(next += period);
        recorded[static_cast<std::size_t>(n)] = Clock::now();
        store(*rig.writer, n);
    }
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (subscriber.count() < static_cast<std::size_t>(count) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rig.writer->endCleanly();
    rig.publisher->stop(std::chrono::milliseconds(2000));

    std::size_t duplicates = 0;
    const auto first = arrivals(subscriber, duplicates);
    std::vector<double> millis;
    int lost = 0;
    for (int n = 1; n <= count; ++n) {
        const auto found = first.find(n);
        if (found == first.end()) {
            ++lost;
            continue;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(
                             found->second - recorded[static_cast<std::size_t>(n)])
                             .count());
    }
    std::printf("%d readings at %.0f a second for %.0f s, record to subscriber: p50 %.2f ms, "
                "p99 %.2f ms, largest %.2f ms; lost %d, duplicates %zu (goal: p99 under 20 ms, "
                "none lost)\n",
                count, kLineLimit, seconds, percentile(millis, 0.5), percentile(millis, 0.99),
                millis.empty() ? 0.0 : *std::max_element(millis.begin(), millis.end()), lost,
                duplicates);
}

void backlogDrain(const std::filesystem::path &folder, testing::TestBroker &broker)
{
    testing::TestSubscriber subscriber(broker.port(), "ampertrace/backlog/reading", {},
                                       "bench-backlog");
    while (!subscriber.subscribed())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Rig rig(folder, broker, "backlog");
    // The outage: readings journaled while nothing is published.
    for (int n = 1; n <= kBacklog; ++n)
        store(*rig.writer, n);

    const auto start = Clock::now();
    rig.publisher->start(true);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / kLineLimit));
    auto next = start;
    int stored = kBacklog;
    std::optional<Clock::time_point> drained;
    const auto giveUp = start + std::chrono::seconds(120);
    // Live readings go on at the line's limit while the backlog drains, and
    // a few seconds past it.
    while (Clock::now() < giveUp) {
        std::this_thread::sleep_until(next += period);
        store(*rig.writer, ++stored);
        if (!drained && subscriber.count() >= static_cast<std::size_t>(kBacklog)) {
            std::size_t duplicates = 0;
            const auto first = arrivals(subscriber, duplicates);
            if (first.size() >= static_cast<std::size_t>(kBacklog) &&
                first.rbegin()->first >= kBacklog)
                drained = Clock::now();
        }
        if (drained && Clock::now() > *drained + std::chrono::seconds(3))
            break;
    }
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (subscriber.count() < static_cast<std::size_t>(stored) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rig.writer->endCleanly();
    rig.publisher->stop(std::chrono::milliseconds(2000));
    std::size_t duplicates = 0;
    const auto first = arrivals(subscriber, duplicates);
    int lost = 0;
    for (int n = 1; n <= stored; ++n)
        lost += first.count(n) == 0 ? 1 : 0;
    if (!drained) {
        std::printf("backlog of %d readings: not drained in 120 s; lost %d\n", kBacklog, lost);
        return;
    }
    const double took = std::chrono::duration<double>(*drained - start).count();
    std::printf("backlog of %d readings drained in %.2f s: %.0f readings a second, with %d live "
                "readings meanwhile; lost %d, duplicates %zu (goal: at least 5000 a second)\n",
                kBacklog, took, kBacklog / took, stored - kBacklog, lost, duplicates);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!testing::brokerInstalled()) {
        std::printf("no MQTT broker at %s (Debian package mosquitto)\n", testing::kBrokerProgram);
        return 1;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::filesystem::path folder = testing::makeTempFolder("ampertrace-bench-publish");
    {
        testing::TestBroker broker(folder / "broker");
        if (!broker.start({false, {}, {}, {}})) {
            std::printf("the broker did not start:\n%s\n", broker.log().c_str());
            return 1;
        }
        latencyAtTheLineLimit(folder, broker, seconds);
        backlogDrain(folder, broker);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
