/*
 * Carries a user out of a meeting, whether by their own leave, the host's dismissal, a room closed
 * by others, a lost membership, a tab change, the page's end or the closing window; it also hands
 * the host role on. The endings share stopSharingAndReleaseMedia() or its steps, and overlapping
 * media releases join into one. Two flags tie the paths together: m_leaveSent is set before a
 * leave request goes out, and _endedNavigationTaken lets one ending alone choose where the page
 * goes. pageEnded() reads both to decide whether a leave is still owed. After a dialog the
 * coroutines check that the object and the page are still there, and then hold keepOwner() while
 * they finish.
 */
#include "features/meeting/application/room/meeting_room_leaving.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "features/auth/application/auth_session.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/log/log.h"
#include "core/navigation/window_close_tasks.h"
#include "core/network/api_paths.h"
#include "core/network/service_request.h"
#include "core/state/provider_container.h"
#include "l10n/active_localization.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
// A release in flight: later callers wait for it instead of starting their own.
struct MeetingRoomLeaving::MediaDisposal
{
    // One entry per caller that arrived while the release was running; the caller that started it
    // has none.
    std::vector<std::shared_ptr<async::OneShotResult<bool>>> waiters;

    // Runs after a failed release too, so waiters resume either way and get no word of the
    // failure.
    void finish()
    {
        for (const auto &waiter : waiters)
            waiter->complete(true);
        waiters.clear();
    }
};

MeetingRoomLeaving::MeetingRoomLeaving(MeetingRoomContext &context, MeetingRoomState &room,
                                       MeetingRoomSwitches &switches, MeetingRoomRenderers &renderers,
                                       MeetingStageBinding &binding)
    : m_context(context)
    , m_room(room)
    , m_switches(switches)
    , m_renderers(renderers)
    , m_binding(binding)
    , m_scope(context.container())
{
    // The callbacks below can run after this object has gone; the QPointer is null by then and
    // they do nothing.
    const QPointer<MeetingRoomLeaving> self(this);
    // The session the meeting runs in, for the leave that the page's end may send after a sign-out.
    m_scope.listen(
        auth::authSessionProvider,
        [self](const state::AsyncValue<auth::AuthSession> &session) {
            // A signed-out session is skipped rather than stored, so m_sessionToken keeps the last
            // signed-in token for sendLeaveOutlivingPage().
            if (!self || !auth::isSignedIn(session))
                return;
            self->m_sessionToken = **session.value();
        },
        {.fireImmediately = true});
    m_windowClose = context.container().read(navigation::windowCloseTasksProvider)->add([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto leaving = self->leaveBeforeWindowCloses();
        co_await leaving;
    });
}

MeetingRoomLeaving::~MeetingRoomLeaving() = default;

void MeetingRoomLeaving::leave()
{
    if (!m_context.pageShown())
        return;
    m_context.logFlow(u"leave.start"_s, {{u"isHost"_s, meetingFlowFlag(m_room.isHost())}});
    // The host flag is read once, at the press; the chosen coroutine runs on without the button
    // waiting for it.
    async::fireAndForget(m_room.isHost() ? _leaveAsHost() : _leaveAsMember(), "meeting_in_call");
}

QCoro::Task<bool> MeetingRoomLeaving::confirm(const std::function<QCoro::Task<bool>()> &dialog)
{
    // A missing dialog counts as a no, so nobody leaves or ends a meeting without having been
    // asked.
    if (!dialog)
        co_return false;
    auto asking = dialog();
    co_return co_await asking;
}

QCoro::Task<> MeetingRoomLeaving::_leaveAsMember()
{
    const QPointer<MeetingRoomLeaving> guard(this);
    m_context.logFlow(u"leave.member.start"_s);
    auto asking = confirm(m_context.hooks().confirmLeave);
    const bool confirmed = co_await asking;
    // The guard comes first because the other tests read members, and this object may have been
    // destroyed while the dialog was open.
    if (!guard || !m_context.pageShown() || !confirmed)
        co_return;
    // From here the leave finishes even when the page goes meanwhile.
    const auto keep = m_context.keepOwner();
    co_await releaseMediaAndLeaveRoom();
    if (m_context.pageShown())
        _navigateToMeetingEnded();
}

