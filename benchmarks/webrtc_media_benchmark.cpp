// WebRTC media over loopback in this process, on the plug-in's synthetic devices (a 320x240 test pattern
// at 15 frames per second), through the plug-in interface:
// - first frame: from creating the offer to the first decoded remote frame reaching a sink, 20 runs of a
//   fresh pair of peer connections; prints the median and the slowest, and when ICE and DTLS connected
//   (--first-frame measures only this);
// - nine streams: nine peer connections receiving from a sending child process, each remote stream painted
//   in its own renderer; prints this process's CPU time per second of video (the sender's for comparison),
//   the frames painted, and the resident memory each receiving peer connection added.
// Run it in a private network namespace (tests/support/in_private_network.sh) with QT_QPA_PLATFORM=offscreen.

#include "figure.h"
#include "percentile.h"
#include "process_usage.h"

#include "core/async/fire_and_forget.h"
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>
using velmora::benchmarks::percentile;
namespace api = velmora::webrtc;

using velmora::benchmarks::cpuSeconds;
using velmora::benchmarks::residentMiB;

namespace {

// The program plays both ends of its connections. firstFrame negotiates a fresh pair inside the
// process for each run. nineStreams starts the same program as a sender and exchanges JSON
// messages with it through LineChannel, each carrying a stream number: the parent's start is
// answered with an offer, the parent returns an answer, and candidates travel both ways. Both ends
// keep one Side per stream, which holds back candidates that arrive too early. The CPU, memory and
// frame figures are differences between readings of running totals, taken around the measured
// period.
constexpr int kRuns = 20;
constexpr int kStreams = 9;
constexpr int kMeasureSeconds = 10;

class FirstFrame : public api::VideoSink
{
public:
    void onFrame(const api::VideoFramePtr &) override { arrived = true; }
    // Atomic, so a frame may be delivered on another thread than the one polling it in firstFrame.
    std::atomic<bool> arrived = false;
};

QJsonObject pattern()
{
    return {{"video", QJsonObject{{"width", 320}, {"height", 240}, {"frameRate", 15}}}};
}

void firstFrame(velmora::plugins::WebRtcService &service)
{
    std::vector<double> millis;
    std::vector<double> negotiated;
    std::vector<double> connected;
    std::vector<double> iceConnected;
    // A run that gets no frame is skipped and not repeated, so fewer than 20 samples can remain;
    // the printed count is the number actually kept.
    for (int run = 0; run < kRuns + 2; ++run) {
        const api::MediaStreamPtr local = velmora::testing::waitFor(service.getUserMedia(pattern()));
        velmora::testing::LoopbackPair pair(service);
        pair.caller->addTrack(local->videoTracks().front(), {QStringLiteral("591u1")});
        auto sink = std::make_shared<FirstFrame>();
        // Set before negotiation, so the sink is attached as soon as the track is announced. The
        // handler holds its own reference, which keeps the flag alive as long as the handler.
        pair.callee->events.onTrack = [sink](const api::TrackEvent &event) { event.track->addVideoSink(sink); };
        QElapsedTimer clock;
        // Capture and both peer connections already exist here, so their setup is not part of the
        // times.
        clock.start();
        double connectedAt = 0;
        double iceConnectedAt = 0;
        pair.callee->events.onIceConnectionStateChange = [&](api::IceConnectionState state) {
            // Only the first arrival in this state counts; 0 stands for not reached yet.
            if (state == api::IceConnectionState::connected && iceConnectedAt == 0)
                iceConnectedAt = double(clock.nsecsElapsed()) / 1e6;
        };
        pair.callee->events.onConnectionStateChange = [&](api::PeerConnectionState state) {
            if (state == api::PeerConnectionState::connected)
                connectedAt = double(clock.nsecsElapsed()) / 1e6;
        };
        velmora::testing::waitFor(pair.negotiate());
        const double negotiatedAt = double(clock.nsecsElapsed()) / 1e6;
        if (!QTest::qWaitFor([&] { return sink->arrived.load(); }, 10000)) {
            std::fprintf(stderr, "run %d: no frame\n", run);
            continue;
        }
        if (run >= 2) { // two runs to warm up
            millis.push_back(double(clock.nsecsElapsed()) / 1e6);
            negotiated.push_back(negotiatedAt);
            connected.push_back(connectedAt);
            iceConnected.push_back(iceConnectedAt);
        }
        local->stopAll();
    }
    if (millis.empty())
        return;
    std::printf("offer to first decoded remote frame over %zu runs: median %.1f ms, p90 %.1f ms, max %.1f ms\n",
                millis.size(), percentile(millis, 0.5), percentile(millis, 0.9), percentile(millis, 1.0));
    // All three times count from the same start, so they are points on one timeline and not
    // durations to add up. Each median is taken separately and may come from a different run.
    std::printf("  of which: answer applied at %.1f ms, ICE connected at %.1f ms, connected (DTLS) at %.1f ms (medians)\n",
                percentile(negotiated, 0.5), percentile(iceConnected, 0.5), percentile(connected, 0.5));
    velmora::benchmarks::printFigure("media.first_frame.median_ms", percentile(millis, 0.5));
}

// The nine streams' sending side runs in a child process (this program with --sender), so that this
// process's CPU time is that of receiving, decoding and painting only. Signalling travels as JSON lines
// on the child's standard input and output.
class LineChannel
{
public:
    using Handler = std::function<void(const QJsonObject &)>;

