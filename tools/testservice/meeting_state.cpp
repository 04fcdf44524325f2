/*
 * Keeps meeting rooms in memory and answers each REST call on them with a ready HttpReply. Calls
 * that act inside a room first pass memberRoom or hostRoom, which give either the open record or
 * the refusal to send back; then the record is changed, emitEvent tells the members and the reply
 * is built. Leaving by request and dropping out by lost connections both end in removeMember,
 * which also hands over the host role and ends a call without people. Closed rooms stay in the map
 * until reset, so their former members can still read them.
 */
#include "meeting_state.h"

#include "service_state.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace velmora::testservice {
namespace {

// Caps the reply of lookupUsers; further matches are left out without any sign of it in the
// answer.
constexpr int kMaxLookupUsers = 20;

// Meeting numbers are 9 digits: "8" and the room id on eight.
QString roomCodeFor(qint64 roomId)
{
    // The id is padded with zeros to eight digits, so room 42 gets "800000042". Nine digits hold
    // as long as ids have at most eight, because the width is a minimum and does not cut longer
    // ids.
    return QStringLiteral("8") + QStringLiteral("%1").arg(roomId, 8, 10, QLatin1Char('0'));
}

} // namespace

// All 403 refusals built here share the code "forbidden", so the message is what tells them apart.
HttpReply meetingForbidden(const QString &message)
{
    return errorReply(403, QStringLiteral("forbidden"), message);
}

// Unknown and closed rooms get this same answer, so a caller cannot tell one from the other by it.
HttpReply meetingNotFound()
{
    return errorReply(404, QStringLiteral("not_found"), QStringLiteral("not found"));
}

// The callback captures this object's address, so the object must stay where it was built for as
// long as m_presence may call it.
MeetingState::MeetingState(ServiceState &accounts)
    : m_accounts(accounts)
{
    m_presence.onGone = [this](qint64 roomId, qint64 userId) { dropAbsentMember(roomId, userId); };
}

// Drops the rooms and restarts the counters, so room ids, and the meeting numbers made from them,
// begin again at 1. The sink, the token issuer and the call ender stay installed, and no event
// goes out for the dropped rooms.
void MeetingState::reset()
{
    m_rooms.clear();
    m_nextRoomId = 1;
    m_nextChatId = 1;
    m_nextRecordingId = 1;
    m_handClockMs = 0;
    m_nextJoinOrder = 1;
    m_presence.reset();
}

// Finds closed rooms too; callers that need an open one must check it themselves. The pointer
// stays good while other rooms are added, since std::map does not move its entries, but not across
// reset.
const MeetingRoomRecord *MeetingState::room(qint64 roomId) const
{
    const auto it = m_rooms.find(roomId);
    return it == m_rooms.end() ? nullptr : &it->second;
}

// Takes the later of the service clock and one past the last value given. If now() is 1000 for two
// hands in a row, they get 1000000 and 1000001; a clock that is set back still yields rising
// times.
qint64 MeetingState::nextHandTime()
{
    // Strictly increasing, so that two hands never tie by accident.
    m_handClockMs = std::max(m_handClockMs + 1, m_accounts.now() * 1000);
    return m_handClockMs;
}

// The refusal is written only when the result is null, so callers test the pointer first and
// return the refusal as it is. The room check comes before the membership check: a former member
// of a closed room gets 404, not 403.
MeetingRoomRecord *MeetingState::memberRoom(qint64 viewer, qint64 roomId, HttpReply *refusal)
{
    const auto it = m_rooms.find(roomId);
    if (it == m_rooms.end() || it->second.closed) {
        *refusal = meetingNotFound();
        return nullptr;
    }
    if (!it->second.isMember(viewer)) {
        *refusal = meetingForbidden(QStringLiteral("not a room member"));
        return nullptr;
    }
    return &it->second;
}

// Shares the non-const lookup instead of repeating it. That lookup must go on changing nothing in
// the state, because const methods run it through this cast.
const MeetingRoomRecord *MeetingState::memberRoom(qint64 viewer, qint64 roomId, HttpReply *refusal) const
{
    return const_cast<MeetingState *>(this)->memberRoom(viewer, roomId, refusal);
}