QCoro::Task<> MeetingRoomLeaving::_leaveAsHost()
{
    const QPointer<MeetingRoomLeaving> guard(this);
    m_context.logFlow(u"leave.host.start"_s);
    const qint64 myId = m_context.me();
    const QList<MeetingMemberRow> &members = m_room.memberRows();
    // True as soon as one row belongs to someone else: with own id 7, rows 7 and 9 give true,
    // while row 7 alone gives false.
    const bool canTransfer = std::any_of(members.cbegin(), members.cend(),
                                         [myId](const MeetingMemberRow &row) { return row.userId != myId; });
    // Stays cancel when the page gave no dialog, and then neither branch below runs.
    MeetingHostLeaveChoice choice = MeetingHostLeaveChoice::cancel;
    if (m_context.hooks().chooseHostLeave) {
        auto asking = m_context.hooks().chooseHostLeave(canTransfer);
        choice = co_await asking;
    }
    if (!guard || !m_context.pageShown())
        co_return;
    // A transfer answer counts only if it was on offer; otherwise it ends like a cancel.
    if (choice == MeetingHostLeaveChoice::transferHost && canTransfer)
        co_await transferHost();
    else if (choice == MeetingHostLeaveChoice::dismissRoom)
        co_await dismissRoom();
}

QCoro::Task<> MeetingRoomLeaving::transferHost()
{
    const QPointer<MeetingRoomLeaving> guard(this);
    const qint64 myId = m_context.me();
    // Built from the rows as they are now, since members may have come or gone while the host's
    // dialog was open.
    QList<MeetingMemberRow> candidates;
    for (const MeetingMemberRow &row : m_room.memberRows()) {
        if (row.userId != myId)
            candidates.append(row);
    }
    if (candidates.isEmpty() || !m_context.hooks().pickTransferTarget)
        co_return;
    auto picking = m_context.hooks().pickTransferTarget(candidates);
    const std::optional<qint64> target = co_await picking;
    if (!guard || !m_context.pageShown() || !target)
        co_return;
    // The outcome waits in a flag so that the page check below comes before either notice.
    bool transferred = true;
    try {
        auto transferring = m_context.repository().transferMeetingHost(m_context.roomId(), *target);
        co_await transferring;
    } catch (...) {
        transferred = false;
    }
    if (!guard || !m_context.pageShown())
        co_return;
    if (!transferred) {
        m_context.notice(l10n::pick(u"移交失败，请重试"_s, u"Transfer failed. Try again."_s));
        co_return;
    }
    m_context.notice(l10n::pick(u"已移交主持人"_s, u"Host transferred"_s));
    // The poll turns the host flag off; the user stays in the meeting.
    m_room.pollInBackground();
}

QCoro::Task<> MeetingRoomLeaving::dismissRoom()
{
    const QPointer<MeetingRoomLeaving> guard(this);
    auto asking = confirm(m_context.hooks().confirmDismissRoom);
    const bool confirmed = co_await asking;
    if (!guard || !m_context.pageShown() || !confirmed)
        co_return;
    const auto keep = m_context.keepOwner();
    // Poll and screen share stop before the request, but the media stay until the service has
    // agreed, so after a refusal the meeting can go on with its peer intact.
    m_room.stopRoomPoll();
    co_await m_switches.stopScreenShareOnLeave();
    bool closed = true;
    try {
        auto closing = m_context.repository().closeMeetingRoom(m_context.roomId());
        co_await closing;
    } catch (...) {
        closed = false;
    }
    if (!closed) {
        if (!m_context.pageShown())
            co_return;
        m_context.notice(l10n::pick(u"解散失败，请稍后重试"_s, u"Could not end meeting. Try again later."_s));
        // The meeting goes on: so does keeping its state current.
        if (m_context.rtcReady())
            m_room.startRoomPoll();
        co_return;
    }
    // A closing event that came first has navigated already.
    if (!_takeMeetingEndedNavigationLock())
        co_return;
    co_await _disposeMeetingMedia();
    if (m_context.pageShown())
        replaceWithEnded(true, false);
}

QCoro::Task<> MeetingRoomLeaving::endForClosedMeeting()
{
    // The lock is taken before the release, so a second closing event that arrives during it
    // returns here. A hidden page returns before touching the lock.
    if (!m_context.pageShown() || !_takeMeetingEndedNavigationLock())
        co_return;
    const auto keep = m_context.keepOwner();
    co_await stopSharingAndReleaseMedia();
    if (m_context.pageShown())
        replaceWithEnded(true, true);
}

