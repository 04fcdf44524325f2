/*
 * Gets a user back into a room whose service no longer counts her as a member. sessionFor() and
 * checkRoomWithoutCall() recognise that answer and both go through joinAgain(), which m_joining
 * keeps to one request at a time. roomGone comes from a refused join or from a member list that
 * answers 404; other failures are thrown or reported as no result, so that the caller can try
 * again.
 */
#include "features/meeting/application/room/meeting_room_rejoin.h"

#include "core/log/log.h"
#include "screen_kit/failure_texts.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

MeetingRoomRejoin::MeetingRoomRejoin(MeetingRoomContext &context, MeetingRoomState &room)
    : m_context(context)
    , m_room(room)
{
}

QCoro::Task<bool> MeetingRoomRejoin::joinAgain()
{
    if (m_joining)
        co_return false;
    const QPointer<MeetingRoomRejoin> guard(this);
    m_joining = true;
    m_context.logFlow(u"restore.join_again"_s);
    std::exception_ptr failure;
    try {
        const MeetingRepository meetings = m_context.repository();
        auto joining = meetings.joinRoom(m_context.roomId(), m_context.args().joinPassword);
        co_await joining;
    } catch (...) {
        // Kept rather than thrown, so that m_joining is cleared after a failed join too; left set,
        // it would block every later one.
        failure = std::current_exception();
    }
    if (!guard)
        co_return false;
    m_joining = false;
    if (!failure) {
        m_room.pollInBackground();
        co_return true;
    }
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    // A failure without an HTTP status, such as a broken connection, counts as 0 and so does not
    // end the meeting.
    const int status = parts.request ? parts.request->statusCode().value_or(0) : 0;
    log::write(u"meeting_in_call", u"joinAgainFailed", {{u"status"_s, QString::number(status)}});
    if ((status == 403 || status == 404) && m_context.pageShown())
        Q_EMIT roomGone();
    co_return false;
}

QCoro::Task<std::optional<webrtc::ImSfuSession>> MeetingRoomRejoin::sessionFor(QString callId)
{
    const QPointer<MeetingRoomRejoin> guard(this);
    const MeetingRepository meetings = m_context.repository();
    std::optional<webrtc::ImSfuSession> session;
    bool letGo = false;
    try {
        auto fetching = meetings.getSfuSession(callId, m_context.roomId());
        session = co_await fetching;
    } catch (...) {
        if (!meetingIsNotRoomMember(std::current_exception()))
            throw;
        // Only noted here, because C++ allows no co_await inside a catch handler; the join follows
        // below.
        letGo = true;
    }
    if (!letGo || !guard)
        co_return session;
    auto joining = joinAgain();
    const bool joined = co_await joining;
    if (!guard || !joined)
        co_return std::nullopt;
    // Outside the try block, so a second refusal reaches the caller instead of leading to another
    // join.
    auto fetchingAgain = meetings.getSfuSession(callId, m_context.roomId());
    session = co_await fetchingAgain;
    co_return session;
}

QCoro::Task<> MeetingRoomRejoin::checkRoomWithoutCall()
{
    const QPointer<MeetingRoomRejoin> guard(this);
    bool roomThere = true;
    bool member = true;
    try {
        // A closed room's members answer 404; a member let go, "not a room member".
        const MeetingRepository meetings = m_context.repository();
        auto listing = meetings.listMeetingMembers(m_context.roomId());
        co_await listing;
    } catch (...) {
        const kit::FailureParts parts = kit::unwrapFailure(std::current_exception());
        roomThere = !(parts.request && parts.request->statusCode() == 404);
        member = !meetingIsNotRoomMember(std::current_exception());
        if (roomThere && member)
            throw;
    }
    if (!guard || !m_context.pageShown())
        co_return;
    if (!roomThere) {
        Q_EMIT roomGone();
    } else if (!member) {
        auto joining = joinAgain();
        // The result is not needed: joinAgain() itself emits roomGone on a refusal, and after
        // anything else the caller's next try reads the room again.
        co_await joining;
    }
}

} // namespace velmora::meeting
