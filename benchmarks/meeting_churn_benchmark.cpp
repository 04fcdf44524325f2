// One member (Alice, a meeting peer in this process) stays in a meeting while another member comes with camera and
// microphone on and leaves again, 1,000 times (a bot of the test service's SFU stands in for the one who comes: a
// 320x240 VP8 test pattern at 15 fps and a tone; tools/testservice/README.md, "Bots"), each time under a user id of
// its own. For every arrival: from the bot being added to the first decoded frame of its video at Alice (a newcomer
// not shown within 5 s counts as missed), and the media sections of Alice's session at the SFU once it is shown. The
// bot is then removed, and the next one comes once Alice has answered the SFU's offer for the departure.
//
// Prints the median, p99 and slowest first frame, the medians of the first and of the last 50 arrivals, the missed
// ones, the sections after the first and after the last arrival, and the SFU offers Alice refused for taking her
// session past its most sections (SfuPeerSession's bound). Run it in a private network namespace:
// tests/support/in_private_network.sh build/benchmarks/velmora_meeting_churn_benchmark [arrivals]

#include "figure.h"
#include "percentile.h"

#include "core/log/log.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "core/webrtc/video_sink.h"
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

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using velmora::benchmarks::percentile;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;
namespace vw = velmora::webrtc;

namespace {

constexpr int kDefaultArrivals = 1000;
constexpr qint64 kFirstUserId = 20001;
constexpr int kShowLimitMs = 5000;
constexpr int kEdge = 50; // arrivals at each end compared

// The moment the first frame of one track was decoded, in the clock's nanoseconds (0 before).
class FirstFrame : public vw::VideoSink
{
public:
    explicit FirstFrame(const QElapsedTimer &clock)
        : m_clock(clock)
    { }
    void onFrame(const vw::VideoFramePtr &) override
    {
        qint64 none = 0;
        m_at.compare_exchange_strong(none, m_clock.nsecsElapsed());
    }
    qint64 at() const { return m_at.load(); }

private:
    const QElapsedTimer &m_clock;
    std::atomic<qint64> m_at{0};
};

class Benchmark
{
public:
    explicit Benchmark(int arrivals)
        : m_arrivals(arrivals)
    {
        m_service.start();
        m_clock.start();
    }

    void run()
    {
        const QString access = vt::waitFor(m_service.login(u"alice"_s, u"alice-password"_s));
        const auto session
            = vw::ImSfuSession::fromJson(vt::waitFor(m_service.sfuSession(access, vt::kProductGroup, u"churn"_s)));
        m_peer = velmora::meeting::MeetingSfuPeer::create(&m_webRtc, vw::openImSfuWebSocket, session);
        velmora::meeting::MeetingSfuConnectOptions options;
        options.wantVideo = true;
        options.localUserId = vt::kAlice.id;
        options.onChanged = [this] { watchNewcomer(); };
        vt::waitFor(m_peer->connect(std::move(options)), std::chrono::seconds(25));

        std::vector<double> millis;
        std::vector<double> all; // missed ones as the limit, for the ends
        int missed = 0;
        std::optional<int> firstSections;
        int lastSections = -1;
        for (int arrival = 1; arrival <= m_arrivals; ++arrival) {
            const qint64 userId = kFirstUserId + arrival;
            m_newcomer = userId;
            m_firstFrame = std::make_shared<FirstFrame>(m_clock);
            m_watchedTrack.reset();
            const qint64 start = m_clock.nsecsElapsed();
            addBot(userId);
            watchNewcomer();
            const bool shown = QTest::qWaitFor([&] { return m_firstFrame->at() > 0; }, kShowLimitMs);
            if (shown) {
                const double ms = double(m_firstFrame->at() - start) / 1e6;
                millis.push_back(ms);
                all.push_back(ms);
            } else {
                ++missed;
                all.push_back(kShowLimitMs);
                std::fprintf(stderr, "arrival %d (user %lld): not shown within %d ms\n", arrival,
                             static_cast<long long>(userId), kShowLimitMs);
            }
            const int sections = aliceSections();
            if (!firstSections)
                firstSections = sections;
            lastSections = sections;
            if (arrival % 50 == 0 || arrival <= 3) {
                std::printf("arrival %d: %s ms, Alice's session has %d sections\n", arrival,
                            shown ? qPrintable(QString::number(all.back(), 'f', 0)) : "missed", sections);
                std::fflush(stdout);
            }
            if (m_watchedTrack)
                m_watchedTrack->removeVideoSink(m_firstFrame);
            m_watchedTrack.reset();
            m_newcomer = 0;
            removeBot(userId);
        }
        vt::waitFor(m_peer->dispose());

        if (!millis.empty()) {
            std::printf("%d arrivals: first frame median %.0f ms, p99 %.0f ms, slowest %.0f ms; %d missed\n",
                        m_arrivals, percentile(millis, 0.5), percentile(millis, 0.99), percentile(millis, 1.0), missed);
            velmora::benchmarks::printFigure("churn.first_frame.median_ms", percentile(millis, 0.5));
            velmora::benchmarks::printFigure("churn.first_frame.p99_ms", percentile(millis, 0.99));
            velmora::benchmarks::printFigure("churn.first_frame.max_ms", percentile(millis, 1.0));
        }
        const int edge = std::min<int>(kEdge, int(all.size()) / 2);
        if (edge > 0) {
            const std::vector<double> first(all.begin(), all.begin() + edge);
            const std::vector<double> last(all.end() - edge, all.end());
            std::printf("first %d arrivals: median %.0f ms; last %d: median %.0f ms\n", edge, percentile(first, 0.5),
                        edge, percentile(last, 0.5));
            velmora::benchmarks::printFigure("churn.first_frame.first_50_median_ms", percentile(first, 0.5));
            velmora::benchmarks::printFigure("churn.first_frame.last_50_median_ms", percentile(last, 0.5));
            // The last arrivals are as fast as the first within the noise of a shared machine.
            velmora::benchmarks::printFigure("churn.first_frame.first_50_limit_ms", 1.5 * percentile(first, 0.5));
        }
        std::printf("Alice's session: %d sections after the first arrival, %d after the last; %d offers refused for "
                    "too many sections\n",
                    firstSections.value_or(-1), lastSections, m_refusedOffers.load());
        velmora::benchmarks::printFigure("churn.missed", missed);
        velmora::benchmarks::printFigure("churn.sections.first", firstSections.value_or(-1));
        velmora::benchmarks::printFigure("churn.sections.last", lastSections);
        velmora::benchmarks::printFigure("churn.refused_offers", m_refusedOffers.load());
    }