    // Parent side: the child process.
    LineChannel(QProcess &child, Handler handler)
        : m_handler(std::move(handler))
        , m_write([&child](const QByteArray &line) { child.write(line); })
    {
        QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [this, &child] {
            feed(child.readAllStandardOutput());
        });
    }

    // Child side: standard input and output.
    explicit LineChannel(Handler handler)
        : m_handler(std::move(handler))
        , m_write([](const QByteArray &line) {
            std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
            // Standard output is buffered when it is a pipe, so without the flush a short message
            // could stay here while the parent waits for it.
            std::fflush(stdout);
        })
        , m_stdin(std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read))
    {
        QObject::connect(m_stdin.get(), &QSocketNotifier::activated, m_stdin.get(), [this] {
            char buffer[65536];
            // Reads the descriptor directly, because bytes drawn into a stdio buffer would no
            // longer trigger the notifier.
            const ssize_t read = ::read(0, buffer, sizeof buffer);
            // Zero means the parent has closed its end, and a negative result is an error. Either
            // ends the event loop in runSender, which is how the child comes to exit.
            if (read <= 0) {
                QCoreApplication::quit();
                return;
            }
            feed(QByteArray(buffer, read));
        });
    }

    // Compact JSON holds no raw line breaks, since those inside strings are escaped. A multi-line
    // SDP therefore still makes one line, and the newline can mark the end of the message.
    void send(const QJsonObject &message) { m_write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n'); }

private:
    // Input arrives in arbitrary pieces, so an unfinished line stays in m_pending: if one and a
    // half messages arrive, the first is handled now and the rest when its newline comes.
    void feed(const QByteArray &bytes)
    {
        m_pending += bytes;
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QByteArray line = m_pending.left(end);
            // Removed before the handler runs: if the handler lets events through and feed is
            // entered again, this line is not handled twice. The loop searches m_pending afresh
            // for the same reason.
            m_pending.remove(0, end + 1);
            // A line that is not valid JSON becomes an empty object, whose empty type matches no
            // branch in either handler.
            m_handler(QJsonDocument::fromJson(line).object());
        }
    }

    Handler m_handler;
    std::function<void(const QByteArray &)> m_write;
    std::unique_ptr<QSocketNotifier> m_stdin;
    QByteArray m_pending;
};

// One side of one stream's connection; remote candidates wait for the remote description.
struct Side
{
    api::PeerConnectionPtr pc;
    api::MediaStreamPtr local;
    bool remoteSet = false;
    std::vector<api::IceCandidate> held;

    void addOrHold(const api::IceCandidate &candidate)
    {
        // WebRTC refuses a candidate while there is no remote description. Holding one does not
        // touch pc, so it also works before the connection has been created.
        if (remoteSet)
            velmora::async::fireAndForget(pc->addIceCandidate(candidate), "benchmark");
        else
            held.push_back(candidate);
    }
    void remoteDescriptionSet()
    {
        remoteSet = true;
        // The flag is already set and the list already emptied when this loop starts, so a
        // candidate arriving meanwhile goes straight to the connection and does not alter the list
        // being walked.
        for (const api::IceCandidate &candidate : std::exchange(held, {}))
            velmora::async::fireAndForget(pc->addIceCandidate(candidate), "benchmark");
    }
};