// Being host is not enough by itself: the host must be in the room at the moment. One who left an
// otherwise empty room keeps the role in the record, but has to join again before host calls work.
MeetingRoomRecord *MeetingState::hostRoom(qint64 viewer, qint64 roomId, HttpReply *refusal)
{
    MeetingRoomRecord *room = memberRoom(viewer, roomId, refusal);
    if (room && room->hostUserId != viewer) {
        *refusal = meetingForbidden(QStringLiteral("host only"));
        return nullptr;
    }
    return room;
}

const MeetingRoomRecord *MeetingState::hostRoom(qint64 viewer, qint64 roomId, HttpReply *refusal) const
{
    return const_cast<MeetingState *>(this)->hostRoom(viewer, roomId, refusal);
}

// The general view of a room, sent to members and to people looking it up. It says whether there
// is a password through has_password and must not carry the password itself; createdRoomJson adds
// that for the creator.
QJsonObject MeetingState::roomJson(const MeetingRoomRecord &room) const
{
    return QJsonObject{{"id", room.id},
                       {"room_code", room.roomCode},
                       {"host_user_id", room.hostUserId},
                       {"creator_user_id", room.creatorUserId},
                       {"topic", room.topic},
                       {"mode", room.mode},
                       {"personal", room.personal},
                       {"active_call_id", room.activeCallId},
                       {"allow_member_share", room.allowMemberShare},
                       {"waiting_room", room.waitingRoom},
                       {"mute_on_join", room.muteOnJoin},
                       {"scheduled_start_at", room.scheduledStartAt},
                       {"duration_minutes", room.durationMinutes},
                       {"has_password", !room.password.isEmpty()},
                       {"created_at", room.createdAt},
                       {"presenting_user_id", room.presentingUserId},
                       {"join_policy", room.joinPolicy},
                       {"recording_active", room.recordingActive()},
                       {"mic_queue_enabled", room.micQueueEnabled},
                       {"floor_user_id", room.floorUserId},
                       {"closed", room.closed}};
}

// The role is worked out from the room's hostUserId and not stored per member, so a change of host
// needs no update of the member records. Because of is_self, the result is specific to one viewer
// and cannot be shared between viewers.
QJsonObject MeetingState::memberJson(const MeetingRoomRecord &room, const MeetingMemberRecord &member,
                                     qint64 viewer) const
{
    const User *user = m_accounts.user(member.userId);
    // Bots are named from their id. A person without an account record gets empty name fields
    // instead of an error.
    const QString name = member.bot ? QStringLiteral("Bot %1").arg(member.userId) : user ? user->fullName : QString();
    return QJsonObject{{"user_id", member.userId},
                       {"role", member.userId == room.hostUserId ? QStringLiteral("host") : QStringLiteral("member")},
                       {"login_id", user ? user->userName : QString()},
                       {"full_name", name},
                       {"avatar_url", user ? user->avatarUrl : QString()},
                       {"hand_raised", member.handRaised},
                       {"hand_raised_at", member.handRaised ? member.handRaisedAt : 0},
                       {"mic_muted_by_host", member.micMutedByHost},
                       {"cam_muted_by_host", member.camMutedByHost},
                       {"chat_muted_by_host", member.chatMutedByHost},
                       {"is_self", member.userId == viewer}};
}

// Recipients are the members at the moment of the call, so callers change the record first and
// then emit. Someone just removed is not told unless named in alsoTell, and closeRoom passes a
// copy taken before it empties the room.
void MeetingState::emitEvent(const QString &name, const MeetingRoomRecord &room, QJsonObject data,
                             const QList<qint64> &alsoTell)
{
    if (!m_sink)
        return;
    data.insert("room_id", room.id);
    QList<qint64> recipients;
    for (const auto &[userId, member] : room.members)
        recipients.append(userId);
    // Skips ids already in the list, so a member who is also named here is listed once.
    for (qint64 userId : alsoTell) {
        if (!recipients.contains(userId))
            recipients.append(userId);
    }
    m_sink(MeetingEvent{name, room.id, data, recipients});
}

// Clears what a user may hold in the room: a place in the mic queue, the floor and the screen
// share. Without it these would go on naming someone who has left, and a stale presenter would
// block others from sharing with a 409.
void MeetingState::dropFromFloor(MeetingRoomRecord &room, qint64 userId)
{
    room.micQueue.removeAll(userId);
    if (room.floorUserId == userId)
        room.floorUserId = 0;
    if (room.presentingUserId == userId)
        room.presentingUserId = 0;
}

