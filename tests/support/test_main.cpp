// Main of every test executable: a QApplication on the offscreen platform (unless the environment
// chooses another) so that widgets, timers and coroutines have an event loop, and the network backend
// linked in instead of the network library that the module opens beside the client.

#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "core/storage/queued_file_writer.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    velmora::network::useHttpBackend(velmora_http_backend());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // File changes the tests left under way finish, and what they left queued (deleteLater, queued
    // calls) runs now, so the sanitizer build's leak check at exit reports only what nothing would ever
    // free.
    if (!QTest::qWaitFor([] { return velmora::storage::QueuedFileWriter::shared().isIdle(); }, 5000))
        std::fputs("File changes were still under way at exit\n", stderr);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
