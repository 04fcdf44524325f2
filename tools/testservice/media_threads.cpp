#include <glib.h>

#include "media_threads.h"

#include <QDir>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace velmora::testservice {
namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

void settleMediaThreads()
{
    using namespace std::chrono_literals;
    g_thread_pool_set_max_unused_threads(0);
    g_thread_pool_stop_unused_threads();
    // The count of the process's threads settles once the ending ones are gone.
    constexpr int kSteadyPolls = 10;
    constexpr qint64 kLimitMs = 5000;
    QElapsedTimer waited;
    waited.start();
    int last = threadCount();
    for (int steady = 0; steady < kSteadyPolls && waited.elapsed() < kLimitMs;) {
        std::this_thread::sleep_for(10ms);
        const int now = threadCount();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

} // namespace velmora::testservice
