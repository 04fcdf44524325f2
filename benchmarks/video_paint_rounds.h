#pragma once

#include "process_usage.h"

#include "core/webrtc/video_renderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

namespace velmora::benchmarks {

// CPU time of this thread, in milliseconds.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What rounds of video frames cost a page: each paint's time, the wall time and this process's CPU time.
struct VideoPaintRounds
{
    std::vector<double> paintMs;
    // The same paints in this thread's CPU time: on a busy machine the wall time also counts the waits for
    // a core.
    std::vector<double> paintCpuMs;
    double seconds = 0;
    double cpuSeconds = 0;
};

// For `seconds` at `fps` rounds per second: `push(round)` hands every stream its next frame, the frames
// land, `paint()` paints (timed), and the process idles until the next round is due, as a client between
// frames.
inline VideoPaintRounds runVideoPaintRounds(int fps, int seconds, const std::function<void(int)> &push,
                                            const std::function<void()> &paint)
{
    VideoPaintRounds result;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = cpuSeconds();
    for (int round = 0; round < fps * seconds; ++round) {
        push(round);
        QCoreApplication::processEvents();
        // The frames land now rather than at the renderers' next tick; the repaints they ask for are the
        // timed paint's.
        webrtc::handOverWaitingFrames();
        QElapsedTimer painting;
        painting.start();
        const double cpuBefore = threadCpuMs();
        paint();
        result.paintCpuMs.push_back(threadCpuMs() - cpuBefore);
        result.paintMs.push_back(double(painting.nsecsElapsed()) / 1e6);
        const qint64 due = qint64(round + 1) * 1000 / fps;
        if (const qint64 wait = due - wall.elapsed(); wait > 0) {
            QEventLoop idle;
            QTimer::singleShot(std::chrono::milliseconds(wait), &idle, &QEventLoop::quit);
            idle.exec();
        }
    }
    result.seconds = double(wall.nsecsElapsed()) / 1e9;
    result.cpuSeconds = cpuSeconds() - cpuStart;
    return result;
}

} // namespace velmora::benchmarks