// A missing sdpMid or sdpMLineIndex is sent as an empty string or 0. candidateOf fills both fields
// from the message, so the receiver cannot tell these from real values.
QJsonObject candidateMessage(int n, const api::IceCandidate &candidate)
{
    return {{"type", "candidate"}, {"n", n}, {"candidate", candidate.candidate},
            {"sdpMid", candidate.sdpMid.value_or(QString())}, {"sdpMLineIndex", candidate.sdpMLineIndex.value_or(0)}};
}

api::IceCandidate candidateOf(const QJsonObject &message)
{
    return {.candidate = message.value("candidate").toString(), .sdpMid = message.value("sdpMid").toString(),
            .sdpMLineIndex = message.value("sdpMLineIndex").toInt()};
}

int runSender(velmora::plugins::WebRtcService &service)
{
    // A map keeps references to its elements valid when others are added. The handler relies on
    // this, as it holds a Side across waits during which another stream's message may create a new
    // one.
    std::map<int, Side> sides;
    std::unique_ptr<LineChannel> channel;
    // The handlers capture the channel pointer by reference, since it is still empty while this
    // constructor call is being made.
    channel = std::make_unique<LineChannel>([&](const QJsonObject &message) {
        const int n = message.value("n").toInt();
        const QString type = message.value("type").toString();
        Side &side = sides[n];
        if (type == "start") {
            side.local = velmora::testing::waitFor(service.getUserMedia(pattern()));
            side.pc = service.createPeerConnection({});
            side.pc->addTrack(side.local->videoTracks().front(), {QStringLiteral("591u%1").arg(n)});
            // Set before the local description, because that is what starts candidate gathering.
            // The empty candidate that marks the end of gathering is not passed on.
            side.pc->events.onIceCandidate = [&channel, n](const std::optional<api::IceCandidate> &candidate) {
                if (candidate)
                    channel->send(candidateMessage(n, *candidate));
            };
            const api::SessionDescription offer = velmora::testing::waitFor(side.pc->createOffer());
            velmora::testing::waitFor(side.pc->setLocalDescription(offer));
            // Candidates found while the local description was being set can leave before this
            // offer; the parent's Side holds them until it has applied the offer.
            channel->send({{"type", "offer"}, {"n", n}, {"sdp", offer.sdp}});
        } else if (type == "answer") {
            velmora::testing::waitFor(
                side.pc->setRemoteDescription({.type = api::SdpType::answer, .sdp = message.value("sdp").toString()}));
            side.remoteDescriptionSet();
        } else if (type == "candidate") {
            side.addOrHold(candidateOf(message));
        }
    });
    return QCoreApplication::exec();
}

double childCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // An ended process also reads as 0, so nineStreams takes both of its readings before it shuts
    // the sender down.
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The command name may itself contain parentheses, so the text after the last one is used. Its
    // first item is field 3, which puts field 14 at index 11.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    // After the command: state is field 3; utime and stime are fields 14 and 15.
    return fields.size() > 13 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