    // The client's log lines are counted, not printed.
    void countLog(const QString &line)
    {
        if (line.contains(u"rx_offer_too_many_sections"))
            ++m_refusedOffers;
    }

private:
    QString room() const { return u"%1:churn"_s.arg(vt::kProductGroup); }

    void addBot(qint64 userId)
    {
        const QJsonObject added = vt::waitFor(m_service.sfuControl(
            u"bots"_s, {{u"room"_s, room()}, {u"user_ids"_s, QJsonArray{userId}}, {u"speaking"_s, true}}));
        if (added.value(u"bots"_s).toArray().size() != 1)
            throw std::runtime_error("the bot was not added");
    }

    // Removes the bot and waits until Alice has answered the SFU's offer for its departure (on an SFU that does not
    // say so, a fixed pause).
    void removeBot(qint64 userId)
    {
        const qint64 revision = aliceSession().value(u"sdp_rev"_s).toInteger();
        vt::waitFor(m_service.sfuControl(u"bots/remove"_s, {{u"room"_s, room()}, {u"user_id"_s, userId}}));
        if (!aliceSession().contains(u"awaiting_answer"_s)) {
            QTest::qWait(300);
            return;
        }
        const bool settled = QTest::qWaitFor(
            [&] {
                const QJsonObject session = aliceSession();
                return session.value(u"sdp_rev"_s).toInteger() > revision
                    && !session.value(u"awaiting_answer"_s).toBool();
            },
            kShowLimitMs);
        if (!settled)
            std::fprintf(stderr, "user %lld: the departure's offer was not answered\n", static_cast<long long>(userId));
    }

    QJsonObject aliceSession()
    {
        for (const QJsonObject &session : vt::waitFor(m_service.sfuSessions())) {
            if (session.value(u"user_id"_s).toInteger() == vt::kAlice.id)
                return session;
        }
        return {};
    }

    int aliceSections() { return aliceSession().value(u"sections"_s).toInt(-1); }

    // The newcomer's video, once the peer shows her: its first frame is timed.
    void watchNewcomer()
    {
        if (!m_peer || m_newcomer == 0 || m_watchedTrack)
            return;
        const vw::MediaStreamPtr stream = m_peer->remoteStreamsByUserId().value(m_newcomer);
        if (!stream)
            return;
        const vw::MediaStreamTrackPtr video = stream->newestVideoTrack();
        if (!video)
            return;
        m_watchedTrack = video;
        video->addVideoSink(m_firstFrame);
    }

    const int m_arrivals;
    vt::TestServiceLauncher m_service;
    velmora::plugins::WebRtcService m_webRtc{
        nullptr,
        [] { return std::make_shared<velmora::plugins::WebRtcEngine>(velmora::plugins::MediaSettings::synthetic()); }};
    QElapsedTimer m_clock;
    std::shared_ptr<velmora::meeting::MeetingSfuPeer> m_peer;
    qint64 m_newcomer = 0;
    std::shared_ptr<FirstFrame> m_firstFrame;
    vw::MediaStreamTrackPtr m_watchedTrack;
    std::atomic<int> m_refusedOffers{0};
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The network backend linked in, in place of the library that the module opens beside the client.
    velmora::network::useHttpBackend(velmora_http_backend());
    const int arrivals = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultArrivals;
    try {
        Benchmark benchmark(arrivals);
        velmora::log::setSink([&benchmark](const QString &line) { benchmark.countLog(line); });
        benchmark.run();
        velmora::log::setSink({});
    } catch (const std::exception &failure) {
        velmora::log::setSink({});
        std::fprintf(stderr, "benchmark failed: %s\n", failure.what());
        return 1;
    }
    return 0;
}
