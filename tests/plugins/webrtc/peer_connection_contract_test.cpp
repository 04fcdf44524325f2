// What the engines may rely on from a peer connection, checked against the WebRTC plug-in's and the
// scripted one of tests/support/fake_webrtc.h, so that engine tests run on orders that really happen.

#include "core/platform/platform_exception.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"

#include "support/fake_webrtc.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <optional>
#include <thread>

namespace api = velmora::webrtc;
namespace vt = velmora::testing;
namespace platform = velmora::platform;
namespace plugins = velmora::plugins;

namespace {

enum class Implementation { plugin, fake };

class PeerConnectionContractTest : public ::testing::TestWithParam<Implementation>
{
protected:
    std::shared_ptr<api::PeerConnection> makePeerConnection()
    {
        const QJsonObject configuration{{"iceServers", QJsonArray()}};
        if (GetParam() == Implementation::fake)
            return fake.createPeerConnection(configuration);
        return plugin.createPeerConnection(configuration);
    }

    // Gathering as each one does it: the plug-in's library by itself on loopback, the fake as scripted.
    void gather(api::PeerConnection &pc)
    {
        if (GetParam() == Implementation::plugin)
            return;
        auto &scripted = dynamic_cast<vt::FakePeerConnection &>(pc);
        scripted.setIceGatheringState(api::IceGatheringState::gathering);
        scripted.emitIceCandidate(api::IceCandidate{.candidate = QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"),
                                                        .sdpMid = QStringLiteral("0"),
                                                        .sdpMLineIndex = 0});
        scripted.setIceGatheringState(api::IceGatheringState::complete);
    }

    // A microphone and a camera of the implementation under test.
    std::shared_ptr<api::MediaStream> capture()
    {
        const QJsonObject constraints{{"audio", true}, {"video", true}};
        if (GetParam() == Implementation::fake)
            return vt::waitFor(fake.getUserMedia(constraints));
        return vt::waitFor(plugin.getUserMedia(constraints));
    }

    // An offer the plug-in makes for a microphone and a camera sent in the stream `streamId`: a remote
    // side that both implementations can read.
    api::SessionDescription remoteOffer(const QString &streamId)
    {
        remote = plugin.createPeerConnection(QJsonObject{{"iceServers", QJsonArray()}});
        remoteMedia = vt::waitFor(plugin.getUserMedia(QJsonObject{{"audio", true}, {"video", true}}));
        for (const api::MediaStreamTrackPtr &track : remoteMedia->tracks())
            remote->addTrack(track, {streamId});
        return vt::waitFor(remote->createOffer());
    }

    void TearDown() override
    {
        if (remote)
            remote->close();
        if (remoteMedia) {
            for (const api::MediaStreamTrackPtr &track : remoteMedia->tracks())
                track->stop();
        }
    }

    static bool within(std::chrono::milliseconds limit, const std::function<bool()> &done)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until)
            QTest::qWait(20);
        return done();
    }

    // Lets events that were posted arrive.
    static void settle() { QTest::qWait(100); }

    vt::FakeWebRtcPlugin fake;
    plugins::WebRtcService plugin{nullptr, [] {
                                      plugins::MediaSettings settings = plugins::MediaSettings::synthetic();
                                      settings.microphone = plugins::MediaSettings::Microphone::silence;
                                      return std::make_shared<plugins::WebRtcEngine>(settings);
                                  }};
    std::shared_ptr<api::PeerConnection> remote;
    std::shared_ptr<api::MediaStream> remoteMedia;
};

TEST_P(PeerConnectionContractTest, ACandidateBeforeAnyRemoteDescriptionIsRefused)
{
    const auto pc = makePeerConnection();
    const api::IceCandidate candidate{.candidate = QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"),
                                         .sdpMid = QStringLiteral("0"),
                                         .sdpMLineIndex = 0};
    EXPECT_THROW(vt::waitFor(pc->addIceCandidate(candidate)), platform::PlatformException);
    pc->close();
}

TEST_P(PeerConnectionContractTest, GatheringEndsWithTheNullCandidateAfterItsCompleteState)
{
    const auto pc = makePeerConnection();
    QStringList seen;
    pc->events.onIceCandidate = [&](const std::optional<api::IceCandidate> &candidate) {
        seen.append(candidate ? QStringLiteral("candidate") : QStringLiteral("end"));
    };
    pc->events.onIceGatheringStateChange = [&](api::IceGatheringState state) {
        if (state == api::IceGatheringState::complete)
            seen.append(QStringLiteral("complete"));
    };
    pc->addTransceiver(api::MediaKind::audio, api::TransceiverDirection::recvOnly);
    const api::SessionDescription offer = vt::waitFor(pc->createOffer());
    vt::waitFor(pc->setLocalDescription(offer));
    gather(*pc);
    ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return seen.contains(QStringLiteral("end")); })) << seen.join(u' ').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("candidate")));
    EXPECT_EQ(seen.last(), QStringLiteral("end"));
    EXPECT_EQ(seen.indexOf(QStringLiteral("complete")), seen.size() - 2);
    pc->close();
}

