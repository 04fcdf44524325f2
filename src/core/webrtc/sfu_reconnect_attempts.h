#pragma once

#include "core/async/end_waiters.h"
#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora::webrtc {

class SfuPeerSession;

// One reconnect attempt of an SFU session, as its recovery (SfuRecovery) asks for it; the recovery keeps the series:
// which attempt, when, and what follows. An attempt takes the SFU session the service gives now when it is to ask
// (a new one is told at once, whatever becomes of the attempt), opens the socket within the limit, starts the media
// connection over on a fresh connection when a start over is due (only once a socket of the new session has opened,
// so that a failed attempt builds no connection), and has the session make the offer the reopened socket needs.
//
// Qt thread only. Made with create(): its coroutines keep it alive.
class SfuReconnectAttempts : public std::enable_shared_from_this<SfuReconnectAttempts>
{
public:
    struct Settings
    {
        QString area;
        std::chrono::milliseconds socketLimit{20000};
        // The failure's text when a handshake takes longer than socketLimit.
        QString timeoutText;
    };

    struct Hooks
    {
        // The socket URL of the owner's SFU session now.
        std::function<QUrl()> socketUrl;
        // Asked by an attempt told to: true when the service gave a new SFU session, which the owner keeps
        // (socketUrl names it from now on).
        std::function<QCoro::Task<bool>()> askForNewSession;
        // The service gave a new SFU session.
        std::function<void()> newSessionTaken;
        // The media connection is due to start over on the new session.
        std::function<bool()> startOverDue;
        // A fresh connection for the new session, carrying the owner's local media. What it throws fails the attempt.
        std::function<PeerConnectionPtr()> freshConnection;
        // The session has started over on the fresh connection.
        std::function<void(const PeerConnectionPtr &fresh)> startedOver;
    };

    static std::shared_ptr<SfuReconnectAttempts> create(std::weak_ptr<SfuPeerSession> session, Settings settings,
                                                        Hooks hooks);

    // Attempt `attempt` (from 0), asking for the SFU session first when `askForSession`. True when its socket is open
    // and has the offer it needs. `wanted` is asked after each wait: once it says no, the attempt comes to nothing.
    // Never throws.
    QCoro::Task<bool> run(int attempt, bool askForSession, std::function<bool()> wanted);
    bool underWay() const { return m_underWay > 0; }
    // Completes once no attempt is under way (at once when none is).
    QCoro::Task<> attemptEnded();

private:
    SfuReconnectAttempts(std::weak_ptr<SfuPeerSession> session, Settings settings, Hooks hooks);
    // The media connection starts over on a fresh one; false when none could be made.
    bool startOver(SfuPeerSession &session);

    std::weak_ptr<SfuPeerSession> m_session;
    Settings m_settings;
    Hooks m_hooks;
    int m_underWay = 0;
    async::EndWaiters m_ended;
};

} // namespace velmora::webrtc
