/*
 * Joins the room, the own switches and the peer's streams into what the stage shows. stageTiles()
 * works out the tiles from a fresh stageInput() and the borrowings of the call before. Changes of
 * the peer's media come in through followPeerMedia(), which sets the own preview and asks for a
 * sync; one loop at a time then brings the speaker, the mix and the gallery renderers up to date
 * and rebuilds the page only when something changed. Callbacks and coroutines hold a guard on the
 * context and check it before they touch this object.
 */
#include "features/meeting/application/room/meeting_stage_binding.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/log/log.h"

#include <QByteArray>
#include <QPointer>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// "9,2,5": the ids in decimal, joined by commas, written into one buffer.
QString joinedIds(const QList<qint64> &ids)
{
    QByteArray text;
    text.reserve(ids.size() * 8);
    // The longest qint64, with its sign, takes 20 characters, so std::to_chars always has room and
    // its error code need not be read.
    std::array<char, 24> digits{};
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text.append(',');
        // std::to_chars writes no terminating zero, so the length has to come from the end
        // pointer.
        const char *end = std::to_chars(digits.data(), digits.data() + digits.size(), ids.at(i)).ptr;
        text.append(digits.data(), end - digits.data());
    }
    return QString::fromLatin1(text);
}

} // namespace

MeetingStageBinding::MeetingStageBinding(MeetingRoomContext &context, const MeetingRoomState &room,
                                         const MeetingRoomSwitches &switches, MeetingRoomRenderers &renderers,
                                         std::function<void(qint64 userId)> memberLeft)
    : m_context(context)
    , m_room(room)
    , m_switches(switches)
    , m_renderers(renderers)
    , m_memberLeft(std::move(memberLeft))
{
}

// Builds a new input at each call and changes nothing. Before the first room read the host is 0,
// and without a peer there are no remote streams and no preview.
MeetingStageInput MeetingStageBinding::stageInput() const
{
    MeetingStageInput input;
    input.me = m_context.me();
    input.hostUserId = m_room.room() ? m_room.room()->hostUserId : 0;
    input.members = m_room.memberRows();
    if (const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer()) {
        input.remotes = peer->remoteStreamsByUserId();
        input.localPreview = peer->localPreviewStream();
    }
    // A member who left is gone from the stage at once, also while her stream lingers in the peer: it
    // must not come back as a tile of a stream nobody shows, nor be borrowed by another member.
    for (const qint64 departed : m_room.departedUserIds())
        input.remotes.remove(departed);
    input.speaking = _speakingUserIds;
    input.micOn = m_switches.micOn();
    input.camOn = m_switches.camOn();
    // Needs all three: a ready connection, video mode and a peer. In an audio room this is false
    // however many streams there are.
    input.canBackfill = m_context.rtcReady() && m_room.callModeEffective() == MeetingCallMode::video && m_context.peer();
    return input;
}

QList<MeetingStageTile> MeetingStageBinding::stageTiles()
{
    // The borrowings of the last call go in and the new ones are kept below, so each result
    // depends on the one before; this is why the method is not const.
    MeetingStage stage = meetingStageTiles(stageInput(), _fallbackStreamByMember);
    const QString text = meetingBorrowingsText(stage.borrowings);
    if (text != _fallbackMapText) {
        // An empty text is stored too, though not logged, so the same borrowing is logged again
        // when it comes back after a pause.
        _fallbackMapText = text;
        if (!text.isEmpty())
            log::writeRaw(u"meeting_in_call", u"rtc fallback map "_s + text);
    }
    // Only the borrowings are moved out; stage.tiles is still whole for the return.
    _fallbackStreamByMember = std::move(stage.borrowings);
    return stage.tiles;
}

