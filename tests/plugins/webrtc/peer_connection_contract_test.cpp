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
#include <optional>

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

    static bool within(std::chrono::milliseconds limit, const std::function<bool()> &done)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < until)
            QTest::qWait(20);
        return done();
    }

    vt::FakeWebRtcPlugin fake;
    plugins::WebRtcService plugin{nullptr, [] {
                                      plugins::MediaSettings settings = plugins::MediaSettings::synthetic();
                                      settings.microphone = plugins::MediaSettings::Microphone::silence;
                                      return std::make_shared<plugins::WebRtcEngine>(settings);
                                  }};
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

INSTANTIATE_TEST_SUITE_P(BothImplementations, PeerConnectionContractTest,
                         ::testing::Values(Implementation::plugin, Implementation::fake),
                         [](const ::testing::TestParamInfo<Implementation> &info) {
                             return info.param == Implementation::plugin ? std::string("Plugin") : std::string("Fake");
                         });

} // namespace
