/*
 * Plays the ring of an incoming call in a loop and declines the call when nobody reacts. start
 * records the wanted call and launches ring, which silences the previous ring and then runs
 * playLoop; that calls playOnce for each play and autoDecline after the last. These coroutines
 * overlap, so they coordinate through shared members: m_startingCallId names the call about to
 * ring, m_currentCallId and m_stopped tell whether a ring still holds, and m_playEnd lets
 * stopPlaying wake a play in progress. After a wait, state has to be checked again before the ring
 * goes on. The object must be owned by a shared_ptr, as ring keeps it alive that way.
 */
#include "features/im/application/call_engine/im_playing_call_ring.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "features/im/application/call_engine/im_send_call_log.h"
#include "features/im/incoming_call/im_incoming_call.h"
#include "features/im/data/im_repository.h"

namespace velmora::im {
namespace {

constexpr auto kRingLogArea = u"im_call_ring";

} // namespace

std::shared_ptr<ImIncomingCallRing> imMakeIncomingCallRing()
{
    return std::make_shared<ImPlayingCallRing>();
}

ImPlayingCallRing::ImPlayingCallRing() = default;

ImPlayingCallRing::~ImPlayingCallRing() = default;

// Turns false on a stop and when another call has taken over; playLoop asks it before and after
// each play.
bool ImPlayingCallRing::ringsFor(const QString &callId) const
{
    return !m_stopped && m_currentCallId == callId;
}

void ImPlayingCallRing::start(const QString &callId, state::ProviderContainer &container, qint64 conversationId)
{
    if (callId.isEmpty())
        return;
    if (container.notifier(imIncomingCallProvider).isCallRingFinished(callId))
        return;
    // A repeated start for a call that is already ringing or about to ring is ignored, so the
    // sound does not begin again.
    if ((m_currentCallId == callId && m_loopRunning) || m_startingCallId == callId)
        return;
    // Set before ring starts, because ring compares it with its own call after its first wait. A
    // later start overwrites it and so cancels the earlier one.
    m_startingCallId = callId;
    async::fireAndForget(ring(callId, container, conversationId), "im_call_ring");
}

QCoro::Task<> ImPlayingCallRing::stop()
{
    // Cancels a ring that is still waiting for the old one to end. ring itself calls stopPlaying
    // and not stop, or it would cancel its own start.
    m_startingCallId.reset();
    auto stopping = stopPlaying();
    co_await stopping;
}

QCoro::Task<> ImPlayingCallRing::stopPlaying()
{
    // The state is changed before the wait below, so a loop that resumes in the meantime already
    // finds its ring ended.
    m_stopped = true;
    m_currentCallId.reset();
    // Wakes a playOnce that is waiting for the sound to end; without this it would wait for the
    // player or for the time limit.
    if (m_playEnd)
        m_playEnd->complete(PlayEnd::released);
    // The local copy keeps the player alive across the wait, since the loop may drop m_player
    // while the stop is running.
    const std::shared_ptr<platform::AudioPlayer> player = m_player;
    if (player) {
        try {
            auto stopping = player->stop();
            co_await stopping;
        } catch (const std::exception &failure) {
            log::write(kRingLogArea, u"stop_failed", {{"error", failure.what()}});
        }
    }
    if (m_player)
        releasePlayer(m_player);
}

// The call id is copied into the coroutine, but the container is held by reference and has to
// outlive the ring.
QCoro::Task<> ImPlayingCallRing::ring(QString callId, state::ProviderContainer &container, qint64 conversationId)
{
    const auto self = shared_from_this();
    // A ring for another call ends first.
    auto stopping = stopPlaying();
    co_await stopping;
    // Stopped meanwhile, replaced by a later start, or the call finished while the old ring stopped.
    if (m_startingCallId != callId || container.notifier(imIncomingCallProvider).isCallRingFinished(callId))
        co_return;
    m_startingCallId.reset();
    m_stopped = false;
    m_currentCallId = callId;
    const quint64 loop = ++m_loopGeneration;
    m_loopRunning = true;
    try {
        auto playing = playLoop(callId, container, conversationId);
        co_await playing;
    } catch (const std::exception &failure) {
        log::write(kRingLogArea, u"ring_failed", {{"error", failure.what()}});
    }
    // Only the newest loop may clear the flag. If loop 1 ends after loop 2 has begun, the
    // generation is 2, and m_loopRunning stays true for loop 2.
    if (loop == m_loopGeneration)
        m_loopRunning = false;
}

QCoro::Task<> ImPlayingCallRing::playLoop(QString callId, state::ProviderContainer &container, qint64 conversationId)
{
    platform::AudioPlaybackPlugin *playback = container.read(platform::audioPlaybackPluginProvider);
    if (!playback)
        throw platform::PlatformException(QStringLiteral("media-unavailable"), QStringLiteral("No audio playback service"));
    const std::shared_ptr<platform::AudioPlayer> player(playback->createPlayer());
    m_player = player;
    // A play counts whether it completed or ran into its time limit; a released or failed one
    // leaves the loop. The call is therefore declined only after kPlays plays in a row.
    for (int plays = 0;; ++plays) {
        if (plays >= kPlays) {
            auto declining = autoDecline(callId, container, conversationId);
            co_await declining;
            releasePlayer(player);
            co_return;
        }
        if (!ringsFor(callId)) {
            releasePlayer(player);
            co_return;
        }
        // Starts as released, so a play that throws takes the exit below without a decline.
        PlayEnd end = PlayEnd::released;
        try {
            auto playing = playOnce(player);
            end = co_await playing;
        } catch (const std::exception &failure) {
            // A ring that cannot sound ends silently; the invite stays for the user.
            log::write(kRingLogArea, u"play_failed", {{"error", failure.what()}});
        }
        // Asked again because the call may have been stopped or replaced while the sound was
        // playing.
        if (end == PlayEnd::released || !ringsFor(callId)) {
            releasePlayer(player);
            co_return;
        }
    }
}

QCoro::Task<ImPlayingCallRing::PlayEnd> ImPlayingCallRing::playOnce(std::shared_ptr<platform::AudioPlayer> player)
{
    auto playEnd = std::make_shared<async::OneShotResult<PlayEnd>>();
    // Shared through the member so that stopPlaying can end this play from outside.
    m_playEnd = playEnd;
    // The callbacks hold only a weak reference: one that fires after this play is over finds
    // nothing and cannot end the next play.
    const std::weak_ptr<async::OneShotResult<PlayEnd>> weakEnd = playEnd;
    platform::AudioPlayer::Callbacks callbacks;
    callbacks.completed = [weakEnd] {
        if (auto end = weakEnd.lock())
            end->complete(PlayEnd::completed);
    };
    player->setCallbacks(std::move(callbacks));
    // A player that never says it completed holds the ring at most this long per play.
    std::unique_ptr<async::Timer> limit = async::timeSource().createTimer();
    limit->setSingleShot(true);
    QObject::connect(limit.get(), &async::Timer::timeout, limit.get(), [weakEnd] {
        if (auto end = weakEnd.lock())
            end->complete(PlayEnd::timedOut);
    });
    // Runs from before playAsset, so the time the player takes to start counts towards the limit.
    limit->start(kPlayLimit);
    try {
        auto starting = player->playAsset(assetPath());
        co_await starting;
    } catch (...) {
        limit->stop();
        // Cleared only if it is still this play's own result; a newer play may have put its own
        // there.
        if (m_playEnd == playEnd)
            m_playEnd.reset();
        throw;
    }
    const PlayEnd end = co_await async::OneShotResult<PlayEnd>::wait(playEnd);
    limit->stop();
    if (m_playEnd == playEnd)
        m_playEnd.reset();
    co_return end;
}

QCoro::Task<> ImPlayingCallRing::autoDecline(QString callId, state::ProviderContainer &container, qint64 conversationId)
{
    // The invite is read again because it may have gone or changed during the last play. Nothing
    // is sent unless this very call is still offered.
    const std::optional<ImIncomingInvite> offered = container.read(imIncomingCallProvider);
    if (m_stopped || !offered || offered->callId != callId)
        co_return;
    const bool video = offered->isVideo;
    log::write(kRingLogArea, u"ring_timeout", {{"call_id", callId}});
    bool posted = false;
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        auto declining = repository.postCallSignal(conversationId, callId, QStringLiteral("decline"), {});
        co_await declining;
        posted = true;
    } catch (const std::exception &failure) {
        log::write(kRingLogArea, u"decline_failed", {{"error", failure.what()}});
    }
    // The timeout is logged only for a decline that was posted. When either request fails with a
    // standard exception, the steps below still silence the ring and dismiss the invite.
    if (posted) {
        try {
            auto logging = imSendCallLog(container, conversationId, ImCallLogEnd::timeout, video, 0);
            co_await logging;
        } catch (const std::exception &failure) {
            log::write(kRingLogArea, u"call_log_failed", {{"error", failure.what()}});
        }
    }
    if (const std::shared_ptr<platform::AudioPlayer> player = m_player) {
        try {
            auto stopping = player->stop();
            // A failure to stop is ignored, as playLoop releases the player right after this
            // returns.
            co_await stopping;
        } catch (...) {
        }
    }
    m_stopped = true;
    m_currentCallId.reset();
    container.notifier(imIncomingCallProvider).dismiss(callId);
}

void ImPlayingCallRing::releasePlayer(const std::shared_ptr<platform::AudioPlayer> &player)
{
    if (!player)
        return;
    // Callbacks are removed first, so a late completion no longer reaches the ring.
    player->setCallbacks({});
    // The loop may release an older player, and a newer one must then stay. The reset also has to
    // be the last step: `player` can be a reference to m_player itself, which is empty afterwards.
    if (m_player == player)
        m_player.reset();
}

} // namespace velmora::im
