#pragma once

#include "core/async/end_waiters.h"
#include "core/async/single_shot_timer.h"
#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::webrtc {

class SfuPeerSession;

// The socket reopen series of one SFU peer session, the same for a call and a meeting; each owner gives its own
// schedule and its own rules for the end.
//
// start() tears the current socket down and schedules attempt 0; a series running is replaced, and what its attempts
// were waiting for comes to nothing. An attempt waits Schedule::waitBefore(n) on the time source, then (from the second
// attempt, when the owner can ask) takes the SFU session the service gives now: a new one makes the media connection
// start over (SfuPeerSession::startOver on a fresh connection from Hooks::freshConnection, carrying the owner's local
// media) once a socket of the new session has opened, so that a failed attempt builds no connection. It opens the
// socket within Schedule::socketLimit and has the session make the offer the reopened socket needs
// (SfuPeerSession::resumeOnReopenedSocket); then Hooks::reconnected. A failed attempt schedules the next; when the
// schedule has no wait for it, Hooks::gaveUp.
//
// Qt thread only; the waits come from async::timeSource(). Made with create(): its coroutines keep it alive.
class SfuReconnectSeries : public std::enable_shared_from_this<SfuReconnectSeries>
{
public:
    struct Schedule
    {
        // The wait before attempt n (from 0); none: the series gives up instead.
        std::function<std::optional<std::chrono::milliseconds>(int attempt)> waitBefore;
        std::chrono::milliseconds socketLimit{20000};
        // The failure's text when a handshake takes longer than socketLimit.
        QString timeoutText;
    };

    struct Hooks
    {
        // The owner still runs: nothing is attempted otherwise.
        std::function<bool()> active;
        // The socket URL of the owner's SFU session now.
        std::function<QUrl()> socketUrl;
        // Optional: asked before every attempt but the first; true when the service gave a new SFU session, which the
        // owner keeps (socketUrl names it from now on).
        std::function<QCoro::Task<bool>()> askForNewSession;
        // With askForNewSession: a fresh connection for the new session, carrying the owner's local media. What it
        // throws fails the attempt.
        std::function<PeerConnectionPtr()> freshConnection;
        // The session has started over on the fresh connection: the owner lets the old remote media go.
        std::function<void(const PeerConnectionPtr &fresh)> startedOver;
        // Attempt n (from 0) opened its socket and made its offer.
        std::function<void(int attempt)> reconnected;
        // Every attempt of the schedule failed.
        std::function<void(int attempts)> gaveUp;
    };

    static std::shared_ptr<SfuReconnectSeries> create(std::weak_ptr<SfuPeerSession> session, QString area,
                                                      Schedule schedule, Hooks hooks);

    // A new series from attempt 0; `continuing`: from the attempt after the one that last reconnected, when no
    // media have arrived since (a reconnect that brought nothing back is no success: the next attempt, which
    // may take a new SFU session, is due).
    void start(const QString &reason, bool continuing = false);
    // A new series whose first attempt is the one that asks for a new SFU session (attempt 1, after its wait): the
    // session cannot go on (it outgrew its media sections), a reopened socket would not help.
    void startOnNewSession(const QString &reason);
    // Media arrived: the next continuing start begins at attempt 0 again.
    void mediaFlowed() { m_nextContinuingAttempt = 0; }
    // The series stops where it is: a pending attempt is forgotten, one under way finds itself outdated.
    void stop();
    bool running() const { return m_running; }
    // Completes once no attempt is under way (at once when none is).
    QCoro::Task<> attemptEnded();

private:
    SfuReconnectSeries(std::weak_ptr<SfuPeerSession> session, QString area, Schedule schedule, Hooks hooks);

    void startAt(const QString &reason, int firstAttempt);
    bool current(quint64 generation) const;
    void schedule(quint64 generation, int attempt);
    QCoro::Task<> begin(quint64 generation, int firstAttempt);
    QCoro::Task<> attempt(quint64 generation, int attempt);
    // The media connection starts over on a fresh one; false when none could be made.
    bool startOver(SfuPeerSession &session);

    std::weak_ptr<SfuPeerSession> m_session;
    QString m_area;
    Schedule m_schedule;
    Hooks m_hooks;
    quint64 m_generation = 0;
    bool m_running = false;
    // Where a continuing start begins: after the attempt that last reconnected, until media arrive.
    int m_nextContinuingAttempt = 0;
    // The service gave a new SFU session and the media connection has not started over on it yet.
    bool m_startOverPending = false;
    int m_attemptsUnderWay = 0;
    async::EndWaiters m_attemptEnded;
    async::SingleShotTimer m_timer;
};

} // namespace velmora::webrtc