// Checks everything before touching the state, so a refused request uses up no room id. The
// creator becomes host but not a member; they still have to join, which the owner rule in join
// lets them do without a password.
HttpReply MeetingState::createRoom(qint64 viewer, const MeetingNewRoom &request)
{
    if (request.joinPolicy != u"public_password" && request.joinPolicy != u"invite_only")
        return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("join_policy must be public_password or invite_only"));
    for (qint64 userId : request.inviteUserIds) {
        if (!m_accounts.user(userId))
            return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("invite_user_ids names an unknown user"));
    }
    if (request.personal) {
        // One personal room per user while it is open: it keeps its number and its first password.
        for (const auto &[id, existing] : m_rooms) {
            // The open personal room is returned unchanged: the topic, password and other settings
            // of the new request are ignored. Once that room is closed, the next request makes a
            // new one with a new number.
            if (existing.personal && !existing.closed && existing.creatorUserId == viewer)
                return jsonReply(200, QJsonObject{{"room", createdRoomJson(existing)}});
        }
    }
    MeetingRoomRecord room;
    room.id = m_nextRoomId++;
    room.roomCode = roomCodeFor(room.id);
    room.hostUserId = viewer;
    room.creatorUserId = viewer;
    room.topic = request.topic.trimmed();
    // A mode of blanks counts as none given and falls back to "video".
    room.mode = request.mode.trimmed().isEmpty() ? QStringLiteral("video") : request.mode.trimmed();
    room.personal = request.personal;
    // Sharing by members is allowed unless the request expressly says no.
    room.allowMemberShare = request.allowMemberShare.value_or(true);
    room.waitingRoom = request.waitingRoom;
    room.muteOnJoin = request.muteOnJoin;
    room.scheduledStartAt = request.scheduledStartAt;
    room.durationMinutes = request.durationMinutes;
    room.password = request.password;
    room.joinPolicy = request.joinPolicy;
    room.createdAt = m_accounts.now();
    for (qint64 userId : request.inviteUserIds)
        room.invitees.insert(userId);
    const qint64 id = room.id;
    const auto &stored = m_rooms.emplace(id, std::move(room)).first->second;
    return jsonReply(200, QJsonObject{{"room", createdRoomJson(stored)}});
}

QJsonObject MeetingState::createdRoomJson(const MeetingRoomRecord &room) const
{
    QJsonObject json = roomJson(room);
    if (!room.password.isEmpty())
        json.insert("password", room.password); // only to its creator, in the answer to the create
    return json;
}

// Lists rooms the viewer created, hosts, was invited to or once joined, closed ones included. Ids
// rise with creation and the map is ordered by id, so prepending puts the newest first.
HttpReply MeetingState::listMyRooms(qint64 viewer, int offset, int pageSize) const
{
    QList<const MeetingRoomRecord *> mine;
    for (const auto &[id, room] : m_rooms) {
        if (room.creatorUserId == viewer || room.hostUserId == viewer || room.invitees.contains(viewer)
            || room.everJoined.contains(viewer))
            mine.prepend(&room); // newest first
    }
    QJsonArray rooms;
    // The page is cut after the whole list is gathered, so total counts all matches. With 25
    // rooms, offset 20 and page size 10, the answer holds 5 rooms and a total of 25.
    for (const MeetingRoomRecord *room : mine.mid(offset, pageSize))
        rooms.append(roomJson(*room));
    return jsonReply(200, QJsonObject{{"rooms", rooms}, {"total", mine.size()}});
}

HttpReply MeetingState::getRoom(qint64 viewer, qint64 roomId) const
{
    const MeetingRoomRecord *found = room(roomId);
    if (!found)
        return meetingNotFound();
    // Whoever was ever in the room, or may come in, reads it: the ended page reads a closed room too.
    if (found->creatorUserId != viewer && found->hostUserId != viewer && !found->invitees.contains(viewer)
        && !found->everJoined.contains(viewer))
        return meetingForbidden(QStringLiteral("not a room member"));
    return jsonReply(200, QJsonObject{{"room", roomJson(*found)}});
}