QCoro::Task<> MeetingRoomLeaving::endForLostMembership()
{
    if (!m_context.pageShown())
        co_return;
    const auto keep = m_context.keepOwner();
    co_await stopSharingAndReleaseMedia();
    // The navigation lock is taken only now, after the release, so another ending that took it
    // meanwhile decides the destination.
    if (m_context.pageShown())
        _navigateToMeetingEnded();
}

QCoro::Task<> MeetingRoomLeaving::stopSharingAndReleaseMedia()
{
    m_room.stopRoomPoll();
    // The share has to end before the disposal, which drops the peer that sends it.
    co_await m_switches.stopScreenShareOnLeave();
    co_await _disposeMeetingMedia();
}

QCoro::Task<> MeetingRoomLeaving::releaseMediaAndLeaveRoom()
{
    // Set before the first wait: if the page ends during the release, pageEnded() must not send a
    // second leave.
    m_leaveSent = true;
    co_await stopSharingAndReleaseMedia();
    try {
        auto leaving = m_context.repository().leaveRoom(m_context.roomId());
        co_await leaving;
    } catch (...) {
        // The user reaches the ended page or the tab anyway.
    }
}

void MeetingRoomLeaving::leaveAfterDeclinedConsent()
{
    // The join admitted the user: without a leave they would stay listed as a member.
    m_leaveSent = true;
    async::fireAndForget(m_context.repository().leaveRoom(m_context.roomId()), "meeting_in_call");
}

void MeetingRoomLeaving::goToMainTab(const QString &location)
{
    if (!m_context.pageShown())
        return;
    if (m_room.isHost()) {
        // The host sets neither flag and releases nothing here, as the meeting carries on below
        // the tab.
        if (m_context.hooks().pushAbove)
            m_context.hooks().pushAbove(location);
        return;
    }
    async::fireAndForget(_leaveMemberAndGoToMainTab(location), "meeting_in_call");
}

// Takes the location by value, because the caller's reference may be gone once the dialog suspends
// this coroutine.
QCoro::Task<> MeetingRoomLeaving::_leaveMemberAndGoToMainTab(QString location)
{
    const QPointer<MeetingRoomLeaving> guard(this);
    auto asking = confirm(m_context.hooks().confirmLeave);
    const bool confirmed = co_await asking;
    // The lock is tried last, so a declined dialog leaves it free for a later ending. Once taken,
    // a closing event during the release cannot send the user to the ended page instead of the
    // tab.
    if (!guard || !m_context.pageShown() || !confirmed || !_takeMeetingEndedNavigationLock())
        co_return;
    const auto keep = m_context.keepOwner();
    co_await releaseMediaAndLeaveRoom();
    if (m_context.pageShown() && m_context.hooks().goTo)
        m_context.hooks().goTo(location);
}

bool MeetingRoomLeaving::_takeMeetingEndedNavigationLock()
{
    // Test and set have no wait between them and run on the Qt thread alone, so a plain bool is
    // enough for the first caller to win.
    if (_endedNavigationTaken)
        return false;
    _endedNavigationTaken = true;
    return true;
}

void MeetingRoomLeaving::_navigateToMeetingEnded()
{
    // The page is tested first, so a page that has gone does not use up the lock, which
    // pageEnded() reads as a sign that the leave is settled.
    if (m_context.pageShown() && _takeMeetingEndedNavigationLock())
        replaceWithEnded(false, false);
}

// The two flags tell the endings apart: false and false for the user's own leave or a lost
// membership, true and false for the host's own dismissal, true and true for a room closed by an
// event.
void MeetingRoomLeaving::replaceWithEnded(bool endedForEveryone, bool endedByHost)
{
    MeetingEndedRouteArgs ended;
    ended.durationSeconds = m_context.elapsedSeconds();
    ended.roomId = m_context.roomId();
    ended.roomCode = m_context.args().roomCode;
    ended.title = m_context.args().title;
    ended.endedForEveryone = endedForEveryone;
    ended.endedByHost = endedByHost;
    if (m_context.hooks().showEnded)
        m_context.hooks().showEnded(ended);
}

