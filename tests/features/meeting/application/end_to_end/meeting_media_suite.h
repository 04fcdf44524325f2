/*
 * Logs seed users in, joins them to one call as real peers and lets tests poll what each one
 * receives. join() fetches the SFU session, connects the peer and stores the member; the peer's
 * callbacks then update that member's frames and speaking set while a test waits. What the server
 * saw, such as offer counts, is read from the service's session list instead.
 */
#pragma once

// Meeting members on the real WebRTC plug-in (synthetic camera and tone) through the test service's SFU:
// each member's peer and the frames it decoded of every other member's video.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/log/log.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"
#include "support/meeting_member_frames.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace velmora::testing::meeting_media {

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;
namespace vw = velmora::webrtc;
using namespace velmora;


constexpr int kMediaTimeoutMs = 30'000;

// One member: its peer, and the frames decoded of each remote member's video.
struct Member
{
    vt::SeedUser user;
    std::shared_ptr<meeting::MeetingSfuPeer> peer;
    MeetingMemberFrames frames;
    // The members the peer last reported speaking.
    QSet<qint64> speaking;

    void watch() { frames.watch(*peer); }
    int framesOf(const vt::SeedUser &other) const { return frames.of(other.id); }
    int framesOf(qint64 userId) const { return frames.of(userId); }

    // Compares track identity: a live track of the member's own stream must also be in the mix. A
    // missing stream or mix gives false, so this can be polled before media arrives. It does not
    // measure sound.
    bool hearsAudioOf(const vt::SeedUser &other) const
    {
        const auto streams = peer->remoteStreamsByUserId();
        const auto mix = peer->remoteMixStream();
        if (!streams.contains(other.id) || !mix)
            return false;
        for (const auto &track : streams.value(other.id)->audioTracks()) {
            for (const auto &mixed : mix->audioTracks()) {
                if (mixed == track && !track->ended())
                    return true;
            }
        }
        return false;
    }
};

class MeetingMediaSuite : public vt::TestServiceSuite
{
protected:
    void TearDown() override
    {
        for (auto &member : members) {
            // Wait for disposal before the members are cleared, because the peer's callbacks hold
            // raw Member pointers.
            if (member->peer)
                vt::waitFor(member->peer->dispose());
        }
        members.clear();
        QTest::qWait(50);
    }

    // Every member's session is in the room of this conversation's call.
    static constexpr auto kCallId = "meet-1";
    static QString sfuRoom() { return u"%1:%2"_s.arg(vt::kProductGroup).arg(QLatin1StringView(kCallId)); }

    webrtc::ImSfuSession sessionFor(const vt::SeedUser &user)
    {
        const QString access = vt::waitFor(
            service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        return webrtc::ImSfuSession::fromJson(
            vt::waitFor(service->sfuSession(access, vt::kProductGroup, QString::fromLatin1(kCallId))));
    }

    // The returned reference stays valid as more members join: the vector may move its
    // unique_ptrs, but not the Members they own.
    Member &join(const vt::SeedUser &user, bool micOn, bool camOn)
    {
        auto member = std::make_unique<Member>();
        member->user = user;
        member->peer = meeting::MeetingSfuPeer::create(&webRtc, vw::openImSfuWebSocket, sessionFor(user));
        meeting::MeetingSfuConnectOptions options;
        options.micOn = micOn;
        options.camOn = camOn;
        options.wantVideo = true;
        options.localUserId = user.id;
        Member *raw = member.get();
        // Set before connect(), which takes the options by move. Running watch() on every change
        // lets streams that appear later be counted.
        options.onChanged = [raw] { raw->watch(); };
        options.onSpeakingChanged = [raw](const QSet<qint64> &userIds) { raw->speaking = userIds; };
        vt::waitFor(member->peer->connect(std::move(options)), std::chrono::seconds(25));
        members.push_back(std::move(member));
        return *raw;
    }

    // `frames` is a running total, not a rate: with 40 frames already decoded, asking for 10
    // passes at once even if video has stopped. To prove fresh video, compare with an earlier
    // count.
    static bool receives(const Member &at, const vt::SeedUser &from, int frames)
    {
        return at.framesOf(from) >= frames && at.hearsAudioOf(from);
    }

    QJsonObject sfuSessionOf(const vt::SeedUser &user)
    {
        for (const QJsonObject &session : vt::waitFor(service->sfuSessions())) {
            if (session.value(u"user_id"_s).toInteger() == user.id)
                return session;
        }
        return {};
    }

    // Gives 0 both when no offer has arrived and when the user has no session, since the empty
    // object reads as 0.
    int offersFrom(const vt::SeedUser &user)
    {
        return sfuSessionOf(user).value(u"received"_s).toObject().value(u"offer"_s).toInt();
    }

    // Declared before `members` so that it is destroyed after them; their peers were created with
    // its address.
    velmora::plugins::WebRtcService webRtc{nullptr, [] {
        return std::make_shared<velmora::plugins::WebRtcEngine>(velmora::plugins::MediaSettings::synthetic());
    }};
    std::vector<std::unique_ptr<Member>> members;
};

} // namespace velmora::testing::meeting_media
