// A one-to-one video call between two real clients (tests/support/chat_client processes) through the test
// service's SFU on the WebRTC plug-in's synthetic devices, at steady state: once both sides show the
// other's pictures and 3 s have passed, each client's CPU time per second over 10 s, its minor page faults
// per second (memory touched for the first time: what a frame path that allocates per frame pays) and its
// resident memory, and where the CPU time goes by thread: encoding (libwebrtc's encoder queues), decoding
// (its decoding queues) and the main thread, which paints the call page (and runs the rest of the client).
//
// Run it in a private network namespace with the synthetic devices:
//   VELMORA_CAMERA=test-pattern VELMORA_MICROPHONE=sine VELMORA_WEBRTC_LOOPBACK_ONLY=1
//   tests/support/in_private_network.sh build/benchmarks/velmora_call_steady_benchmark

#include "figure.h"
#include "process_usage.h"
#include "seeded_client.h"
#include "thread_usage.h"

#include "support/chat_client/chat_client_process.h"
#include "support/test_service_launcher.h"

#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using velmora::benchmarks::cpuSecondsByThread;

constexpr auto kWarmUp = 3s;
constexpr auto kMeasured = 10s;

struct Spent
{
    double total = 0;
    double encoding = 0;
    double decoding = 0;
    double mainThread = 0;
    std::vector<std::pair<double, QString>> byThread; // CPU seconds per second, most first
};

Spent spentBetween(const std::map<QString, double> &before, const std::map<QString, double> &after, double seconds)
{
    Spent spent;
    for (const auto &[name, cpu] : after) {
        const auto earlier = before.find(name);
        const double perSecond = (cpu - (earlier == before.end() ? 0.0 : earlier->second)) / seconds;
        spent.total += perSecond;
        if (name.contains(u"Encod", Qt::CaseInsensitive))
            spent.encoding += perSecond;
        else if (name.contains(u"Decod", Qt::CaseInsensitive))
            spent.decoding += perSecond;
        else if (name == velmora::benchmarks::kMainThread)
            spent.mainThread += perSecond;
        if (perSecond >= 0.005)
            spent.byThread.emplace_back(perSecond, name);
    }
    std::sort(spent.byThread.rbegin(), spent.byThread.rend());
    return spent;
}

void print(const char *side, const Spent &spent, double faultsPerSecond, double residentMiB)
{
    std::printf("  %s: %.3f CPU s per s, %.0f page faults per s, %.1f MiB resident; encoding %.3f, decoding %.3f, "
                "main thread (painting) %.3f\n",
                side, spent.total, faultsPerSecond, residentMiB, spent.encoding, spent.decoding, spent.mainThread);
    std::printf("    by thread:");
    for (const auto &[perSecond, name] : spent.byThread)
        std::printf(" %s %.3f;", qPrintable(name), perSecond);
    std::printf("\n");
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
        const QStringList started = alice->run(QStringLiteral("call-start 101 1"));
        const QString callId = started.constFirst().section(u' ', 1);
        alice->post(QStringLiteral("call-media 1"));
        bob->run(QStringLiteral("call-accept ") + callId);
        bob->run(QStringLiteral("call-media 1"), 40s);
        alice->finish(40s);
        std::this_thread::sleep_for(kWarmUp);

        const auto aliceBefore = cpuSecondsByThread(alice->processId());
        const auto bobBefore = cpuSecondsByThread(bob->processId());
        const double aliceFaultsBefore = benchmarks::minorFaultsOf(alice->processId());
        const double bobFaultsBefore = benchmarks::minorFaultsOf(bob->processId());
        const auto from = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kMeasured);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        const Spent aliceSpent = spentBetween(aliceBefore, cpuSecondsByThread(alice->processId()), seconds);
        const Spent bobSpent = spentBetween(bobBefore, cpuSecondsByThread(bob->processId()), seconds);
        const double aliceFaults = (benchmarks::minorFaultsOf(alice->processId()) - aliceFaultsBefore) / seconds;
        const double bobFaults = (benchmarks::minorFaultsOf(bob->processId()) - bobFaultsBefore) / seconds;

        std::printf("one-to-one video call through the SFU at steady state, %.1f s measured:\n", seconds);
        const double aliceResident = benchmarks::residentMiBOf(alice->processId());
        const double bobResident = benchmarks::residentMiBOf(bob->processId());
        print("caller", aliceSpent, aliceFaults, aliceResident);
        print("callee", bobSpent, bobFaults, bobResident);
        benchmarks::printFigure("call_steady.cpu_cores", std::max(aliceSpent.total, bobSpent.total));
        benchmarks::printFigure("call_steady.faults_per_s", std::max(aliceFaults, bobFaults));
        benchmarks::printFigure("call_steady.resident_mib", std::max(aliceResident, bobResident));
        alice->run(QStringLiteral("call-hangup"));
        bob->run(QStringLiteral("call-ended"));
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
