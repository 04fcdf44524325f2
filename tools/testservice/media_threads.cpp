#include <gst/gst.h>

#include "media_threads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace velmora::testservice {
namespace {

const QString kThreadsFolder = QStringLiteral("/proc/self/task");

QByteArray threadName(const QString &id)
{
    QFile comm(kThreadsFolder + QStringLiteral("/%1/comm").arg(id));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

QList<int> threadsWhere(const std::function<bool(const QByteArray &name)> &matches)
{
    QList<int> ids;
    for (const QString &id : QDir(kThreadsFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (matches(threadName(id)))
            ids.append(id.toInt());
    }
    return ids;
}

bool running(int thread)
{
    return QFile::exists(kThreadsFolder + QStringLiteral("/%1").arg(thread));
}

// The name a thread called `name` shows: the system keeps its first 15 bytes.
QByteArray shownName(QByteArray name)
{
    constexpr qsizetype kShownBytes = 15;
    name.truncate(kShownBytes);
    return name;
}

QByteArray objectName(gpointer object)
{
    gchar *name = gst_object_get_name(GST_OBJECT(object));
    QByteArray result(name);
    g_free(name);
    return result;
}

} // namespace

QList<int> webrtcbinThreads(GstElement *webrtcbin)
{
    // webrtcbin names its thread after itself, the ICE agent its thread after the agent.
    QList<QByteArray> names{shownName(objectName(webrtcbin) + ":pc")};
    GstObject *ice = nullptr;
    g_object_get(webrtcbin, "ice-agent", &ice, nullptr);
    if (ice) {
        names.append(shownName(objectName(ice)));
        gst_object_unref(ice);
    }
    return threadsWhere([&](const QByteArray &name) { return names.contains(name); });
}

void waitUntilEnded(const QList<int> &threads)
{
    using namespace std::chrono_literals;
    constexpr qint64 kLimitMs = 5000;
    QElapsedTimer waited;
    waited.start();
    QList<int> left = threads;
    while (!left.isEmpty()) {
        left.removeIf([](int thread) { return !running(thread); });
        if (left.isEmpty())
            return;
        if (waited.elapsed() >= kLimitMs)
            break;
        std::this_thread::sleep_for(1ms);
    }
    for (int thread : std::as_const(left)) {
        std::fprintf(stderr, "media thread %d (%s) still runs after %lld ms\n", thread,
                     threadName(QString::number(thread)).constData(), static_cast<long long>(kLimitMs));
    }
}

void endMediaThreads()
{
    // A pool thread whose work is over waits a moment for more and then joins the idle ones; with no idle
    // one kept, it ends instead, and those already idle end now.
    g_thread_pool_set_max_unused_threads(0);
    g_thread_pool_stop_unused_threads();
    // GLib names its pool threads "pool-<program>"; "pool-spawner" starts them and stays.
    waitUntilEnded(threadsWhere([](const QByteArray &name) {
        return name.startsWith("pool-") && name != "pool-spawner";
    }));
}

} // namespace velmora::testservice
