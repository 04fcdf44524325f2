#include "core/async/run_on_worker.h"

namespace velmora::async {

QThreadPool &bulkWorkerPool()
{
    // Never deleted: its thread may still be finishing a piece of work while the process exits.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("bulkWorker"));
        made->setMaxThreadCount(1);
        // The thread stays, and the heap it warmed with it.
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

} // namespace velmora::async
