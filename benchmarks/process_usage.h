#pragma once

// What a process has spent, for the benchmarks' figures: CPU seconds and resident memory (Linux).

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/resource.h>
#include <unistd.h>

namespace velmora::benchmarks {

// CPU seconds (user and system) this process has used so far.
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The fields of another process's /proc/<pid>/stat after its command name (which is in parentheses and may
// hold spaces), from the state on; empty when it is gone.
inline QList<QByteArray> statFieldsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

// CPU seconds (user and system) another process has used so far; 0 when it is gone.
inline double cpuSecondsOf(qint64 pid)
{
    const QList<QByteArray> fields = statFieldsOf(pid);
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble(); // utime, stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The minor page faults another process has taken so far (pages touched for the first time, mostly);
// 0 when it is gone.
inline double minorFaultsOf(qint64 pid)
{
    return statFieldsOf(pid).value(7).toDouble(); // minflt
}

// This process's resident memory now, in MiB.
inline double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong() * sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Another process's resident memory now, in MiB; 0 when it is gone.
inline double residentMiBOf(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong() * sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

} // namespace velmora::benchmarks