// The order of steps matters: the copy is taken while the members are still there, and closed is
// set before the call ends, so bot notices that arrive from then on are ignored by botInCall.
HttpReply MeetingState::closeRoom(qint64 viewer, qint64 roomId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    // Keeps the member list for the closing event; emitted from the emptied record, it would reach
    // nobody.
    const MeetingRoomRecord before = *room;
    room->closed = true;
    endCall(*room);
    room->members.clear();
    room->micQueue.clear();
    room->floorUserId = 0;
    room->presentingUserId = 0;
    if (room->recordingActive())
        finishRecording(*room);
    emitEvent(QStringLiteral("meeting_closed"), before);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

// Needs no membership, since people use the number to find a room they have not joined yet. The
// reply is the room object itself, not wrapped in a "room" field as in getRoom.
HttpReply MeetingState::lookupByCode(const QString &code) const
{
    for (const auto &[id, room] : m_rooms) {
        if (room.roomCode == code && !room.closed)
            return jsonReply(200, roomJson(room));
    }
    return meetingNotFound();
}

// Login and full names match on any part, ignoring case, so "ann" finds "Joanna". Email must match
// as a whole, ignoring case, and phone and public number exactly. A blank query gives an empty
// list, and the viewer is left out.
HttpReply MeetingState::lookupUsers(qint64 viewer, const QString &query) const
{
    QJsonArray users;
    const QString needle = query.trimmed();
    if (!needle.isEmpty()) {
        for (const User *user : m_accounts.users()) {
            if (user->id == viewer || users.size() >= kMaxLookupUsers)
                continue;
            const bool matches = user->userName.contains(needle, Qt::CaseInsensitive)
                                 || user->fullName.contains(needle, Qt::CaseInsensitive)
                                 || user->email.compare(needle, Qt::CaseInsensitive) == 0 || user->phone == needle
                                 || QString::number(user->publicUserNo) == needle;
            if (matches)
                users.append(QJsonObject{{"id", user->id},
                                         {"login_id", user->userName},
                                         {"full_name", user->fullName},
                                         {"avatar_url", user->avatarUrl},
                                         {"public_user_no", user->publicUserNo}});
        }
    }
    return jsonReply(200, QJsonObject{{"users", users}});
}

// Host, creator and present members skip the entry checks. Joining while already in the room
// changes nothing and sends no event, so a client may repeat the call.
HttpReply MeetingState::join(qint64 viewer, qint64 roomId, const std::optional<QString> &password)
{
    const auto it = m_rooms.find(roomId);
    if (it == m_rooms.end() || it->second.closed)
        return meetingNotFound();
    MeetingRoomRecord &room = it->second;
    const bool owner = room.hostUserId == viewer || room.creatorUserId == viewer;
    if (!owner && !room.isMember(viewer)) {
        // An invite_only room goes by the invitation alone and does not look at a password. In
        // other rooms a missing password is compared as an empty one, and so fails when the room
        // has one.
        if (room.joinPolicy == u"invite_only" && !room.invitees.contains(viewer))
            return meetingForbidden(QStringLiteral("not invited"));
        if (room.joinPolicy != u"invite_only" && !room.password.isEmpty() && password.value_or(QString()) != room.password)
            return meetingForbidden(QStringLiteral("invalid password"));
    }
    if (!room.isMember(viewer)) {
        // Someone who comes back gets a new record: the hand is down, earlier host mutes are gone
        // and joinOrder is the latest, which puts them last in line for the host role.
        MeetingMemberRecord member;
        member.userId = viewer;
        member.joinOrder = m_nextJoinOrder++;
        // The current host is exempt from mute on join; a creator who has handed the role on is
        // not.
        member.micMutedByHost = room.muteOnJoin && viewer != room.hostUserId;
        room.members.emplace(viewer, member);
        room.everJoined.insert(viewer);
        m_presence.rejoined(room.id, viewer);
        emitEvent(QStringLiteral("meeting_members"), room);
    }
    return jsonReply(200, QJsonObject{{"room", roomJson(room)}});
}

HttpReply MeetingState::leave(qint64 viewer, qint64 roomId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    removeMember(*room, viewer);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

// The id in the name finds the room, then the whole name is compared with that of the running
// call. A late notice from "meeting-12:mc12-1" is thus dropped once "mc12-2" runs.
void MeetingState::botInCall(const QString &sfuRoomName, qint64 userId, bool present)
{
    const auto it = m_rooms.find(roomOfSfuRoom(sfuRoomName));
    if (it == m_rooms.end() || it->second.closed || it->second.activeCallId.isEmpty()
        || sfuRoom(it->second.id, it->second.activeCallId) != sfuRoomName)
        return;
    MeetingRoomRecord &room = it->second;
    const auto member = room.members.find(userId);
    if (present && member == room.members.end()) {
        MeetingMemberRecord bot;
        bot.userId = userId;
        bot.joinOrder = m_nextJoinOrder++;
        bot.bot = true;
        room.members.emplace(userId, bot);
    } else if (!present && member != room.members.end() && member->second.bot) {
        room.members.erase(member);
        dropFromFloor(room, userId);
    } else {
        return;
    }
    emitEvent(QStringLiteral("meeting_members"), room);
}

// The member is erased first, so that the search for a new host and the events see the room
// without them. Bots do not count as people: they neither become host nor keep a call going.
void MeetingState::removeMember(MeetingRoomRecord &room, qint64 userId)
{
    room.members.erase(userId);
    dropFromFloor(room, userId);
    const auto person = [](const auto &entry) { return !entry.second.bot; };
    const bool peopleLeft = std::any_of(room.members.cbegin(), room.members.cend(), person);
    if (room.hostUserId == userId && peopleLeft) {
        // Compares bot flag first, then join order, and takes the smallest. With user 9 at order
        // 3, user 5 at order 2 and a bot at order 1, user 5 becomes host, since false sorts before
        // true.
        const auto longest = std::min_element(room.members.cbegin(), room.members.cend(), [](const auto &a, const auto &b) {
            return std::pair(a.second.bot, a.second.joinOrder) < std::pair(b.second.bot, b.second.joinOrder);
        });
        room.hostUserId = longest->first;
        emitEvent(QStringLiteral("meeting_room"), room,
                  QJsonObject{{"host_user_id", room.hostUserId}, {"previous_host_user_id", userId}, {"reason", "host_left"}});
    }
    emitEvent(QStringLiteral("meeting_members"), room);
    // With no people left the call is ended, though the room stays open and can be joined again.
    if (!peopleLeft && !room.activeCallId.isEmpty()) {
        endCall(room);
        emitEvent(QStringLiteral("meeting_room"), room);
    }
}

// Does nothing without a running call, so callers need not check first. It sends no event; telling
// the members is left to the caller.
void MeetingState::endCall(MeetingRoomRecord &room)
{
    if (room.activeCallId.isEmpty())
        return;
    // The call's bots go with it, all at once.
    const QString call = sfuRoom(room.id, room.activeCallId);
    // Cleared before the SFU is told, so that notices of its bots leaving find no running call in
    // botInCall and do not set off one event per bot. The SFU room name was built above because it
    // needs this id.
    room.activeCallId.clear();
    std::erase_if(room.members, [](const auto &entry) { return entry.second.bot; });
    if (m_endSfuCall)
        m_endSfuCall(call);
}

// By the time presence reports someone gone, they may have left or the room may have closed, so
// both are checked again and such a report is ignored.
void MeetingState::dropAbsentMember(qint64 roomId, qint64 userId)
{
    const auto it = m_rooms.find(roomId);
    if (it == m_rooms.end() || it->second.closed || !it->second.isMember(userId))
        return;
    removeMember(it->second, userId);
}

HttpReply MeetingState::members(qint64 viewer, qint64 roomId) const
{
    HttpReply refusal;
    const MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    QJsonArray members;
    for (const auto &[userId, member] : room->members)
        members.append(memberJson(*room, member, viewer));
    QJsonArray queue;
    // Positions count from 1, so the first in the queue is at position 1.
    for (qsizetype i = 0; i < room->micQueue.size(); ++i)
        queue.append(QJsonObject{{"user_id", room->micQueue.at(i)}, {"position", i + 1}});
    return jsonReply(200, QJsonObject{{"members", members},
                                      {"mic_queue", queue},
                                      {"floor_user_id", room->floorUserId},
                                      {"mic_queue_enabled", room->micQueueEnabled}});
}

HttpReply MeetingState::setHand(qint64 viewer, qint64 roomId, bool raised)
{
    HttpReply refusal;
    MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    MeetingMemberRecord &member = room->members.at(viewer);
    // Acts only on a real change. Raising a hand that is already up keeps its first time, and with
    // it the place in the order of hands.
    if (member.handRaised != raised) {
        member.handRaised = raised;
        member.handRaisedAt = raised ? nextHandTime() : 0;
        emitEvent(QStringLiteral("meeting_members"), *room);
    }
    return jsonReply(200, QJsonObject{{"ok", true}});
}

// One person presents at a time, and the host too gets a 409 while someone else does. Stopping
// when not presenting is answered with ok and no event, so it cannot end another member's share.
HttpReply MeetingState::setScreenShare(qint64 viewer, qint64 roomId, bool sharing)
{
    HttpReply refusal;
    MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (sharing) {
        if (!room->allowMemberShare && room->hostUserId != viewer)
            return meetingForbidden(QStringLiteral("screen share not allowed"));
        if (room->presentingUserId != 0 && room->presentingUserId != viewer)
            return errorReply(409, QStringLiteral("conflict"), QStringLiteral("someone else is presenting"));
        room->presentingUserId = viewer;
    } else if (room->presentingUserId == viewer) {
        room->presentingUserId = 0;
    } else {
        return jsonReply(200, QJsonObject{{"ok", true}});
    }
    emitEvent(QStringLiteral("meeting_room"), *room);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

// Starts a call or returns the one already running, so a repeated request gets the same id and
// sends no second event.
HttpReply MeetingState::startCall(qint64 viewer, qint64 roomId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (room->activeCallId.isEmpty()) {
        // The counter belongs to the room and goes up with each call: the third call of room 12 is
        // "mc12-3". A new id each time keeps tokens and bot notices of an earlier call from
        // matching this one.
        room->activeCallId = QStringLiteral("mc%1-%2").arg(room->id).arg(++room->callCounter);
        emitEvent(QStringLiteral("meeting_room"), *room);
    }
    return jsonReply(200, QJsonObject{{"call_id", room->activeCallId}});
}

QString MeetingState::sfuRoom(qint64 roomId, const QString &callId)
{
    return QStringLiteral("meeting-%1:%2").arg(roomId).arg(callId);
}

// Reverses sfuRoom: "meeting-12:mc12-3" loses its prefix, and the part before the colon gives 12.
// Text that is not a number gives 0 as well, which matches no room because ids start at 1.
qint64 MeetingState::roomOfSfuRoom(const QString &sfuRoom)
{
    static const QString prefix = QStringLiteral("meeting-");
    if (!sfuRoom.startsWith(prefix))
        return 0;
    return sfuRoom.mid(prefix.size()).section(u':', 0, 0).toLongLong();
}

// The call id must be that of the running call, so an id kept from an ended call gets a 404 and
// the client has to ask for the room again.
HttpReply MeetingState::sfuSession(qint64 viewer, qint64 roomId, const QString &callId, const QString &origin) const
{
    HttpReply refusal;
    const MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (callId.trimmed().isEmpty() || callId != room->activeCallId)
        return errorReply(404, QStringLiteral("not_found"), QStringLiteral("call not found"));
    // The same shape as a chat call's session: the signalling socket is the SFU's.
    const std::optional<QString> token =
        m_sfuTokens ? m_sfuTokens(viewer, sfuRoom(roomId, callId)) : QString();
    // Only an issuer that returns nothing leads to the 503. With no issuer set the token is an
    // empty string, and the session is still answered.
    if (!token)
        return errorReply(503, QStringLiteral("sfu_unavailable"), QStringLiteral("SFU unavailable"));
    QUrl url(origin);
    url.setScheme(url.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/sfu/ws"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("room_id"), QString::number(roomId));
    // QUrlQuery takes values as already encoded, so characters such as & or % must be escaped
    // beforehand. Ids made by startCall hold letters, digits and a hyphen and pass through
    // unchanged.
    query.addQueryItem(QStringLiteral("call_id"), QString::fromLatin1(QUrl::toPercentEncoding(callId)));
    url.setQuery(query);
    return jsonReply(200, QJsonObject{{"ws_url", url.toString(QUrl::FullyEncoded)},
                                      {"token", *token},
                                      {"ice_servers", QJsonArray()}});
}

} // namespace velmora::testservice
