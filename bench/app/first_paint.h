// Start-up timing in a child process: the parent notes the time before it
// starts the child; the child says "painted" on its standard output once its
// window has been painted for the first time, then ends.
#pragma once

#include "bench/support/process_memory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace ampertrace::bench
{

inline long residentKb()
{
    return processMemoryKb();
}

// Runs the event loop for `ms` milliseconds.
inline void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reports the first paint of `window`, then calls `after` (by default: quit).
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(
        QWidget &window, std::function<void()> after = [] { QCoreApplication::quit(); })
        : m_window(window), m_after(std::move(after))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The first paint of the window or of any widget in it.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && !m_seen && widget && widget->window() == &m_window) {
            m_seen = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // Once this paint is done and on its way to the screen.
            QTimer::singleShot(0, this, [this] {
                std::printf("painted %ld\n", residentKb());
                std::fflush(stdout);
                m_after();
            });
        }
        return false;
    }

private:
    QWidget &m_window;
    std::function<void()> m_after;
    bool m_seen = false;
};

} // namespace ampertrace::bench
