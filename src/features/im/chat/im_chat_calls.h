#pragma once

// Calls from one open conversation: starting one (a new call id, the SFU session, the invite signals
// and, for a group, the members picked and the group call message) and joining a group call from its
// card. Each gives the call route's arguments, which the screen opens while it is still shown, or the
// notice that says why not.

#include "core/navigation/route_args/im_route_args.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora::im {

class ImChatContext;
class ImChatOutbox;
struct ImConversation;

// Joining a group call from its card: the call route's arguments, or the notice that says why not.
struct ImGroupCallJoin
{
    std::optional<ImRtcCallRouteArgs> call;
    QString notice; // empty when there is a call to open, and when nothing should happen
};

// Starting a call: the call route's arguments, or the notice that says why not (empty when nothing is
// to be shown, as after a dismissed member picker or a group call message the service refused).
struct ImChatCallStart
{
    std::optional<ImRtcCallRouteArgs> call;
    QString notice;
};

class ImChatCalls : public QObject
{
    Q_OBJECT
public:
    // Picks the members of a group call: the chosen user ids, or none when the picker was dismissed.
    using ImCallMemberPicker = std::function<QCoro::Task<std::optional<QList<qint64>>>(qint64 conversationId, qint64 myUserId)>;
    static constexpr std::chrono::seconds kConversationListWait{10};

    // Works for `chat` and sends a group call's message through `outbox`, which outlive it.
    ImChatCalls(const ImChatContext &chat, ImChatOutbox &outbox, QObject *parent = nullptr);

    // Prepares a call in this conversation. A group conversation is known from the conversation list,
    // which is awaited (up to kConversationListWait) when it has not loaded yet: an invite without a
    // target would ring every member of a group.
    QCoro::Task<ImChatCallStart> startCall(bool isVideo, ImCallMemberPicker pickMembers);

    // The card's content read and the call's SFU session asked for. A card that does not parse or has
    // no call id gives its notice at once (the screen shows no progress for it).
    ImGroupCallJoin groupCallToJoin(const QString &content) const;
    QCoro::Task<ImGroupCallJoin> joinGroupCall(ImRtcCallRouteArgs call);

private:
    QCoro::Task<std::optional<QList<ImConversation>>> settledConversations() const;
    QCoro::Task<ImChatCallStart> startGroupCall(bool isVideo, ImCallMemberPicker pickMembers, QString callId,
                                                QString title, QString avatarUrl);

    const ImChatContext &m_chat;
    ImChatOutbox &m_outbox;
};

} // namespace velmora::im
