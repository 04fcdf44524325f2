#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace velmora::benchmarks {

// CPU time of this thread, in milliseconds: the machine is shared, so wall time also counts the waits
// for a core.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The resident set of this process, in KiB (0 where /proc cannot be read).
inline qint64 residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4 : 0;
}

// A few turns of the event loop: posted layouts, polishes and deferred loads land.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What a frame repaints: the widget and its children over what is behind it (no window background of
// its own).
inline void render(QWidget &widget, QImage &image)
{
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
}

// The median and the slowest of the times measured, as the benchmark's "p50_ms" and "max_ms".
inline void reportMedianAndMax(benchmark::State &state, std::vector<double> milliseconds)
{
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["max_ms"] = milliseconds.back();
}

} // namespace velmora::benchmarks
