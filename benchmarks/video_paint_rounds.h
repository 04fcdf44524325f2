#pragma once

#include "process_usage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

namespace velmora::benchmarks {

// What rounds of video frames cost a page: each paint's time, the wall time and this process's CPU time.
struct VideoPaintRounds
{
    std::vector<double> paintMs;
    double seconds = 0;
    double cpuSeconds = 0;
};

// For `seconds` at `fps` rounds per second: `push(round)` hands every stream its next frame, the frames
// land, the page is repainted synchronously (timed), and the process idles until the next round is due,
// as a client between frames.
inline VideoPaintRounds runVideoPaintRounds(QWidget &page, int fps, int seconds, const std::function<void(int)> &push)
{
    VideoPaintRounds result;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = cpuSeconds();
    for (int round = 0; round < fps * seconds; ++round) {
        push(round);
        QCoreApplication::processEvents();
        QElapsedTimer paint;
        paint.start();
        page.repaint();
        result.paintMs.push_back(double(paint.nsecsElapsed()) / 1e6);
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
