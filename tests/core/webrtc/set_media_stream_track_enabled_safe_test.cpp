/*
 * Checks that switching a media track on or off never throws at its caller, whatever the track or
 * the native side does, and that each failure leaves one exact log line. A scripted plug-in
 * records the calls it gets and then ends them in a chosen way, while a fake track supplies the
 * ids, or throws in place of one. The fixture collects the log through a sink and runs each call
 * to its end, so a test compares recorded calls and lines. The last test leaves the switch aside
 * and looks the plug-in up in the registry.
 */
#include "core/webrtc/set_media_stream_track_enabled_safe.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "core/platform/plugin_registry.h"
#include "core/webrtc/webrtc_plugin.h"
#include "core/webrtc/media_track_handle.h"
#include "support/wait_for.h"

#include <QCoro/QCoroTimer>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace velmora::webrtc {
namespace {

using namespace std::chrono_literals;

// It has to be a QObject that declares the interface, as the registry test at the end adds it as
// an object and finds it by interface. Set `outcome` before a call; `calls` grows over a whole
// test.
class ScriptedWebRtcPlugin : public QObject, public platform::WebRtcPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::WebRtcPlugin)

public:
    // Two ways to succeed, at once or after a wait, and three to fail: with a platform error, a
    // standard exception, or something that is no exception class at all.
    enum class Outcome { succeed, succeedLater, refuse, fail, failUnknown };

    struct Call
    {
        QString trackId;
        bool enabled;
        QString peerConnectionId;
    };

    Outcome outcome = Outcome::succeed;
    QList<Call> calls;
    // Set only when a call runs to its end, which tells a call that was awaited from one merely
    // started.
    bool finished = false;

    // The rest of the interface is not used here and returns empty results.
    std::shared_ptr<PeerConnection> createPeerConnection(const QJsonObject &) override { return nullptr; }
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(QJsonObject) override { co_return std::shared_ptr<MediaStream>(); }
    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(QJsonObject) override { co_return std::shared_ptr<MediaStream>(); }
    QCoro::Task<QList<DesktopCaptureSource>> desktopCaptureSources(bool, bool, QSize) override { co_return {}; }

    QCoro::Task<void> mediaStreamTrackSetEnable(QString trackId, bool enabled, QString peerConnectionId) override
    {
        // Recorded before the outcome is played, so a call that fails is counted too.
        calls.append({trackId, enabled, peerConnectionId});
        switch (outcome) {
        case Outcome::succeed:
            break;
        case Outcome::succeedLater: {
            QTimer timer;
            timer.start(5ms);
            // Suspends the call for 5 ms, so a caller that did not wait would return while
            // `finished` is still false.
            co_await timer;
            break;
        }
        case Outcome::refuse:
            throw platform::PlatformException(QStringLiteral("E_REFUSED"), QStringLiteral("track gone"));
        case Outcome::fail:
            throw std::runtime_error("native side crashed");
        case Outcome::failUnknown:
            // An int is not caught as std::exception, so only a catch-all handler can stop it.
            throw 42;
        }
        finished = true;
    }
};

// A track with a fixed id; made with nullopt it acts as a disposed one.
class FakeTrack : public MediaTrackHandle
{
public:
    FakeTrack(std::optional<QString> id, QString peerConnectionId = QStringLiteral("pc-1"))
        : m_id(std::move(id))
        , m_peerConnectionId(std::move(peerConnectionId))
    {}

    // Throws for a disposed track, so merely asking for the id must already be guarded by the code
    // under test.
    QString id() const override
    {
        if (!m_id)
            throw std::logic_error("MediaStreamTrack has been disposed");
        return *m_id;
    }
    QString peerConnectionId() const override { return m_peerConnectionId; }

private:
    std::optional<QString> m_id;
    QString m_peerConnectionId;
};

class SetMediaStreamTrackEnabledSafeTest : public ::testing::Test
{
protected:
    // The log's throttle and sink outlive a single test, so both are set up here and undone in
    // TearDown(). The sink captures this fixture and must be gone before the fixture is.
    void SetUp() override
    {
        log::resetThrottle();
        log::setSink([this](const QString &line) { m_lines.append(line); });
    }
    void TearDown() override
    {
        log::setSink({});
        log::resetThrottle();
    }

    // Waits for the whole call, so the plug-in's records and the log are complete when it returns.
    // An exception that gets out fails the test here.
    void run(platform::WebRtcPlugin *plugin, const MediaTrackHandle &track, bool enabled)
    {
        EXPECT_NO_THROW(velmora::testing::waitFor(setMediaStreamTrackEnabledSafe(plugin, track, enabled)));
    }

    ScriptedWebRtcPlugin m_plugin;
    QStringList m_lines;
};