// The options copy the state of this moment; later flips reach the peer through its own calls. The
// callbacks capture this object plainly, so they are valid only while the guarded context lives.
MeetingSfuConnectOptions MeetingStageBinding::peerOptions(bool wantVideo, std::function<void()> mediaChanged)
{
    const QPointer<MeetingRoomContext> guard(&m_context);
    MeetingSfuConnectOptions options;
    options.camOn = m_switches.camOn();
    options.localUserId = std::max<qint64>(0, m_context.me());
    options.micOn = m_switches.micOn();
    options.onChanged = [guard, changed = std::move(mediaChanged)] {
        if (guard)
            changed();
    };
    options.onSpeakingChanged = [guard, this](const QSet<qint64> &userIds) {
        if (guard)
            onSpeaking(userIds);
    };
    options.onMemberLeft = [guard, this](qint64 userId) {
        // Calling an empty std::function throws, hence the second test.
        if (guard && m_memberLeft)
            m_memberLeft(userId);
    };
    options.wantVideo = wantVideo;
    options.shownVideoUserIds = m_shownVideo;
    return options;
}

void MeetingStageBinding::setShownVideo(const QSet<qint64> &userIds)
{
    // Before the first call there is no value, which differs from an empty set, so a first call
    // with no users still reaches the peer.
    if (m_shownVideo == userIds)
        return;
    m_shownVideo = userIds;
    if (const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer())
        peer->setShownVideo(userIds);
}

void MeetingStageBinding::toggleSpeaker()
{
    _speakerOn = !_speakerOn;
    m_context.logFlow(u"toggle.speaker"_s, {{u"speakerOn"_s, meetingFlowFlag(_speakerOn)}});
    // Before the connection is ready only _speakerOn changes. _appliedSpeakerOn then no longer
    // matches it, and _syncRemoteMedia() makes up for that once there is a peer.
    if (const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer(); peer && m_context.rtcReady()) {
        peer->setRemoteMixOutputEnabled(_speakerOn);
        _appliedSpeakerOn = _speakerOn;
    }
    m_context.requestRebuild();
}

void MeetingStageBinding::onSpeaking(const QSet<qint64> &userIds)
{
    if (!m_context.pageShown())
        return;
    _speakingUserIds = userIds;
    m_context.requestRebuild();
}

void MeetingStageBinding::followPeerMedia()
{
    if (!m_context.pageShown())
        return;
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    // While no choice has been made yet, the peer is not told anything.
    if (peer && m_shownVideo)
        peer->setShownVideo(*m_shownVideo);
    const webrtc::MediaStreamPtr local = peer ? peer->localPreviewStream() : nullptr;
    // The preview shows only in video mode, with the camera switch on and a video track present;
    // otherwise null takes the old picture away.
    const bool selfStage = m_room.callModeEffective() == MeetingCallMode::video && m_switches.camOn()
                           && meetingStreamHasVideo(local);
    const bool changed = m_renderers.showLocal(selfStage ? local : nullptr);
    ++_tracksChangedCount;
    log::writeRaw(u"meeting_in_call",
                  u"sfuTracksChanged #%1 camOn=%2 localVideoTracks=%3 remotes=%4 selfStage=%5"_s.arg(_tracksChangedCount)
                      .arg(meetingFlowFlag(m_switches.camOn()))
                      .arg(local ? local->videoTracks().size() : 0)
                      .arg(peer ? peer->remoteStreamsByUserId().size() : 0)
                      .arg(meetingFlowFlag(selfStage)));
    // A changed preview forces the rebuild, since the loop by itself sees only changes of the mix
    // and the gallery.
    requestMediaSync(changed);
}

void MeetingStageBinding::requestMediaSync(bool forceRebuild)
{
    if (!m_context.pageShown())
        return;
    // Must be set before the running test: a loop that is under way finds it after its pass. Five
    // requests during one pass therefore make one more pass, not five.
    _uiSyncPending = true;
    // Only ever raised here, so a later request without force does not cancel an earlier one with
    // it.
    if (forceRebuild)
        _uiSyncForceRebuild = true;
    if (_uiSyncRunning)
        return;
    _uiSyncRunning = true;
    async::fireAndForget(runUiSyncLoop(), "meeting_in_call");
}

