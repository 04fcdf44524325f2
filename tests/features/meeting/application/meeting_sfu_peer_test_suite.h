#pragma once

// The meeting peer's tests: the scripted WebRTC plug-in, scripted SFU sockets and a manual clock. Every
// log line is kept, and shown when a test fails.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/sfu_signaling_channel.h"
#include "support/fake_sfu_socket.h"
#include "support/fake_webrtc.h"
#include "support/manual_time_source.h"
#include "support/run_queued_turns.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

namespace velmora::testing {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

inline constexpr auto kMeetingSfuToken = "meeting-sfu-token-9931";

template<typename Predicate>
bool eventually(Predicate predicate, int timeoutMs = 5000)
{
    return QTest::qWaitFor(predicate, timeoutMs);
}

inline QJsonObject sdpFrame(const QString &type, const QString &sdp, std::optional<int> revision = {})
{
    QJsonObject frame{{u"type"_s, type}, {u"sdp"_s, sdp}};
    if (revision)
        frame.insert(u"sdp_rev"_s, *revision);
    return frame;
}

inline QJsonObject candidateFrame(int n)
{
    return {{u"type"_s, u"candidate"_s},
            {u"candidate"_s, QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 %2 typ host").arg(n).arg(5000 + n)},
            {u"sdpMid"_s, u"0"_s},
            {u"sdpMLineIndex"_s, 0}};
}

// What a coroutine started by the test ended with.
struct Outcome
{
    bool done = false;
    std::exception_ptr failure;

    QString failureText() const
    {
        if (!failure)
            return {};
        try {
            std::rethrow_exception(failure);
        } catch (const meeting::MeetingSfuPeerError &error) {
            return error.message();
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    }
};

inline std::shared_ptr<Outcome> start(QCoro::Task<> task)
{
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<> running, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            out->failure = std::current_exception();
        }
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

class MeetingSfuPeerSuite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        log::setSink([this](const QString &line) { logLines.append(line); });
    }

    void TearDown() override
    {
        disposePeer();
        log::setSink({});
        if (::testing::Test::HasFailure()) {
            for (const QString &line : logLines)
                qInfo("%s", qPrintable(line));
        }
    }

    // Disposes the peer (waiting for it) and forgets it.
    void disposePeer()
    {
        if (peer) {
            auto disposing = start(peer->dispose());
            EXPECT_TRUE(eventually([&] {
                clock.advance(100ms);
                return disposing->done;
            }));
        }
        peer.reset();
        EXPECT_TRUE(runQueuedTurns());
    }

    webrtc::ImSfuSession session() const
    {
        webrtc::ImSfuSession session;
        session.wsUrl = u"ws://127.0.0.1:9/sfu/ws?room_id=5&call_id=c1&token=stale"_s;
        session.token = QString::fromLatin1(kMeetingSfuToken);
        return session;
    }

    meeting::MeetingSfuConnectOptions options(bool micOn, bool camOn, bool wantVideo, qint64 localUserId = 11)
    {
        meeting::MeetingSfuConnectOptions options;
        options.micOn = micOn;
        options.camOn = camOn;
        options.wantVideo = wantVideo;
        options.localUserId = localUserId;
        options.onChanged = [this] { ++changes; };
        options.onSpeakingChanged = [](const QSet<qint64> &) {};
        options.onMemberLeft = [this](qint64 userId) { membersLeft.append(userId); };
        return options;
    }

    // Creates the peer and starts connect(); the outcome completes once connect() has.
    std::shared_ptr<Outcome> startConnect(meeting::MeetingSfuConnectOptions connectOptions)
    {
        peer = meeting::MeetingSfuPeer::create(&webRtc, sockets.opener(), session());
        return start(peer->connect(std::move(connectOptions)));
    }

    // Connects and waits until the first offer went out.
    void connect(bool micOn, bool camOn, bool wantVideo)
    {
        auto connecting = startConnect(options(micOn, camOn, wantVideo));
        ASSERT_TRUE(eventually([&] { return connecting->done; })) << "connect did not complete";
        ASSERT_FALSE(connecting->failure) << connecting->failureText().toStdString();
        ASSERT_TRUE(socket().sentTypes().contains(u"offer"_s));
    }

    FakePeerConnection &pc() { return *webRtc.peerConnections.back(); }
    FakeSfuSocket &socket() { return *sockets.last(); }
    int sent(const QString &type) const { return int(sockets.last()->sentTypes().count(type)); }

    // The SFU answers the client's offer; waits until it has been applied.
    void answer(const QString &sdp = u"sfu answer"_s)
    {
        const auto before = pc().remoteDescriptions.size();
        socket().receive(sdpFrame(u"answer"_s, sdp));
        ASSERT_TRUE(eventually([&] { return pc().remoteDescriptions.size() > before; }));
        EXPECT_TRUE(runQueuedTurns());
    }

    // Moves the clock in steps, letting the coroutines that wake up run in between.
    void advance(std::chrono::milliseconds by, std::chrono::milliseconds step = 50ms)
    {
        for (auto moved = 0ms; moved < by; moved += step) {
            clock.advance(std::min(step, by - moved));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        QTest::qWait(5); // the reopening tests step the clock in a loop paced by this wall time
    }

    ManualTimeSource clock;
    async::ScopedTimeSource scopedClock{clock};
    FakeWebRtcPlugin webRtc;
    FakeSfuSocketFactory sockets;
    QStringList logLines;
    int changes = 0;
    // Who the peer said left the call with her own "bye", in order.
    QList<qint64> membersLeft;
    std::shared_ptr<meeting::MeetingSfuPeer> peer;
};

} // namespace velmora::testing
