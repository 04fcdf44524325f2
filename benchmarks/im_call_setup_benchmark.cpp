// Call set-up between two real clients, each a process with its own profile (tests/support/chat_client),
// over loopback through the test service's SFU on the WebRTC plug-in's synthetic devices: from the callee
// taking the call to the first decoded remote frame on each side, read on the machine's monotonic clock.
// Two calls to warm up, then the median and maximum of 20 calls, for the callee and for the caller.
//
// Run it in a private network namespace with the synthetic devices:
//   VELMORA_CAMERA=test-pattern VELMORA_MICROPHONE=sine VELMORA_WEBRTC_LOOPBACK_ONLY=1
//   tests/support/in_private_network.sh build/benchmarks/velmora_call_setup_benchmark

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

constexpr int kCalls = 20;

std::int64_t valueOf(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines) {
        if (line.startsWith(key + u' '))
            return line.mid(key.size() + 1).toLongLong();
    }
    throw std::runtime_error("no " + key.toStdString() + " in the reply");
}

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
    try {
        auto alice = benchmarks::seededClient(service, "alice", aliceProfile.path());
        auto bob = benchmarks::seededClient(service, "bob", bobProfile.path());
        alice->start();
        bob->start();
        std::vector<double> callee, caller, both;
        for (int i = -2; i < kCalls; ++i) {
            const QStringList started = alice->run(QStringLiteral("call-start 101 1"));
            const QString callId = started.constFirst().section(u' ', 1);
            // Both wait for the other's pictures from before the tap on.
            alice->post(QStringLiteral("call-media 1"));
            const std::int64_t acceptedAt = valueOf(bob->run(QStringLiteral("call-accept ") + callId), u"accepted"_qs);
            const std::int64_t bobFirst = valueOf(bob->run(QStringLiteral("call-media 1"), std::chrono::seconds(40)), u"first"_qs);
            const std::int64_t aliceFirst = valueOf(alice->finish(std::chrono::seconds(40)), u"first"_qs);
            alice->run(QStringLiteral("call-hangup"));
            bob->run(QStringLiteral("call-ended"));
            if (i < 0)
                continue;
            callee.push_back(double(bobFirst - acceptedAt) / 1e6);
            caller.push_back(double(aliceFirst - acceptedAt) / 1e6);
            both.push_back(double(std::max(aliceFirst, bobFirst) - acceptedAt) / 1e6);
        }
        std::printf("call set-up through the SFU, %d calls, from the callee's tap to the first remote frame:\n", kCalls);
        std::printf("  callee: median %.1f ms, max %.1f ms\n", percentile(callee, 0.5),
                    *std::max_element(callee.begin(), callee.end()));
        std::printf("  caller: median %.1f ms, max %.1f ms\n", percentile(caller, 0.5),
                    *std::max_element(caller.begin(), caller.end()));
        std::printf("  both sides: median %.1f ms, max %.1f ms\n", percentile(both, 0.5),
                    *std::max_element(both.begin(), both.end()));
        benchmarks::printFigure("call_setup.callee.median_ms", percentile(callee, 0.5));
        benchmarks::printFigure("call_setup.caller.median_ms", percentile(caller, 0.5));
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