QCoro::Task<> MeetingRoomLeaving::_disposeMeetingMedia()
{
    const auto keep = m_context.keepOwner();
    // With three overlapping calls, the first creates the record and does the work, while the
    // second and third add themselves as waiters and return once it has finished.
    if (const std::shared_ptr<MediaDisposal> running = _mediaDisposal) {
        const auto done = std::make_shared<async::OneShotResult<bool>>();
        running->waiters.push_back(done);
        auto waiting = async::OneShotResult<bool>::wait(done);
        co_await waiting;
        co_return;
    }
    const auto record = std::make_shared<MediaDisposal>();
    _mediaDisposal = record;
    // The failure is held back until the waiters are woken and the slot is cleared; thrown at
    // once, it would leave them waiting for good and later calls queued behind a dead record.
    std::exception_ptr failure;
    try {
        co_await _disposeMeetingMediaOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    record->finish();
    // Cleared only while it still holds this call's record; the next call then starts a release of
    // its own.
    if (_mediaDisposal == record)
        _mediaDisposal.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> MeetingRoomLeaving::_disposeMeetingMediaOnce()
{
    m_renderers.disposeGalleryRenderers();
    m_binding.resetSyncBookkeeping();
    m_renderers.showMix(nullptr);
    // The local shared_ptr keeps the peer alive across the wait. Without a peer, as in a repeated
    // release, only the renderers are reset.
    if (const std::shared_ptr<MeetingRoomPeer> peer = m_context.peer()) {
        auto disposing = peer->dispose();
        co_await disposing;
        // Another peer may have been set during the wait, for instance by the recovery; only the
        // disposed one is removed.
        if (m_context.peer() == peer)
            m_context.setPeer(nullptr);
    }
    m_renderers.showLocal(nullptr);
}

QCoro::Task<> MeetingRoomLeaving::releaseAfterPage()
{
    const auto keep = m_context.keepOwner();
    // A std::exception from the release is logged and goes no further, so the core renderers are
    // still disposed and released() is still emitted.
    try {
        co_await _disposeMeetingMedia();
    } catch (const std::exception &failure) {
        log::write(u"meeting_in_call", u"mediaReleaseFailed", {{u"reason"_s, QString::fromUtf8(failure.what())}});
    }
    m_renderers.disposeCoreRenderersOnce();
    Q_EMIT released();
}

void MeetingRoomLeaving::pageEnded()
{
    // Cancelled first, so that a window closing later does not start the leave of a page that has
    // ended.
    m_windowClose.cancel();
    m_scope.clear();
    // Still a member: the user signed out in the meeting, or the window closed before its leave went out.
    if (!_endedNavigationTaken && !m_leaveSent)
        sendLeaveOutlivingPage();
    async::fireAndForget(releaseAfterPage(), "meeting_in_call");
}

void MeetingRoomLeaving::sendLeaveOutlivingPage()
{
    // Sent with the session's own token: after a sign-out the stored one is already gone.
    network::HttpRequest request = network::bareRequest("DELETE", network::ApiPaths::meetingRoomLeaveMe(m_context.roomId()));
    // If no signed-in session was ever seen, the request goes out without this header being set
    // here.
    if (!m_sessionToken.isEmpty())
        request.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + m_sessionToken.toUtf8());
    m_leaveSent = true;
    log::write(u"meeting_in_call", u"leaveAtPageEnd", {{u"roomId"_s, m_context.roomId()}});
    async::fireAndForget(network::sendForSuccess(m_context.repository().client(), std::move(request)), "meeting_in_call");
}

QCoro::Task<> MeetingRoomLeaving::leaveBeforeWindowCloses()
{
    if (!m_context.pageShown())
        co_return;
    const auto keep = m_context.keepOwner();
    // The media go before the event loop stops: the SFU hears "bye", and nothing of the peer is left
    // waiting when the process ends. The leave goes out meanwhile.
    auto releasing = stopSharingAndReleaseMedia();
    // A taken navigation lock or a sent leave means another ending is already at work, and then
    // only the release is awaited.
    if (!_endedNavigationTaken && !m_leaveSent) {
        m_leaveSent = true;
        log::write(u"meeting_in_call", u"leaveAtWindowClose", {{u"roomId"_s, m_context.roomId()}});
        try {
            auto leaving = m_context.repository().leaveRoom(m_context.roomId());
            co_await leaving;
        } catch (...) {
            // The window closes anyway.
        }
    }
    try {
        // QCoro tasks start when called, so the release has been running alongside the leave;
        // waiting here keeps the close task open until both are done, and a failure of the release
        // surfaces only now.
        co_await releasing;
    } catch (const std::exception &failure) {
        log::write(u"meeting_in_call", u"mediaReleaseFailed", {{u"reason"_s, QString::fromUtf8(failure.what())}});
    }
}

} // namespace velmora::meeting