TEST_P(PeerConnectionContractTest, ARemoteOfferReportsItsStateThenItsTracksOnLaterTurnsAndThenCompletes)
{
    const api::SessionDescription offer = remoteOffer(QStringLiteral("591u7"));
    const auto pc = makePeerConnection();
    QStringList seen;
    pc->events.onSignalingStateChange = [&](api::SignalingState state) { seen.append(api::toString(state)); };
    pc->events.onTrack = [&](const api::TrackEvent &event) {
        QStringList streams;
        for (const api::MediaStreamPtr &stream : event.streams)
            streams.append(stream->id());
        seen.append(api::toString(event.track->kind()) + u' ' + streams.join(u',') + u' ' +
                    event.transceiver->mid().value_or(QStringLiteral("no mid")));
    };
    auto applying = pc->setRemoteDescription(offer);
    EXPECT_TRUE(seen.isEmpty()) << "reported inside the call: " << seen.join(u' ').toStdString();
    EXPECT_EQ(pc->signalingState(), api::SignalingState::stable) << "the state changes with its event";
    vt::waitFor(std::move(applying));
    seen.append(QStringLiteral("done"));
    EXPECT_EQ(seen, (QStringList{"have-remote-offer", "audio 591u7 0", "video 591u7 1", "done"}));
    EXPECT_EQ(pc->signalingState(), api::SignalingState::haveRemoteOffer);
    EXPECT_EQ(pc->transceivers().size(), 2u);
    pc->close();
}

TEST_P(PeerConnectionContractTest, ADescriptionInTheWrongStateIsRefusedAndChangesNothing)
{
    enum class Step { remoteAnswer, localAnswer, createAnswer, remoteOffer };
    struct Case
    {
        const char *name;
        bool afterLocalOffer;
        Step step;
    };
    const Case cases[] = {
        {"an answer from the remote side while stable", false, Step::remoteAnswer},
        {"a local answer while stable", false, Step::localAnswer},
        {"an answer made while stable", false, Step::createAnswer},
        {"a remote offer over a local one", true, Step::remoteOffer},
    };
    const api::SessionDescription offer = remoteOffer(QStringLiteral("591u7"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto pc = makePeerConnection();
        pc->addTransceiver(api::MediaKind::audio, api::TransceiverDirection::sendRecv);
        if (c.afterLocalOffer)
            vt::waitFor(pc->setLocalDescription(vt::waitFor(pc->createOffer())));
        const api::SignalingState before = pc->signalingState();
        int changes = 0;
        pc->events.onSignalingStateChange = [&](api::SignalingState) { ++changes; };
        const api::SessionDescription asAnswer{.type = api::SdpType::answer, .sdp = offer.sdp};
        switch (c.step) {
        case Step::remoteAnswer: EXPECT_THROW(vt::waitFor(pc->setRemoteDescription(asAnswer)), platform::PlatformException); break;
        case Step::localAnswer: EXPECT_THROW(vt::waitFor(pc->setLocalDescription(asAnswer)), platform::PlatformException); break;
        case Step::createAnswer: EXPECT_THROW(vt::waitFor(pc->createAnswer()), platform::PlatformException); break;
        case Step::remoteOffer: EXPECT_THROW(vt::waitFor(pc->setRemoteDescription(offer)), platform::PlatformException); break;
        }
        settle();
        EXPECT_EQ(pc->signalingState(), before);
        EXPECT_EQ(changes, 0);
        pc->close();
    }
}

TEST_P(PeerConnectionContractTest, AddTrackTakesATransceiverOfItsKindThatNeverSent)
{
    const auto pc = makePeerConnection();
    const api::RtpTransceiverPtr receiving = pc->addTransceiver(api::MediaKind::audio, api::TransceiverDirection::recvOnly);
    const auto media = capture();
    const api::RtpSenderPtr sender = pc->addTrack(media->audioTracks().front(), {QStringLiteral("local")});
    ASSERT_EQ(pc->transceivers().size(), 1u);
    EXPECT_EQ(receiving->direction(), api::TransceiverDirection::sendRecv);
    EXPECT_EQ(receiving->sender()->track(), media->audioTracks().front());
    EXPECT_EQ(sender->track(), media->audioTracks().front());
    // The camera finds no free transceiver of its kind: it gets one of its own.
    pc->addTrack(media->videoTracks().front(), {QStringLiteral("local")});
    EXPECT_EQ(pc->transceivers().size(), 2u);
    pc->close();
    for (const api::MediaStreamTrackPtr &track : media->tracks())
        track->stop();
}

TEST_P(PeerConnectionContractTest, NothingIsReportedAfterCloseNotEvenWhatWasPending)
{
    const api::SessionDescription offer = remoteOffer(QStringLiteral("591u7"));
    const auto pc = makePeerConnection();
    int reported = 0;
    pc->events.onSignalingStateChange = [&](api::SignalingState) { ++reported; };
    pc->events.onTrack = [&](const api::TrackEvent &) { ++reported; };
    pc->events.onIceGatheringStateChange = [&](api::IceGatheringState) { ++reported; };
    pc->events.onIceCandidate = [&](const std::optional<api::IceCandidate> &) { ++reported; };
    auto applying = pc->setRemoteDescription(offer);
    if (GetParam() == Implementation::fake)
        dynamic_cast<vt::FakePeerConnection &>(*pc).setIceGatheringState(api::IceGatheringState::gathering);
    pc->close();
    EXPECT_EQ(pc->signalingState(), api::SignalingState::closed);
    try {
        vt::waitFor(std::move(applying));
    } catch (const platform::PlatformException &) {
        // Whether an operation under way when the connection closed ends or fails is not promised.
    }
    settle();
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(pc->signalingState(), api::SignalingState::closed);
}

// A transceiver's wrappers held across an await that ends after the plug-in has ended (a stats poll under
// way when the meeting closed) let go of the library's objects without waiting for its stopped threads.
TEST(WebRtcPluginEnd, WrappersThatOutliveThePluginAreLetGoOfWithoutWaitingForIt)
{
    struct Held
    {
        std::shared_ptr<api::PeerConnection> pc;
        api::RtpTransceiverPtr transceiver;
        api::RtpSenderPtr sender;
        api::RtpReceiverPtr receiver;
    } held;
    {
        plugins::WebRtcService plugin{nullptr, [] {
                                          return std::make_shared<plugins::WebRtcEngine>(
                                              plugins::MediaSettings::synthetic());
                                      }};
        held.pc = plugin.createPeerConnection(QJsonObject{{"iceServers", QJsonArray()}});
        held.transceiver = held.pc->addTransceiver(api::MediaKind::audio, api::TransceiverDirection::sendRecv);
        held.sender = held.transceiver->sender();
        held.receiver = held.transceiver->receiver();
    }
    // A release that waits for ever ends the program with this message instead of hanging it.
    std::promise<void> letGo;
    std::thread watchdog([done = letGo.get_future()] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return;
        std::cerr << "letting go of the wrappers waited for the plug-in's stopped threads" << std::endl;
        std::_Exit(1);
    });
    held = {};
    letGo.set_value();
    watchdog.join();
}

