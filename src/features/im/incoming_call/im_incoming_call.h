#pragma once

#include "features/im/incoming_call/im_incoming_invite.h"

#include "core/state/notifiers.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

namespace velmora::im {

// The one incoming call offered to the user, or none, and the calls already finished (accepted,
// refused, unanswered or ended by the caller), which never ring again while the process runs.
class ImIncomingCall : public state::Notifier<std::optional<ImIncomingInvite>>
{
public:
    std::optional<ImIncomingInvite> build() override { return std::nullopt; }

    // From a "call_signal" invite's data: true when it offered a new call. A present "conversation_id"
    // or "from_user_id" that is not a number, or "call_id" that is not a text, throws JsonReadError.
    bool presentFromRealtimeEnvelope(const QJsonObject &data, qint64 myUserId);
    // From a tapped call notification's data (values may be texts); my user id is the signed-in profile's.
    bool presentFromNotificationTap(const QJsonObject &data);
    // Fills an empty chat title of the offered call.
    void patchChatTitle(const QString &title);
    // Records the call as finished and clears the offer, whichever call it is.
    void dismiss(const QString &callId);
    // Records the call as finished and leaves the offer as it is.
    void markRingSuppressedOnly(const QString &callId);
    bool isCallRingFinished(const QString &callId) const;

private:
    bool offer(const QString &callId, qint64 conversationId, qint64 fromUserId, bool isGroup, bool isVideo,
               const QString &title);

    QSet<QString> m_finishedCallIds;
};

extern const state::NotifierProvider<ImIncomingCall> imIncomingCallProvider;

// The first of "conversation_title", "title", "chat_title" that is a text not blank, trimmed; else "".
QString imIncomingPickTitle(const QJsonObject &data);

} // namespace velmora::im
