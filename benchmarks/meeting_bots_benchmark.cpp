// One meeting peer (this process) in a call with eight bots of the test service's SFU, each sending a
// 320x240 VP8 stream at 15 frames per second and Opus audio (tools/testservice/README.md, "Bots"). The
// peer sends nothing (microphone and camera off) and hands every decoded frame to a sink, as a renderer
// would get it:
// - connect to the eighth stream: from connect() to the moment each of the eight bots' streams has
//   delivered a decoded frame, 10 runs after a warm-up; prints the median and the slowest;
// - steady state: this process's CPU time per second and resident memory with the eight streams
//   flowing, and the frames decoded per second; the service's CPU time for the eight bots and the
//   forwarding, for comparison.
// Run it in a private network namespace: tests/support/in_private_network.sh build/benchmarks/...

#include "figure.h"
#include "percentile.h"
#include "process_usage.h"

#include "core/log/log.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "support/meeting_member_frames.h"
#include "features/meeting/application/meeting_sfu_peer.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"
#include "support/test_service_launcher.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

using velmora::benchmarks::cpuSeconds;
using velmora::benchmarks::cpuSecondsOf;
using velmora::benchmarks::percentile;
using velmora::benchmarks::residentMiB;
using velmora::testing::MeetingMemberFrames;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;
namespace vw = velmora::webrtc;

namespace {

constexpr int kBots = 8;
constexpr int kRuns = 10;
constexpr int kSettleSeconds = 3;
constexpr int kMeasureSeconds = 10;

// One connected peer and the frames decoded of each member's video.
struct MeetingUnderTest
{
    std::shared_ptr<velmora::meeting::MeetingSfuPeer> peer;
    MeetingMemberFrames frames;
};

class Benchmark
{
public:
    Benchmark()
    {
        m_service.start();
    }

    // A new session of Alice in the call's room, and the peer connected on it.
    std::unique_ptr<MeetingUnderTest> connect()
    {
        const QString access = vt::waitFor(m_service.login(u"alice"_s, u"alice-password"_s));
        const auto session = velmora::webrtc::ImSfuSession::fromJson(
            vt::waitFor(m_service.sfuSession(access, vt::kProductGroup, u"bench"_s)));
        auto meeting = std::make_unique<MeetingUnderTest>();
        meeting->peer = velmora::meeting::MeetingSfuPeer::create(&m_webRtc, vw::openImSfuWebSocket, session);
        velmora::meeting::MeetingSfuConnectOptions options;
        options.wantVideo = true;
        options.localUserId = vt::kAlice.id;
        MeetingUnderTest *raw = meeting.get();
        options.onChanged = [raw] { raw->frames.watch(*raw->peer); };
        vt::waitFor(meeting->peer->connect(std::move(options)), std::chrono::seconds(25));
        return meeting;
    }

    void addBots()
    {
        vt::waitFor(m_service.reset());
        const QJsonObject added = vt::waitFor(m_service.sfuControl(
            u"bots"_s, {{u"room"_s, u"%1:bench"_s.arg(vt::kProductGroup)}, {u"count"_s, kBots}}));
        if (added.value(u"bots"_s).toArray().size() != kBots)
            throw std::runtime_error("the bots were not added");
    }

    void connectToEighthStream()
    {
        std::vector<double> millis;
        for (int run = 0; run <= kRuns; ++run) { // run 0 warms up
            addBots();
            QElapsedTimer clock;
            clock.start();
            auto meeting = connect();
            if (!QTest::qWaitFor([&] { return meeting->frames.membersWithFrames() == kBots; }, 20000)) {
                std::fprintf(stderr, "run %d: %d of %d streams with a frame\n", run, meeting->frames.membersWithFrames(), kBots);
            } else if (run > 0) {
                millis.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
            vt::waitFor(meeting->peer->dispose());
        }
        if (millis.empty())
            return;
        std::printf("connect() to a decoded frame of all %d bots over %zu runs: median %.0f ms, max %.0f ms\n", kBots,
                    millis.size(), percentile(millis, 0.5), percentile(millis, 1.0));
        velmora::benchmarks::printFigure("meeting_bots.connect.median_ms", percentile(millis, 0.5));
    }

    void steadyState(double residentAtStart)
    {
        addBots();
        auto meeting = connect();
        if (!QTest::qWaitFor([&] { return meeting->frames.membersWithFrames() == kBots; }, 20000)) {
            std::fprintf(stderr, "steady state: %d of %d streams with a frame\n", meeting->frames.membersWithFrames(), kBots);
            return;
        }
        QTest::qWait(kSettleSeconds * 1000);
        const double cpuBefore = cpuSeconds();
        const double serviceBefore = cpuSecondsOf(m_service.processId());
        const int framesBefore = meeting->frames.total();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(kMeasureSeconds * 1000);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = (cpuSeconds() - cpuBefore) / seconds;
        const double service = (cpuSecondsOf(m_service.processId()) - serviceBefore) / seconds;
        const double framesPerSecond = double(meeting->frames.total() - framesBefore) / seconds;
        std::printf("steady state with %d bots over %.0f s: this process %.3f CPU seconds per second, "
                    "%.0f frames decoded per second (%.1f per stream)\n",
                    kBots, seconds, cpu, framesPerSecond, framesPerSecond / kBots);
        std::printf("  resident memory %.1f MiB (%.1f MiB before the first meeting); the service (bots and "
                    "forwarding) %.3f CPU seconds per second\n",
                    residentMiB(), residentAtStart, service);
        velmora::benchmarks::printFigure("meeting_bots.cpu_cores", cpu);
        velmora::benchmarks::printFigure("meeting_bots.resident_mib", residentMiB());
        vt::waitFor(meeting->peer->dispose());
    }

private:
    vt::TestServiceLauncher m_service;
    velmora::plugins::WebRtcService m_webRtc{nullptr, [] {
        return std::make_shared<velmora::plugins::WebRtcEngine>(velmora::plugins::MediaSettings::synthetic());
    }};
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The network backend linked in, in place of the library that the module opens beside the client.
    velmora::network::useHttpBackend(velmora_http_backend());
    velmora::log::setSink([](const QString &) {}); // the peer's lines would only cost time here
    try {
        Benchmark benchmark;
        const double residentAtStart = residentMiB();
        benchmark.connectToEighthStream();
        benchmark.steadyState(residentAtStart);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "benchmark failed: %s\n", failure.what());
        return 1;
    }
    return 0;
}
