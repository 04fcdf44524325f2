#pragma once

// The call tests' suite: a signed-in client container against the test service (the REST "bye" and the
// call log), the scripted WebRTC plug-in, scripted SFU sockets, a realtime stream the test feeds with the
// realtime dispatcher running on it (as the root view keeps it), and a manual clock. Every log line is kept, and shown when a test fails.

#include "../im_state_test_context.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/platform/plugin_names.h"
#include "core/webrtc/sfu_socket.h"
#include "features/im/application/call_engine/im_rtc_call_engine.h"
#include "features/im/application/realtime/im_event_dispatcher.h"
#include "features/im/application/realtime/im_realtime_provider.h"
#include "support/fake_sfu_socket.h"
#include "support/fake_webrtc.h"
#include "support/manual_time_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace velmora::testing {

using namespace std::chrono_literals;


inline constexpr auto kSfuToken = "sfu-secret-token-4471";

inline QJsonObject sdpFrame(const QString &type, const QString &sdp, std::optional<QJsonValue> revision = {},
                     const QString &revisionKey = QStringLiteral("sdp_rev"))
{
    QJsonObject frame{{QStringLiteral("type"), type}, {QStringLiteral("sdp"), sdp}};
    if (revision)
        frame.insert(revisionKey, *revision);
    return frame;
}

inline QJsonObject candidateFrame(int n)
{
    return {{"type", "candidate"}, {"candidate", QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 %2 typ host").arg(n).arg(5000 + n)},
            {"sdpMid", "0"}, {"sdpMLineIndex", 0}};
}

class RtcCallSuite : public ImStateSuite
{
protected:
    void SetUp() override
    {
        ImStateSuite::SetUp();
        log::setSink([this](const QString &line) { logLines.append(line); });
        context->registry.add(QString(platform::kWebRtcPlugin), &webRtc);
        container().overrideWith(webrtc::sfuSocketOpenerProvider,
                                 state::Provider<webrtc::SfuSocketOpener>([this](state::Ref) { return sockets.opener(); }));
        container().overrideWith(im::imRealtimeProvider,
                                 state::StreamProvider<QJsonObject>([this](state::Ref, state::StreamSink<QJsonObject> sink) {
                                     realtime = std::make_unique<state::StreamSink<QJsonObject>>(sink);
                                 }));
        signIn(kAlice);
        if (runDispatcher)
            dispatcher = container().listen(im::imRealtimeBootstrapProvider, [](int) {});
        accessToken = velmora::testing::waitFor(service->login(QStringLiteral("alice"), QStringLiteral("alice-password")));
    }

    void TearDown() override
    {
        // The container must outlive the hang-up: a call still running is left, and every hang-up is
        // waited for, with whatever it left waiting on the clock given its time.
        if (engine) {
            engine->pageDisposed();
            EXPECT_TRUE(eventually([&] {
                clock.advance(500ms);
                return engine->hungUp();
            }, 15000));
        }
        engine.reset();
        dispatcher.cancel();
        log::setSink({});
        if (::testing::Test::HasFailure()) {
            for (const QString &line : logLines)
                qInfo("%s", qPrintable(line));
        }
        ImStateSuite::TearDown();
    }

    im::ImRtcCallRouteArgs callArgs(bool caller = true, bool video = true, bool group = false)
    {
        im::ImRtcCallRouteArgs args;
        args.conversationId = kAliceBobChat;
        args.title = QStringLiteral("bob");
        args.isGroup = group;
        args.isVideo = video;
        args.isCaller = caller;
        args.callId = QStringLiteral("rtc_1700000000000000");
        args.sfuSession.wsUrl = QStringLiteral("ws://127.0.0.1:9/sfu/ws?conversation_id=101&token=stale");
        args.sfuSession.token = QString::fromLatin1(kSfuToken);
        return args;
    }

    // Starts the call and waits until its first offer went out.
    void startCall(im::ImRtcCallRouteArgs args)
    {
        sockets.sockets.clear();
        engine = im::ImRtcCallEngine::create(container(), std::move(args));
        leaves = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::leaveRequested);
        finished = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::hangUpFinished);
        engine->start();
        ASSERT_TRUE(eventually([&] { return !sockets.sockets.empty() && sockets.last()->sentTypes().contains(u"offer"_qs); }));
    }

    FakePeerConnection &pc() { return *webRtc.peerConnections.back(); }
    FakeSfuSocket &socket() { return *sockets.last(); }

    // The SFU answers the client's offer; waits until it has been applied.
    void answer(const QString &sdp = QStringLiteral("sfu answer"))
    {
        socket().receive(sdpFrame(QStringLiteral("answer"), sdp));
        ASSERT_TRUE(eventually([&] { return engine->remoteDescriptionSet(); }));
    }

    int answersSent() const { return int(sockets.last()->sentTypes().count(u"answer"_qs)); }

    void waitUntilHungUp() { ASSERT_TRUE(eventually([&] { return finished && finished->count() == 1; }, 15000)); }

    QList<QJsonObject> callLogs()
    {
        QList<QJsonObject> logs;
        for (const QJsonObject &message : velmora::testing::waitFor(service->storedImMessages(kAliceBobChat))) {
            if (message.value(u"content_type"_qs).toString() == u"call_log")
                logs.append(QJsonDocument::fromJson(message.value(u"content"_qs).toString().toUtf8()).object());
        }
        return logs;
    }

    QList<QJsonObject> byeSignals()
    {
        QList<QJsonObject> byes;
        for (const RecordedRequest &request : requestsTo(QStringLiteral("/im/calls/signal"), "POST")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body.value(u"kind"_qs).toString() == u"bye")
                byes.append(body);
        }
        return byes;
    }

    void sendRealtime(const QJsonObject &data)
    {
        ASSERT_TRUE(realtime);
        realtime->add(QJsonObject{{"event", "call_signal"}, {"data", data}});
        ASSERT_TRUE(runQueuedTurns()); // delivered, dispatched and acted on
    }

    // Set false before SetUp for a client whose realtime events nothing dispatches.
    bool runDispatcher = true;
    state::Subscription dispatcher;
    ManualTimeSource clock;
    async::ScopedTimeSource scopedClock{clock};
    FakeWebRtcPlugin webRtc;
    FakeSfuSocketFactory sockets;
    std::unique_ptr<state::StreamSink<QJsonObject>> realtime;
    QString accessToken;
    QStringList logLines;
    std::shared_ptr<im::ImRtcCallEngine> engine;
    std::unique_ptr<QSignalSpy> leaves;
    std::unique_ptr<QSignalSpy> finished;
};


} // namespace velmora::testing