TEST_F(SetMediaStreamTrackEnabledSafeTest, TrackWithoutUsableIdIsOnlyLoggedAsSkipped)
{
    // Three ways to have no usable id: only blanks, an empty string, and a track that throws when
    // asked.
    const FakeTrack tracks[] = {FakeTrack(QStringLiteral("   ")), FakeTrack(QString()), FakeTrack(std::nullopt)};
    for (const FakeTrack &track : tracks) {
        m_lines.clear();
        run(&m_plugin, track, true);
        // All three give the same line with an empty id; neither the blanks nor the text of the
        // exception gets into the log.
        EXPECT_EQ(m_lines, QStringList{QStringLiteral("[velmorax] [webrtc] setTrackEnabled skipped id= reason=empty_or_disposed")});
    }
    // Without an id the native side is not called at all.
    EXPECT_TRUE(m_plugin.calls.isEmpty());
}

TEST_F(SetMediaStreamTrackEnabledSafeTest, CallsTheNativeSideWithTheTrimmedIdAndWaitsForIt)
{
    // The delayed outcome makes the check of `finished` below meaningful.
    m_plugin.outcome = ScriptedWebRtcPlugin::Outcome::succeedLater;
    run(&m_plugin, FakeTrack(QStringLiteral(" track-7 "), QStringLiteral("pc-9")), false);
    ASSERT_EQ(m_plugin.calls.size(), 1);
    EXPECT_EQ(m_plugin.calls[0].trackId, QStringLiteral("track-7"));
    EXPECT_FALSE(m_plugin.calls[0].enabled);
    EXPECT_EQ(m_plugin.calls[0].peerConnectionId, QStringLiteral("pc-9"));
    EXPECT_TRUE(m_plugin.finished) << "completed only after the native side did";
    EXPECT_TRUE(m_lines.isEmpty());

    m_plugin.outcome = ScriptedWebRtcPlugin::Outcome::succeed;
    // An empty peer connection id is no reason to skip: the call is still made, and nothing is
    // logged.
    run(&m_plugin, FakeTrack(QStringLiteral("a"), QString()), true);
    ASSERT_EQ(m_plugin.calls.size(), 2);
    EXPECT_TRUE(m_plugin.calls[1].enabled);
    EXPECT_TRUE(m_lines.isEmpty());
}

TEST_F(SetMediaStreamTrackEnabledSafeTest, FailuresOfTheNativeSideAreLoggedNotThrown)
{
    struct Case
    {
        ScriptedWebRtcPlugin::Outcome outcome;
        QString line;
    };
    // The platform error is logged as skipped with its code and message, the other two as errors.
    // What is no std::exception has no text to show and becomes "unknown error".
    const Case cases[] = {
        {ScriptedWebRtcPlugin::Outcome::refuse,
         QStringLiteral("[velmorax] [webrtc] setTrackEnabled skipped id=t1 code=E_REFUSED msg=track gone")},
        {ScriptedWebRtcPlugin::Outcome::fail, QStringLiteral("[velmorax] [webrtc] setTrackEnabled error id=t1 native side crashed")},
        {ScriptedWebRtcPlugin::Outcome::failUnknown, QStringLiteral("[velmorax] [webrtc] setTrackEnabled error id=t1 unknown error")},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so the comparison also proves that a failure logs one line and no
        // more.
        m_lines.clear();
        m_plugin.outcome = c.outcome;
        run(&m_plugin, FakeTrack(QStringLiteral("t1")), true);
        EXPECT_EQ(m_lines, QStringList{c.line});
    }
    // One call for each case: a failure is not tried again.
    EXPECT_EQ(m_plugin.calls.size(), 3);
}

TEST_F(SetMediaStreamTrackEnabledSafeTest, MissingPluginIsLoggedAsAnError)
{
    // The track is fine here, so the line is an error that names its id, not the skip used for
    // unusable ids.
    run(nullptr, FakeTrack(QStringLiteral("t2")), true);
    EXPECT_EQ(m_lines, QStringList{QStringLiteral("[velmorax] [webrtc] setTrackEnabled error id=t2 WebRTC plug-in not available")});
}

TEST(WebRtcPluginTest, RegisteredPluginIsFoundThroughItsInterface)
{
    ScriptedWebRtcPlugin plugin;
    QObject unrelated;
    platform::PluginRegistry registry;
    registry.add(QStringLiteral("other"), &unrelated);
    registry.add(QStringLiteral("webrtc"), &plugin);
    EXPECT_EQ(registry.find<platform::WebRtcPlugin>(QStringLiteral("webrtc")), &plugin);
    // The name is registered, but its object lacks the interface: the lookup gives null instead of
    // a pointer of the wrong type.
    EXPECT_EQ(registry.find<platform::WebRtcPlugin>(QStringLiteral("other")), nullptr);
}

} // namespace
} // namespace velmora::webrtc

#include "set_media_stream_track_enabled_safe_test.moc"
