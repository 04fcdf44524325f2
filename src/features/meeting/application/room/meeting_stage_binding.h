#pragma once

// The stage of a meeting page and what feeds it: the tiles from the members and the remote streams
// (meeting_stage_tiles.h, with the sticky borrowed streams), the own preview, the remote audio mix with
// the speaker, the remote renderers (MeetingRoomRenderers), who speaks, and the sync of the peer's media
// into them: media changes coalesced into one pass at once and one more 16 ms after a pass that more
// arrived during; the refresh after connecting or resuming; the stage-binding log line.

#include "features/meeting/application/room/meeting_room_context.h"
#include "features/meeting/application/room/meeting_room_renderers.h"
#include "features/meeting/application/room/meeting_room_state.h"
#include "features/meeting/application/room/meeting_room_switches.h"
#include "features/meeting/application/room/meeting_stage_tiles.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora::meeting {

struct MeetingSfuConnectOptions;

class MeetingStageBinding
{
public:
    static constexpr std::chrono::milliseconds kUiSyncSpacing{16};

    // `memberLeft` is told of each member the peer says left the call with her own "bye".
    MeetingStageBinding(MeetingRoomContext &context, const MeetingRoomState &room, const MeetingRoomSwitches &switches,
                        MeetingRoomRenderers &renderers, std::function<void(qint64 userId)> memberLeft);

    bool speakerOn() const { return _speakerOn; }
    // The stage's tiles (keeps the borrowed streams for the next call).
    QList<MeetingStageTile> stageTiles();
    void setSpeakerIndex(int index) { _speakerIndex = index; }

    // The Speaker button: the remote audio mix plays or goes silent.
    void toggleSpeaker();
    // The peer's report of who speaks.
    void onSpeaking(const QSet<qint64> &userIds);
    // The peer's media changed: the own preview follows, then a sync. A peer new in its place (a restored meeting)
    // hears what the stage shows.
    void followPeerMedia();
    // The members whose video the stage shows now (the stage's shownVideoUserIds): told to the peer now and to every
    // peer that connects later, so that the SFU forwards only their video.
    void setShownVideo(const QSet<qint64> &userIds);
    // A sync pass of the media into the renderers and the mix, coalesced.
    void requestMediaSync(bool forceRebuild = false);
    // What a peer connects with: the own switches as they are now, its media changes reported to
    // `mediaChanged`, who speaks to this binding and who left the call to `memberLeft`.
    MeetingSfuConnectOptions peerOptions(bool wantVideo, std::function<void()> mediaChanged);
    // After connecting and resuming: the remote renderers synced, then each rebound.
    QCoro::Task<> refreshRemoteVideo();
    // The media were released: the sync starts afresh.
    void resetSyncBookkeeping();

private:
    MeetingStageInput stageInput() const;
    QCoro::Task<> runUiSyncLoop();
    bool _syncRemoteMedia();
    QCoro::Task<> _syncGalleryRemoteVideoTilesAndRefresh();
    void _logStageBindingIfChanged();

    MeetingRoomContext &m_context;
    const MeetingRoomState &m_room;
    const MeetingRoomSwitches &m_switches;
    MeetingRoomRenderers &m_renderers;
    std::function<void(qint64 userId)> m_memberLeft;
    bool _speakerOn = true;
    QSet<qint64> _speakingUserIds;
    std::optional<bool> _appliedSpeakerOn;
    std::optional<int> _lastMixAudioTrackCount;
    int _tracksChangedCount = 0;
    bool _uiSyncRunning = false;
    bool _uiSyncPending = false;
    bool _uiSyncForceRebuild = false;
    MeetingStreamBorrowings _fallbackStreamByMember;
    QString _fallbackMapText;
    QString _lastStageBindingText;
    int _speakerIndex = 0;
    std::optional<QSet<qint64>> m_shownVideo; // none until the stage has said
};

} // namespace velmora::meeting