void nineStreams(velmora::plugins::WebRtcService &service, const QString &program)
{
    QProcess sender;
    // Passes the child's error messages through to this process's error output, while its standard
    // output stays a pipe for the signalling.
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.start(program, {QStringLiteral("--sender")});
    if (!sender.waitForStarted()) {
        std::fprintf(stderr, "cannot start the sender\n");
        return;
    }
    // Taken after firstFrame has run, so what the media code loaded for that is already included
    // and does not count towards the streams.
    const double before = residentMiB();
    std::map<int, Side> sides;
    std::vector<std::unique_ptr<api::VideoRenderer>> renderers;
    std::unique_ptr<LineChannel> channel;
    channel = std::make_unique<LineChannel>(sender, [&](const QJsonObject &message) {
        const int n = message.value("n").toInt();
        const QString type = message.value("type").toString();
        Side &side = sides[n];
        if (type == "offer") {
            side.pc = service.createPeerConnection({});
            // The stream number is the renderer's index. The renderer is stored before its start
            // message is sent, so it exists when the offer comes. The track handler can keep the
            // plain pointer, as growth of the vector moves the owning pointers and not the
            // renderers.
            api::VideoRenderer *renderer = renderers.at(std::size_t(n)).get();
            side.pc->events.onTrack = [renderer](const api::TrackEvent &event) {
                if (!event.streams.empty())
                    renderer->setStream(event.streams.front());
            };
            side.pc->events.onIceCandidate = [&channel, n](const std::optional<api::IceCandidate> &candidate) {
                if (candidate)
                    channel->send(candidateMessage(n, *candidate));
            };
            velmora::testing::waitFor(
                side.pc->setRemoteDescription({.type = api::SdpType::offer, .sdp = message.value("sdp").toString()}));
            side.remoteDescriptionSet();
            const api::SessionDescription answer = velmora::testing::waitFor(side.pc->createAnswer());
            velmora::testing::waitFor(side.pc->setLocalDescription(answer));
            channel->send({{"type", "answer"}, {"n", n}, {"sdp", answer.sdp}});
        } else if (type == "candidate") {
            side.addOrHold(candidateOf(message));
        }
    });
    for (int i = 0; i < kStreams; ++i) {
        auto renderer = std::make_unique<api::VideoRenderer>();
        renderer->resize(320, 240);
        renderer->show();
        renderers.push_back(std::move(renderer));
        channel->send({{"type", "start"}, {"n", i}});
    }
    const bool flowing = QTest::qWaitFor([&] {
        return std::all_of(renderers.begin(), renderers.end(), [](const auto &renderer) { return renderer->framesShown() > 0; });
    }, 30000);
    // The measurement goes on after a timeout, and the per-stream figures are still divided by
    // nine, so a missing stream lowers them.
    if (!flowing)
        std::fprintf(stderr, "not every stream arrived\n");
    QTest::qWait(3000); // ramp-up of the encoders
    quint64 framesBefore = 0;
    for (const auto &renderer : renderers)
        framesBefore += renderer->framesShown();
    const double cpuBefore = cpuSeconds();
    const double senderBefore = childCpuSeconds(sender.processId());
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(kMeasureSeconds * 1000);
    // The wait can last longer than asked, so the rates are divided by the time that really
    // passed.
    const double wall = double(clock.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    const double senderCpu = childCpuSeconds(sender.processId()) - senderBefore;
    quint64 framesAfter = 0;
    for (const auto &renderer : renderers)
        framesAfter += renderer->framesShown();
    // Read while the connections are still open. The growth includes the renderers and their
    // frames as well as the connections.
    const double after = residentMiB();
    // As an example, 1350 frames in 10 s over nine renderers come to 15.0 per second each.
    std::printf("nine 320x240 streams at 15 fps, received, decoded and painted: %.2f s of CPU per second of video "
                "(the sending process: %.2f), %.1f frames painted per second per renderer\n",
                cpu / wall, senderCpu / wall, double(framesAfter - framesBefore) / wall / kStreams);
    std::printf("resident memory of the receiving process: %.1f MiB before, %.1f MiB with nine peer connections: "
                "%.1f MiB per peer connection\n",
                before, after, (after - before) / kStreams);
    velmora::benchmarks::printFigure("media.nine_streams.cpu_cores", cpu / wall);
    velmora::benchmarks::printFigure("media.nine_streams.mib_per_connection", (after - before) / kStreams);
    for (auto &[n, side] : sides)
        side.pc->close();
    // The child sees the end of its input, leaves its event loop and exits; the wait below gives
    // it up to 5 s.
    sender.closeWriteChannel();
    sender.waitForFinished(5000);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before the QApplication is constructed, which picks the platform plug-in. A
    // value already set is kept, and the sender process inherits the result.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    velmora::plugins::WebRtcService service(nullptr, [] {
        return std::make_shared<velmora::plugins::WebRtcEngine>(velmora::plugins::MediaSettings::synthetic());
    });
    // Handled before any benchmark, because the child is this same program and its standard output
    // has to carry nothing but signalling.
    if (application.arguments().contains(QStringLiteral("--sender")))
        return runSender(service);
    firstFrame(service);
    if (!application.arguments().contains(QStringLiteral("--first-frame")))
        nineStreams(service, application.applicationFilePath());
    return 0;
}
