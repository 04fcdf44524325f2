#pragma once

// What each thread of a process has spent, grouped by thread name (Linux), for the benchmarks that say
// where a process's CPU time goes: libwebrtc names its threads after their queues ("EncoderQueue",
// "DecodingQueue", ...), and the process's main thread paints.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <map>

#include <unistd.h>

namespace velmora::benchmarks {

// The name the main thread is grouped under.
inline const QString kMainThread = QStringLiteral("(main thread)");

// CPU seconds (user and system) per thread name of process `pid` so far; threads of one name are added up.
inline std::map<QString, double> cpuSecondsByThread(qint64 pid)
{
    std::map<QString, double> seconds;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + u'/' + tid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // the thread has just ended
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QString name = tid == QString::number(pid) ? kMainThread : QString::fromUtf8(line.mid(open + 1, close - open - 1));
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        seconds[name] += (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

} // namespace velmora::benchmarks