// A remote description that the library applies before the plug-in ends, while the Qt thread takes its track
// events and its end only afterwards (a meeting closed as the SFU's offer came): neither the operation's end
// nor those events let go of the connection or a transceiver by waiting for the stopped threads.
TEST(WebRtcPluginEnd, ARemoteDescriptionTakenAfterThePluginEndedLetsGoWithoutWaitingForIt)
{
    std::shared_ptr<api::PeerConnection> pc;
    std::optional<QCoro::Task<void>> applying;
    {
        plugins::WebRtcService plugin{
            nullptr, [] { return std::make_shared<plugins::WebRtcEngine>(plugins::MediaSettings::synthetic()); }};
        const auto remote = plugin.createPeerConnection(QJsonObject{{"iceServers", QJsonArray()}});
        const auto media = vt::waitFor(plugin.getUserMedia(QJsonObject{{"audio", true}, {"video", true}}));
        for (const api::MediaStreamTrackPtr &track : media->tracks())
            remote->addTrack(track, {QStringLiteral("591u7")});
        const api::SessionDescription offer = vt::waitFor(remote->createOffer());
        pc = plugin.createPeerConnection(QJsonObject{{"iceServers", QJsonArray()}});
        // Posted to the signalling thread before the end's closings, so applied before them; nothing it
        // reports to the Qt thread arrives before the plug-in has ended.
        applying.emplace(pc->setRemoteDescription(offer));
    }
    // A release that waits for ever ends the program with this message instead of hanging it.
    std::promise<void> letGo;
    std::thread watchdog([done = letGo.get_future()] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return;
        std::cerr << "what the description reported waited for the plug-in's stopped threads" << std::endl;
        std::_Exit(1);
    });
    try {
        vt::waitFor(std::move(*applying));
    } catch (const platform::PlatformException &) {
        // Whether an operation under way when the connection closed ends or fails is not promised.
    }
    QCoreApplication::processEvents();
    applying.reset();
    pc = nullptr;
    letGo.set_value();
    watchdog.join();
}

INSTANTIATE_TEST_SUITE_P(BothImplementations, PeerConnectionContractTest,
                         ::testing::Values(Implementation::plugin, Implementation::fake),
                         [](const ::testing::TestParamInfo<Implementation> &info) {
                             return info.param == Implementation::plugin ? std::string("Plugin") : std::string("Fake");
                         });

} // namespace
