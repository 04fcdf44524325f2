#pragma once

#include "http_wire.h"
#include "sfu_absence_watch.h"
#include "sfu_faults.h"
#include "sfu_sdp.h"
#include "sfu_socket_log.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QTimer;
class QWebSocket;
typedef struct _GstPad GstPad;

namespace velmora::testservice {

class SfuAudioMeter;
class SfuBot;
class SfuPeer;
struct SfuReceivedTrack;

// The selective forwarding unit of the service, on "/sfu/ws": one webrtcbin per member, each member's
// received RTP forwarded as it is (no decoding) to every other member of the room, signalling as the
// client's engines speak it. A session is named by its token (a user in a room); a new socket with the same
// token re-attaches to the session and its peer connection, and the first socket of a new session of the
// same user in the room supersedes her older sessions there. The contract is in README.md ("SFU").
class SfuServer : public QObject
{
public:
    explicit SfuServer(QObject *parent = nullptr);
    ~SfuServer() override;

    // A member's session came to the SFU (its first socket) or ended; bots are not told. `awayJudged`: it ended as
    // lost while it had no socket, its wait for her run out (she has been away from it all that time).
    std::function<void(qint64 userId, const QString &room, bool present, bool awayJudged)> onPresence;
    // A bot came into a room or left it.
    std::function<void(qint64 userId, const QString &room, bool present)> onBot;

    // A new session of `userId` in `room`, or none while the session replies are switched to 503. With the
    // empty-token switch the token is "" and names no session.
    std::optional<QString> issueToken(qint64 userId, const QString &room);

    bool refusesHandshake() const { return m_faults.refuseHandshake; }
    bool stallsHandshake() const { return m_faults.stallHandshake; }
    // How long a session whose socket closed, and whose member's media still come, waits for the next socket
    // before it ends as lost, until a control call changes it. A client that tries again at most a couple of
    // seconds apart, away for 10 s, is back within 12 s, with room to spare on a slow machine; and the refusals of
    // the tests (up to 20 s, or 30 s and more) end either well before it or well after it, so that both sides of
    // a call are back on their sessions, or both have lost theirs, never one of each. A member whose
    // connection went silent too is lost sooner (SfuAbsenceWatch): one whose process was killed is told after
    // 8 s.
    static constexpr std::chrono::milliseconds kDefaultLostSocketGrace{25000};
    static constexpr std::chrono::milliseconds kMaxLostSocketGrace{600000};
    // Bots: at most this many added by one call; their user ids, unless given, count up from here.
    static constexpr int kMaxBotsPerCall = 16;
    static constexpr qint64 kFirstBotUserId = 9001;
    // A socket of "/sfu/ws" whose query held `token`; an unknown token is closed with code 4401.
    void accept(std::shared_ptr<QWebSocket> socket, const QString &token);
    // The control calls under "/_control/sfu/".
    HttpReply control(const QString &what, const QByteArray &method, const QJsonObject &body);
    // Every session ends (without "bye"), the faults are back to none and the grace to its default.
    void reset();
    // Every session of the room ends, bots and sessions that never connected included: members still
    // connected are sent "bye", nobody is told "peer_left".
    void endRoom(const QString &room);

private:
    struct Track
    {
        QString trackId;
        QString kind;
        quint32 ssrc = 0;
        std::shared_ptr<SfuReceivedTrack> received;
    };
    struct Session;
    struct Link
    {
        Session *publisher = nullptr;
        const Track *track = nullptr;
        GstPad *pad = nullptr;
        QString mid; // "" until an offer placed its section
    };
    struct Session
    {
        QString token;
        int number = 0; // the SFU's count of sessions when it was issued: names it in the socket log
        qint64 userId = 0;
        QString room;
        std::shared_ptr<QWebSocket> socket;
        int socketRecord = -1; // the socket's number in the socket log
        int attaches = 0;
        int framesUntilDrop = -1; // -1: no drop is planned
        std::unique_ptr<SfuPeer> peer;
        std::unique_ptr<SfuBot> bot; // a member of the service's own, which publishes and receives nothing
        bool joined = false; // a first client offer was answered
        // The SFU's offer that waits for its answer, as webrtcbin made it: set on the connection together
        // with the answer, so the connection stays stable and a client offer can be answered meanwhile.
        std::optional<QString> pendingOffer;
        int pendingOfferNumber = 0; // the peer's number of it
        int staleAnswers = 0; // the client's answers still to come to offers given up after a glare
        QString crossedOffer; // given up after a glare and applied by the client: the next names its sections so
        bool offerWanted = false; // the forwarded media changed since the last offer
        qint64 revision = 0;
        QStringList localMids;
        QStringList knownMids; // of the last description sent
        std::optional<QJsonObject> heldAnswer; // waits for the first candidate (a fault)
        QList<std::shared_ptr<Track>> published;
        QList<Link> sending;
        QHash<QString, int> received; // frames by type, as received
        int failedFrames = 0; // frames whose media step webrtcbin refused
        int framesSent = 0;
        // The "peer_left" of each member who left while it lived (the latest per member): said again on its later
        // sockets while it still holds.
        QList<QJsonObject> departures;
        // The members whose video the member shows ("shown_video"); none until it says: every member's.
        std::optional<QSet<qint64>> shownVideo;
        // Once it has said: the members whose audio it receives, the loudest few (sfu_server_receiving.cpp).
        QSet<qint64> audioFrom;
        // The header extension that carries the audio level in the member's packets (her offer's); 0: none.
        int audioLevelId = 0;
        // Her first offer was answered, and her join waits for what she shows (joinOnceItSays).
        bool joinWaiting = false;
    };
    struct Room
    {
        QList<Session *> members;
    };

