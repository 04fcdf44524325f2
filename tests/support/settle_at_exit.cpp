/*
 * Waits until the shared file writer and the preferences writes are idle, then drains the
 * application's event queue.
 */
#include "support/settle_at_exit.h"

#include "core/storage/platform_preferences.h"
#include "core/storage/queued_file_writer.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

namespace velmora::testing {

void settleWorkAtExit()
{
    const auto settled = [] {
        return storage::QueuedFileWriter::shared().isIdle() && !storage::PlatformPreferences::anyWriteUnderWay();
    };
    if (!QTest::qWaitFor(settled, 5000))
        std::fputs("File changes were still under way at exit\n", stderr);
    QCoreApplication::processEvents();
    // Outside a running event loop processEvents() leaves deferred deletions queued, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace velmora::testing
