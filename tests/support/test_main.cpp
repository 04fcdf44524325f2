// Main of every test executable: a QApplication on the offscreen platform (unless the environment
// chooses another) so that widgets, timers and coroutines have an event loop, and the network backend
// linked in instead of the network library that the module opens beside the client.

#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "support/settle_at_exit.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    velmora::network::useHttpBackend(velmora_http_backend());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    velmora::testing::settleWorkAtExit();
    return result;
}
