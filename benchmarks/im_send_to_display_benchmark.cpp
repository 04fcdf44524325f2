// Send to display between two real clients, each a process with its own profile
// (tests/support/chat_client), over loopback against tools/testservice: from the Enter key in bob's
// composer to the row in alice's open chat, both read on the machine's monotonic clock. Ten rounds to
// warm up, then the median, 99th percentile and maximum of 200 messages.

#include "figure.h"
#include "percentile.h"
#include "seeded_client.h"

#include "support/chat_client/chat_client_process.h"
#include "support/test_service_launcher.h"

#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using velmora::benchmarks::percentile;

namespace {

constexpr int kMessages = 200;

} // namespace

int main(int argc, char **argv)
{
    using namespace velmora;
    QCoreApplication application(argc, argv);
    network::useHttpBackend(velmora_http_backend());
    testing::TestServiceLauncher service;
    service.start();
    QTemporaryDir aliceProfile;
    QTemporaryDir bobProfile;
    const QString chat = QStringLiteral("/im/chat/101");
    try {
        auto alice = benchmarks::seededClient(service, "alice", aliceProfile.path(), chat);
        auto bob = benchmarks::seededClient(service, "bob", bobProfile.path(), chat);
        alice->start();
        bob->start();
        std::vector<double> millis;
        for (int i = -10; i < kMessages; ++i) {
            const QString text = QStringLiteral("送达测试 %1").arg(i);
            alice->post(QStringLiteral("await-row ") + text);
            const std::int64_t pressedAt = bob->send(text);
            QStringList seen = alice->finish();
            const std::int64_t seenAt = seen.constFirst().section(u' ', 1).toLongLong();
            if (i >= 0)
                millis.push_back(double(seenAt - pressedAt) / 1e6);
        }
        std::printf("send to display over loopback, %d messages: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    kMessages, percentile(millis, 0.5), percentile(millis, 0.99),
                    *std::max_element(millis.begin(), millis.end()));
        benchmarks::printFigure("send_to_display.median_ms", percentile(millis, 0.5));
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
