#pragma once

// The stage's tiles: the room's members (or, without a members list, the connected remote streams)
// turned into one ordered tile each, with the remote stream that feeds every tile. A member whose own
// stream is missing borrows a stream nobody claims, and keeps borrowing the same one while it stays
// unclaimed. Pure: the controller hands in what it holds and keeps the borrowings between calls.

#include "features/meeting/data/meeting_member_row.h"

#include "core/webrtc/media_stream.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace velmora::meeting {

// One tile of the stage.
struct MeetingStageTile
{
    // The caption: the member's display name ("#" and the user id without one), "我" / "You" on the row the
    // service marks as the viewer's own.
    QString label;
    bool isHost = false;
    bool speaking = false;
    bool isSelf = false;
    bool handRaised = false;
    bool micOn = false;
    bool camOn = false;
    // The user id of the remote stream that feeds the tile; the own id on the own tile.
    std::optional<qint64> rtcUid;
    std::optional<qint64> memberUid;

    friend bool operator==(const MeetingStageTile &, const MeetingStageTile &) = default;
};

// Borrowed streams: member user id to stream user id, in stage order.
using MeetingStreamBorrowings = QList<std::pair<qint64, qint64>>;

struct MeetingStageInput
{
    qint64 me = 0;         // the signed-in user; 0 when none
    qint64 hostUserId = 0; // the room's host; 0 without a room
    QList<MeetingMemberRow> members;
    QMap<qint64, webrtc::MediaStreamPtr> remotes; // the peer's remote streams; empty without a peer
    webrtc::MediaStreamPtr localPreview;
    QSet<qint64> speaking;
    bool micOn = false;
    bool camOn = false;
    // Connected in a video room: without members, the remote streams make the tiles.
    bool canBackfill = false;
};

// The tiles, and the borrowings made for them (the sticky input of the next call). With members: one
// tile per member, the host first (its role, or the room's host id), then by user id, followed by a
// tile "#<id>" for every remote stream no tile shows (the local preview stream excepted). Without
// members but with backfill: the remote users but me (host first, then by id) and the own tile last.
// Otherwise the own tile alone.
struct MeetingStage
{
    QList<MeetingStageTile> tiles;
    MeetingStreamBorrowings borrowings;
};
MeetingStage meetingStageTiles(const MeetingStageInput &input, const MeetingStreamBorrowings &previous);

// The members' user ids in stage order; without members, the remote ids but me ascending, then me.
QList<qint64> meetingStageMemberIds(const MeetingStageInput &input);

// "3->7,5->9": each borrowing as member, "->" and stream, in order.
QString meetingBorrowingsText(const MeetingStreamBorrowings &borrowings);

// Whether a stream holds at least one video track.
bool meetingStreamHasVideo(const webrtc::MediaStreamPtr &stream);

} // namespace velmora::meeting
