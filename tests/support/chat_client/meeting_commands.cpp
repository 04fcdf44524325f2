#include "meeting_commands.h"

#include "chat_client.h"
#include "command_loop.h"
#include "event_loop_waits.h"

#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/webrtc/sfu_socket.h"
#include "core/webrtc/webrtc_plugin.h"
#include "features/im/data/im_repository.h"
#include "features/meeting/application/meeting_sfu_peer.h"
#include "support/meeting_member_frames.h"

#include <memory>
#include <stdexcept>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// The meeting this process is in, and the frames it decoded of each member's video.
struct JoinedMeeting
{
    std::shared_ptr<meeting::MeetingSfuPeer> peer;
    MeetingMemberFrames frames;
};

std::unique_ptr<JoinedMeeting> &joinedMeeting()
{
    static std::unique_ptr<JoinedMeeting> meeting;
    return meeting;
}

JoinedMeeting &currentMeeting()
{
    if (!joinedMeeting())
        throw std::runtime_error("no meeting joined");
    return *joinedMeeting();
}

// The member's audio track is in the peer's mix.
bool hearsAudioOf(const meeting::MeetingSfuPeer &peer, qint64 userId)
{
    const auto stream = peer.remoteStreamsByUserId().value(userId);
    const auto mix = peer.remoteMixStream();
    if (!stream || !mix)
        return false;
    for (const auto &track : stream->audioTracks()) {
        for (const auto &mixed : mix->audioTracks()) {
            if (mixed == track && !track->ended())
                return true;
        }
    }
    return false;
}

} // namespace

QCoro::Task<bool> runMeetingCommand(ChatClient &client, QString command, QString argument)
{
    const QStringList words = argument.split(u' ', Qt::SkipEmptyParts);
    if (command == u"meeting-join") {
        // meeting-join CONVERSATION CALL MIC(0|1) CAM(0|1): a video meeting's peer on the SFU session of
        // that call, connected.
        if (words.size() != 4)
            throw std::runtime_error("meeting-join CONVERSATION CALL MIC CAM");
        if (joinedMeeting())
            throw std::runtime_error("a meeting is joined already");
        const im::ImRepository repository = client.container().read(im::imRepositoryProvider);
        auto fetching = repository.getImCallSfuSession(commandNumber(words[0]), words[1]);
        const std::optional<webrtc::ImSfuSession> session = co_await fetching;
        if (!session)
            throw std::runtime_error("no SFU session");
        auto joined = std::make_unique<JoinedMeeting>();
        joined->peer = meeting::MeetingSfuPeer::create(client.container().read(platform::webRtcPluginProvider),
                                                       client.container().read(webrtc::sfuSocketOpenerProvider),
                                                       *session);
        meeting::MeetingSfuConnectOptions options;
        options.micOn = words[2] == u"1";
        options.camOn = words[3] == u"1";
        options.wantVideo = true;
        options.localUserId = client.myUserId();
        JoinedMeeting *raw = joined.get();
        options.onChanged = [raw] { raw->frames.watch(*raw->peer); };
        joinedMeeting() = std::move(joined);
        auto connecting = raw->peer->connect(std::move(options));
        co_await connecting;
        co_return true;
    }
    if (command == u"meeting-media") {
        // meeting-media USER FRAMES: waits until that many frames of the member's video were decoded and
        // its audio is in the mix; prints "frames <n>".
        if (words.size() != 2)
            throw std::runtime_error("meeting-media USER FRAMES");
        const qint64 userId = commandNumber(words[0]);
        const int wanted = int(commandNumber(words[1]));
        JoinedMeeting &meeting = currentMeeting();
        // Frames are counted on the decoder's thread, which wakes no event loop: look every 50 ms.
        const auto arrived = [&meeting, userId, wanted] {
            return meeting.frames.of(userId) >= wanted && hearsAudioOf(*meeting.peer, userId);
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!arrived() && std::chrono::steady_clock::now() < deadline) {
            auto pausing = pause(50ms);
            co_await pausing;
        }
        CommandLoop::print(QStringLiteral("frames %1").arg(meeting.frames.of(userId)));
        if (!arrived())
            throw std::runtime_error("the member's media did not arrive");
        co_return true;
    }
    if (command == u"meeting-leave") {
        // Disposes of the peer ("bye" to the SFU).
        std::unique_ptr<JoinedMeeting> meeting = std::move(joinedMeeting());
        if (meeting) {
            auto disposing = meeting->peer->dispose();
            co_await disposing;
        }
        co_return true;
    }
    co_return false;
}

} // namespace velmora::testing
