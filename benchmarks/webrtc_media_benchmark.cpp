// WebRTC media over loopback in this process, on the plug-in's synthetic devices (a 320x240 test pattern
// at 15 frames per second), through the plug-in interface:
// - first frame: from creating the offer to the first decoded remote frame reaching a sink, 20 runs of a
//   fresh pair of peer connections; prints the median and the slowest;
// - nine streams: nine pairs, each remote stream painted in its own renderer; prints the process's CPU
//   time per second of video (senders' encoders included, so an upper bound for the receiving side), the
//   frames painted, and the resident memory the pairs added per peer connection.
// Run it in a private network namespace (tests/support/in_private_network.sh) with QT_QPA_PLATFORM=offscreen.

#include "percentile.h"

#include "core/webrtc/video_renderer.h"
#include "core/webrtc/video_sink.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"
#include "support/wait_for.h"
#include "webrtc/loopback_pair.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTest>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

using velmora::benchmarks::percentile;
namespace api = velmora::webrtc;

namespace {

constexpr int kRuns = 20;
constexpr int kStreams = 9;
constexpr int kMeasureSeconds = 10;

class FirstFrame : public api::VideoSink
{
public:
    void onFrame(const QImage &) override { arrived = true; }
    std::atomic<bool> arrived = false;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

QJsonObject pattern()
{
    return {{"video", QJsonObject{{"width", 320}, {"height", 240}, {"frameRate", 15}}}};
}

void firstFrame(velmora::plugins::WebRtcService &service)
{
    std::vector<double> millis;
    for (int run = 0; run < kRuns + 2; ++run) {
        const api::MediaStreamPtr local = velmora::testing::waitFor(service.getUserMedia(pattern()));
        velmora::testing::LoopbackPair pair(service);
        pair.caller->addTrack(local->videoTracks().front(), {QStringLiteral("591u1")});
        auto sink = std::make_shared<FirstFrame>();
        pair.callee->events.onTrack = [sink](const api::TrackEvent &event) { event.track->addVideoSink(sink); };
        QElapsedTimer clock;
        clock.start();
        velmora::testing::waitFor(pair.negotiate());
        if (!QTest::qWaitFor([&] { return sink->arrived.load(); }, 10000)) {
            std::fprintf(stderr, "run %d: no frame\n", run);
            continue;
        }
        if (run >= 2) // two runs to warm up
            millis.push_back(double(clock.nsecsElapsed()) / 1e6);
        local->stopAll();
    }
    if (millis.empty())
        return;
    std::printf("offer to first decoded remote frame over %zu runs: median %.1f ms, p90 %.1f ms, max %.1f ms\n",
                millis.size(), percentile(millis, 0.5), percentile(millis, 0.9), percentile(millis, 1.0));
}

void nineStreams(velmora::plugins::WebRtcService &service)
{
    const double before = residentMiB();
    std::vector<std::unique_ptr<velmora::testing::LoopbackPair>> pairs;
    std::vector<api::MediaStreamPtr> locals;
    std::vector<std::unique_ptr<api::VideoRenderer>> renderers;
    for (int i = 0; i < kStreams; ++i) {
        locals.push_back(velmora::testing::waitFor(service.getUserMedia(pattern())));
        auto pair = std::make_unique<velmora::testing::LoopbackPair>(service);
        pair->caller->addTrack(locals.back()->videoTracks().front(), {QStringLiteral("591u%1").arg(i + 1)});
        auto renderer = std::make_unique<api::VideoRenderer>();
        renderer->resize(320, 240);
        renderer->show();
        api::VideoRenderer *shown = renderer.get();
        pair->callee->events.onTrack = [shown](const api::TrackEvent &event) {
            if (!event.streams.empty())
                shown->setStream(event.streams.front());
        };
        velmora::testing::waitFor(pair->negotiate());
        pairs.push_back(std::move(pair));
        renderers.push_back(std::move(renderer));
    }
    QTest::qWait(3000); // ramp-up of the encoders
    quint64 framesBefore = 0;
    for (const auto &renderer : renderers)
        framesBefore += renderer->framesShown();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(kMeasureSeconds * 1000);
    const double wall = double(clock.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    quint64 framesAfter = 0;
    for (const auto &renderer : renderers)
        framesAfter += renderer->framesShown();
    const double after = residentMiB();
    std::printf("nine 320x240 streams at 15 fps: %.2f s of CPU per second of video (senders included), "
                "%.1f frames painted per second per renderer\n",
                cpu / wall, double(framesAfter - framesBefore) / wall / kStreams);
    std::printf("resident memory: %.1f MiB before, %.1f MiB with nine pairs: %.1f MiB per peer connection\n", before,
                after, (after - before) / (2 * kStreams));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    velmora::plugins::WebRtcService service(nullptr, [] {
        return std::make_shared<velmora::plugins::WebRtcEngine>(velmora::plugins::MediaSettings::synthetic());
    });
    firstFrame(service);
    nineStreams(service);
    return 0;
}
