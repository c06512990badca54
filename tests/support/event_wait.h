// Waiting in tests the way an idle program waits: the event loop runs and is
// woken by each event, never sleeping through a burst of arrivals.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace ampertrace::testing
{

// Runs the event loop until `done` holds or `ms` milliseconds have passed;
// returns whether `done` holds.
template <typename Predicate> bool waitUntil(Predicate done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    poll.start();
    if (!done())
        loop.exec();
    return done();
}

template <typename Predicate> bool waitUntil(Predicate done, std::chrono::milliseconds limit)
{
    return waitUntil(done, static_cast<int>(limit.count()));
}

// Runs the event loop for `ms` milliseconds.
inline void runEventsFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

inline void runEventsFor(std::chrono::milliseconds time)
{
    runEventsFor(static_cast<int>(time.count()));
}

} // namespace ampertrace::testing
