// The test service's SFU forwarding a room of four members, each sending a 320x240 picture at 15 frames per
// second (VP8) and a tone (Opus) from a peer on GStreamer's webrtcbin in this process: the service's CPU
// time per second of wall time while it forwards, and each forwarded packet's latency from the
// publisher's payloader to a subscriber's receiver, both on the machine's monotonic clock. The same
// latency between two such peers connected directly is the baseline: the SFU adds the difference.
// Run it in a network namespace with only loopback (tests/support/in_private_network.sh).

#include "figure.h"
#include "percentile.h"
#include "process_usage.h"

#include "support/test_service_launcher.h"
#include "support/wait_for.h"
#include "support/webrtc_peer/webrtc_test_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <vector>
using velmora::benchmarks::percentile;
using velmora::testing::WebRtcTestPeer;

using velmora::benchmarks::cpuSecondsOf;

namespace {

// Packets are timed by a LatencyLog hooked into the peers: the send hook stores a monotonic time
// under the packet's SSRC and sequence number, and the receive hook looks the same pair up and
// keeps the difference. main does this twice, first for two directly paired peers and then for
// four members joined through the service. Each time it waits for the connection, lets it warm up,
// and opens the measuring window around a spin of the event loop. The service's CPU time is read
// from outside, by process id, around the second window.
constexpr int kWarmUpMs = 3000;
constexpr int kMeasureMs = 10000;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keeps this thread's event loop served for the whole interval, which a plain sleep would not. The
// 1 ms pauses keep the loop from occupying a core, and the last pass can overrun the interval
// slightly.
void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// The predicate is tested before the clock, so a condition that already holds returns true without
// handling an event.
template<typename Predicate>
bool spinUntil(Predicate done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// When each packet left its publisher's payloader, and the latency of each arrival while measuring.
class LatencyLog
{
public:
    // The hooks keep a pointer to this log, so it has to outlive the peers it watches; main
    // declares it before them for that reason.
    void watch(WebRtcTestPeer &peer)
    {
        peer.onPacketSent = [this](quint32 ssrc, quint16 sequence) {
            std::lock_guard lock(m_mutex);
            // Recorded during warm-up too, so a packet sent just before the window opens still has
            // its start time when it arrives inside it. When a 16-bit sequence number comes round
            // again, the newer time replaces the older.
            m_sentAt[key(ssrc, sequence)] = nowNs();
        };
        peer.onPacketReceived = [this](quint32 ssrc, quint16 sequence) {
            // Read before the lock is taken, so that waiting for the mutex does not count as
            // latency.
            const std::int64_t now = nowNs();
            if (!m_measuring)
                return;
            std::lock_guard lock(m_mutex);
            const auto it = m_sentAt.find(key(ssrc, sequence));
            if (it != m_sentAt.end())
                m_millis.push_back(double(now - it->second) / 1e6);
        };
    }
    void measure(bool on) { m_measuring = on; }
    std::vector<double> millis()
    {
        // The copy is made under the lock, so the hooks can go on appending while the caller works
        // out percentiles.
        std::lock_guard lock(m_mutex);
        return m_millis;
    }

private:
    // The sequence number fills the low 16 bits and the SSRC the 32 bits above, so two different
    // pairs cannot share a key: SSRC 2 with sequence 5 gives 2 * 65536 + 5 = 131077.
    static std::uint64_t key(quint32 ssrc, quint16 sequence) { return (std::uint64_t(ssrc) << 16) | sequence; }

    std::mutex m_mutex;
    std::unordered_map<std::uint64_t, std::int64_t> m_sentAt;
    std::vector<double> m_millis;
    std::atomic<bool> m_measuring{false};
};

void printLatency(const char *what, const std::vector<double> &millis)
{
    // percentile subtracts one from the sample count and indexes the result, so an empty list must
    // not reach it.
    if (millis.empty()) {
        std::printf("%s: no packets\n", what);
        return;
    }
    std::printf("%s: %zu packets, median %.2f ms, p99 %.2f ms\n", what, millis.size(), percentile(millis, 0.5),
                percentile(millis, 0.99));
}

} // namespace

int main(int argc, char **argv)
{
    using namespace velmora::testing;
    QCoreApplication application(argc, argv);

    // Baseline: two peers straight to each other.
    std::vector<double> direct;
    {
        // This scope destroys the direct peers before the service starts, so they do not run
        // alongside the second measurement.
        LatencyLog log;
        WebRtcTestPeer first(QStringLiteral("first"));
        WebRtcTestPeer second(QStringLiteral("second"));
        log.watch(first);
        log.watch(second);
        first.pairWith(second);
        if (!spinUntil([&] { return first.connectionState() == u"connected" && second.connectionState() == u"connected"; },
                       20000)) {
            std::fprintf(stderr, "the direct peers did not connect\n");
            return 1;
        }
        spin(kWarmUpMs);
        log.measure(true);
        spin(kMeasureMs);
        log.measure(false);
        direct = log.millis();
    }

    TestServiceLauncher service;
    service.start();
    LatencyLog log;
    std::vector<std::unique_ptr<WebRtcTestPeer>> peers;
    const SeedUser members[] = {kAlice, kBob, kCarol, kDave};
    for (const SeedUser &user : members) {
        const QString access =
            velmora::testing::waitFor(service.login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        const QJsonObject session = velmora::testing::waitFor(service.sfuSession(access, kProductGroup, QStringLiteral("bench")));
        QUrl url(session.value("ws_url").toString());
        QUrlQuery query(url);
        // The token is added to the query parsed from the URL, so parameters already in ws_url are
        // kept.
        query.addQueryItem(QStringLiteral("token"), session.value("token").toString());
        url.setQuery(query);
        auto peer = std::make_unique<WebRtcTestPeer>(QString::fromLatin1(user.userName));
        // The hooks are set before connecting, so the first packets are logged as well.
        log.watch(*peer);
        peer->connectTo(url);
        peers.push_back(std::move(peer));
    }
    const bool flowing = spinUntil(
        [&] {
            for (const auto &peer : peers) {
                // Each of the four members should receive the streams of the other three.
                if (peer->receivedStreams().size() != 3)
                    return false;
            }
            return true;
        },
        30000);
    if (!flowing) {
        std::fprintf(stderr, "the room's media did not reach every member\n");
        return 1;
    }
    spin(kWarmUpMs);
    // The reading is a running total, so subtracting this one leaves start-up, sign-in and warm-up
    // out of the result.
    const double cpuBefore = cpuSecondsOf(service.processId());
    QElapsedTimer wall;
    wall.start();
    log.measure(true);
    spin(kMeasureMs);
    log.measure(false);
    const double cpu = cpuSecondsOf(service.processId()) - cpuBefore;
    const double seconds = double(wall.elapsed()) / 1000;

    const std::vector<double> throughSfu = log.millis();
    std::printf("SFU, 4 members each sending 320x240 VP8 at 15 fps and Opus, %.1f s:\n", seconds);
    // With 0.5 s of CPU time over 10 s, this prints 50.0 ms per second and 5.0 % of one core.
    std::printf("service CPU time: %.1f ms per second (%.1f %% of one core)\n", cpu / seconds * 1000,
                cpu / seconds * 100);
    // Samples are arrivals, so one published packet that reaches three subscribers counts three
    // times.
    std::printf("forwarded packets per second: %.0f\n", double(throughSfu.size()) / seconds);
    printLatency("publisher to subscriber through the SFU", throughSfu);
    printLatency("publisher to subscriber directly (baseline)", direct);
    if (!throughSfu.empty() && !direct.empty()) {
        // These are differences between the two runs' percentiles, not percentiles of per-packet
        // differences, as no packet travels both ways.
        std::printf("added by the SFU: median %.2f ms, p99 %.2f ms\n",
                    percentile(throughSfu, 0.5) - percentile(direct, 0.5),
                    percentile(throughSfu, 0.99) - percentile(direct, 0.99));
        velmora::benchmarks::printFigure("sfu.added.median_ms", percentile(throughSfu, 0.5) - percentile(direct, 0.5));
        velmora::benchmarks::printFigure("sfu.added.p99_ms", percentile(throughSfu, 0.99) - percentile(direct, 0.99));
    }
    velmora::benchmarks::printFigure("sfu.cpu_cores", cpu / seconds);
    return 0;
}