QCoro::Task<> MeetingStageBinding::runUiSyncLoop()
{
    const QPointer<MeetingRoomContext> guard(&m_context);
    try {
        while (guard && m_context.pageShown() && _uiSyncPending) {
            // Both flags are taken before the work. Cleared after the await instead, they would
            // wipe out a request that came during it.
            _uiSyncPending = false;
            const bool force = std::exchange(_uiSyncForceRebuild, false);
            const bool mixChanged = _syncRemoteMedia();
            auto syncing = m_renderers.syncGalleryRenderers();
            const bool tilesChanged = co_await syncing;
            if (!guard)
                co_return;
            _logStageBindingIfChanged();
            if (m_context.pageShown() && (force || mixChanged || tilesChanged))
                m_context.requestRebuild();
            // Requests that came during the pass make one more, a moment later.
            if (_uiSyncPending) {
                auto pause = async::delay(kUiSyncSpacing);
                co_await pause;
            }
        }
    } catch (...) {
        // Without this reset a failed pass would leave the flag up, and each later
        // requestMediaSync() would return without starting a loop.
        if (guard)
            _uiSyncRunning = false;
        throw;
    }
    if (guard)
        _uiSyncRunning = false;
}

bool MeetingStageBinding::_syncRemoteMedia()
{
    // Without a peer the method returns before it touches the record of the applied speaker state,
    // so the next peer is still compared with it.
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    if (!peer)
        return false;
    const webrtc::MediaStreamPtr mix = peer->remoteMixStream();
    const int mixAudio = mix ? int(mix->audioTracks().size()) : 0;
    // A track added to the mix while the speaker is off must be silenced too.
    if (_appliedSpeakerOn != _speakerOn || (!_speakerOn && _lastMixAudioTrackCount != mixAudio)) {
        // The record has no value at first and so differs from both states, which makes the first
        // pass apply the switch once. Later, with the speaker off, a mix going from 2 to 3 audio
        // tracks applies it again; with the speaker on it does not.
        peer->setRemoteMixOutputEnabled(_speakerOn);
        _appliedSpeakerOn = _speakerOn;
    }
    _lastMixAudioTrackCount = mixAudio;
    return m_renderers.showMix(mix);
}

QCoro::Task<> MeetingStageBinding::_syncGalleryRemoteVideoTilesAndRefresh()
{
    const QPointer<MeetingRoomContext> guard(&m_context);
    auto syncing = m_renderers.syncGalleryRenderers();
    const bool changed = co_await syncing;
    if (!guard)
        co_return;
    _logStageBindingIfChanged();
    if (m_context.pageShown() && changed)
        m_context.requestRebuild();
}

QCoro::Task<> MeetingStageBinding::refreshRemoteVideo()
{
    const QPointer<MeetingRoomContext> guard(&m_context);
    co_await _syncGalleryRemoteVideoTilesAndRefresh();
    if (!guard)
        co_return;
    // Comes after the sync, so that renderers the sync has just brought in are bound again too.
    // The rebuild that follows is asked for even if the sync found no change.
    m_renderers.rebindGalleryVideo();
    if (m_context.pageShown())
        m_context.requestRebuild();
}

void MeetingStageBinding::_logStageBindingIfChanged()
{
    // Put together in one pass: a large room's members make a line of a hundred kilobytes.
    const QString text = u"members="_s + joinedIds(meetingStageMemberIds(stageInput())) + u" renderers="_s
        + m_renderers.galleryText() + u" fallback="_s + (_fallbackMapText.isEmpty() ? u"-"_s : _fallbackMapText)
        + u" speakerIndex="_s + QString::number(_speakerIndex) + u" host="_s
        + QString::number(m_room.room() ? m_room.room()->hostUserId : 0);
    // The whole line is compared, so a change of any part logs it once and passes without a change
    // log nothing.
    if (text == _lastStageBindingText)
        return;
    _lastStageBindingText = text;
    log::writeRaw(u"meeting_in_call", u"stageBinding "_s + text);
}

void MeetingStageBinding::resetSyncBookkeeping()
{
    // With these two empty, the next sync applies the speaker switch afresh. The choices
    // themselves, _speakerOn and m_shownVideo, are not reset and carry over.
    _lastMixAudioTrackCount.reset();
    _appliedSpeakerOn.reset();
    _lastStageBindingText.clear();
    _tracksChangedCount = 0;
    _uiSyncRunning = false;
    _uiSyncPending = false;
    _uiSyncForceRebuild = false;
    _fallbackStreamByMember.clear();
    _fallbackMapText.clear();
}

} // namespace velmora::meeting
