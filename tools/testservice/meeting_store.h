#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <map>

namespace velmora::testservice {

// One member of a room while they are in it.
struct MeetingMemberRecord
{
    qint64 userId = 0;
    qint64 joinOrder = 0; // counts up with every join: the lowest has been in the room longest
    bool handRaised = false;
    qint64 handRaisedAt = 0; // the service's clock in milliseconds
    bool micMutedByHost = false;
    bool camMutedByHost = false;
    bool chatMutedByHost = false;
    // A bot of the room's call (the SFU's): a member while it lives, never the host, and not one who keeps the
    // call going.
    bool bot = false;
};

struct MeetingChatRecord
{
    qint64 id = 0;
    qint64 userId = 0;
    QString clientMsgId;
    QString content;
    qint64 createdAt = 0;
};

struct MeetingRecordingRecord
{
    qint64 id = 0;
    qint64 startedAt = 0;
    qint64 endedAt = 0;
    QString status; // "recording", then "completed"
    QString artifactPath;
    QByteArray zip; // the archive, once completed
};

struct MeetingRoomRecord
{
    qint64 id = 0;
    QString roomCode;
    qint64 hostUserId = 0;
    qint64 creatorUserId = 0;
    QString topic;
    QString mode;
    bool personal = false;
    bool allowMemberShare = true;
    bool waitingRoom = false;
    bool muteOnJoin = false;
    qint64 scheduledStartAt = 0;
    qint64 durationMinutes = 0;
    QString password; // empty: none
    QString joinPolicy;
    qint64 createdAt = 0;
    bool closed = false;

    QString activeCallId;
    int callCounter = 0;
    qint64 presentingUserId = 0;
    bool micQueueEnabled = false;
    qint64 floorUserId = 0;
    QList<qint64> micQueue; // user ids, first in line first

    QSet<qint64> invitees;
    QSet<qint64> everJoined; // may still read the room and its chat
    std::map<qint64, MeetingMemberRecord> members; // by user id
    QList<MeetingChatRecord> chat;
    QList<MeetingRecordingRecord> recordings;

    bool isMember(qint64 userId) const { return members.count(userId) != 0; }
    bool recordingActive() const { return !recordings.isEmpty() && recordings.constLast().status == u"recording"; }
};

} // namespace velmora::testservice