    Session *sessionOfSocket(QWebSocket *socket);
    QList<Session *> sessionsOf(const QJsonObject &body);
    void handleFrame(Session *session, const QString &text);
    void handleOffer(Session *session, const QJsonObject &frame);
    void handleAnswer(Session *session, const QJsonObject &frame);
    void handleCandidate(Session *session, const QJsonObject &frame);
    // The client's offer `clientSdp` crossed the SFU's pending offer (glare): keeps that when the client
    // applies it after the answer, else gives it up, to be made again after the answer.
    void settleCrossedOffer(Session *session, const QString &clientSdp);
    void ensurePeer(Session *session);
    void join(Session *session);
    // The track reaches the room's joined members; returns those that need an offer for it.
    QList<Session *> publish(Session *session, const SfuReceivedTrack &received);
    void negotiateEach(const QList<Session *> &members);
    void negotiate(Session *session);
    void sendDescription(Session *session, const QString &type, const QString &sdp, bool repeat = false);
    void sendCandidate(Session *session, int mlineIndex, const QString &candidate);
    void releaseHeldAnswer(Session *session);
    // `count` well-formed host candidates on the discard port (a fault).
    void sendUnreachableCandidates(Session *session, int count);
    // The same after an answer, numbered from `first`, a batch per turn of the event loop: a flood of them
    // leaves the service answering other sockets and control calls meanwhile.
    void sendUnreachableCandidatesInBatches(Session *session, int first, int count);
    void send(Session *session, QJsonObject frame);
    void sendRaw(Session *session, const QByteArray &payload, bool binary);
    void sendText(Session *session, const QString &text);
    // Counts a frame sent on the session's socket, and drops the socket after the frames a fault allows.
    void sent(Session *session);
    // Why a session ends, as the others hear it: its own "bye", or its socket gone for good.
    enum class Departure { Bye, Lost, Quiet };
    void end(Session *session, bool sendBye, Departure departure);
    // The user's other sessions in the room end without a word to the others: she is there on `session`.
    void endSupersededBy(Session &session);

    // What carries over between a session's sockets (sfu_server_sockets.cpp).
    // A socket with the token of a session that the SFU ended with "bye" is told "bye" again (and then
    // refused, as every unknown token is).
    void sayByeAgain(const std::shared_ptr<QWebSocket> &socket, const QString &token);
    // Sends `frame` ("peer_left") now when the member has a socket, and keeps it to say again.
    void tell(Session *member, const QJsonObject &frame);
    void keepDeparture(Session &member, const QJsonObject &frame);
    // On a session's new socket: what it was told that still holds (members who left and are not back, the
    // offer that waits for its answer), which may have died unread with an earlier socket.
    void sayAgain(Session *session);
    bool stillGone(const Session &member, const QJsonObject &departure) const;
    void recordSocket(Session *session);
    void socketGone(Session *session);
    void endLost(const QString &token);
    void releaseFreedMemory();
    // How loud the audio is that members publish, as the SFU receives it (sfu_server_meter.cpp): the control
    // call "meter", and a meter for each audio track of a member it asked for.
    HttpReply controlMeter(const QByteArray &method, const QJsonObject &body);
    void meterIfAsked(const Session &session, const Track &track);
    void stopMeters(const Session &session);
    // The control calls "bots", "bots/remove" and "bots/speaking".
    HttpReply controlBots(const QString &what, const QByteArray &method, const QJsonObject &body);
    Session *addBot(const QString &room, qint64 userId, bool speaking);
    QJsonObject describe(const Session &session) const;

    // What a member receives (sfu_server_receiving.cpp): every track of the others, but for one that has said which
    // members' video it shows, only their video and the audio of the loudest few.
    static bool receives(const Session &member, const Session &publisher, const Track &track);
    // "shown_video" {"user_ids": [...]}: what the member shows now; its forwarding follows.
    void handleShownVideo(Session *session, const QJsonObject &frame);
    // Adds the sections of what the member receives and has none for, takes away those of what it no longer
    // receives, and offers when that changed anything.
    void followReceiving(Session *session);
    // The audio the member receives now: the loudest few of the others; true when that changed.
    bool chooseAudio(Session *session);
    // Her first offer answered, the member of a meeting's call joins (the others' media are offered to her) once she
    // has said what she shows: at once when she has, else when her "shown_video" comes or kJoinWait after, whichever
    // is first (a client sends it right behind its offer; one that does not know the frame receives everything a
    // moment later). A member of any other room joins at once.
    void joinOnceItSays(Session *session);
    void joinNow(Session *session);
    // Every few hundred milliseconds: each member that has said what it shows follows who speaks.
    void followLoudest();

    QTimer *m_loudest = nullptr; // runs followLoudest() once a member has said what it shows
    SfuFaults m_faults;
    std::chrono::milliseconds m_lostSocketGrace = kDefaultLostSocketGrace;
    SfuAbsenceWatch m_absences;
    SfuSocketLog m_socketLog;
    int m_sessionsIssued = 0;
    std::set<QString> m_endedWithBye; // the tokens of sessions that the SFU ended with "bye"
    struct Meter
    {
        qint64 userId = 0;
        QString room;
        QString token; // of the session that published the track
        quint32 ssrc = 0;
        std::unique_ptr<SfuAudioMeter> meter;
    };
    QList<std::pair<qint64, QString>> m_meteredUsers; // user id, room ("" for any)
    std::vector<Meter> m_meters;
    std::map<QString, std::unique_ptr<Session>> m_sessions; // by token
    // The sockets that attached to any session of a user in a room (room, user id), ended sessions included.
    std::map<std::pair<QString, qint64>, int> m_userAttaches;
    std::map<QString, Room> m_rooms;
    QList<std::shared_ptr<QWebSocket>> m_refused;
};

} // namespace velmora::testservice
