#pragma once

#include "features/im/data/im_conversation.h"

#include "core/state/notifiers.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace velmora::im {

// The signed-in user's conversation list: empty while there is no access token, otherwise the
// service's list once the profile is known, in the service's order. Realtime events patch it in place;
// the last list stays readable while a reload runs and after one fails.
class ImConversationsNotifier : public state::AsyncNotifier<QList<ImConversation>>
{
public:
    // Loads again on every change of the session, the profile or the repository.
    QCoro::Task<QList<ImConversation>> build() override;

    // Loads the list again, passing through loading (the last list kept) to the new list or the
    // failure. Never throws. A reload overtaken by an invalidation (a sign-out, say) leaves the value
    // to the newer load.
    QCoro::Task<> reloadFromNetwork();

    // Applies the "data" of a "message_created" event: the conversation's preview, time and unread
    // count, then the list re-sorted. False when the caller must invalidate the list instead: a
    // malformed message, or a list that is loading, failed or empty. A message for a conversation not
    // in the list starts a reload and counts as handled.
    bool tryPatchMessageCreatedFromWs(const QJsonObject &data);

    // The list order: pinned first, the latest pin first among them, then the latest activity. A
    // negative result puts `a` first; 0 for conversations that share the keys, which a sort leaves in
    // the order it found them.
    static int comparePinnedThenRecency(const ImConversation &a, const ImConversation &b);
};

extern const state::AsyncNotifierProvider<ImConversationsNotifier> imConversationsProvider;

// The conversation open on screen, none when no chat is open.
extern const state::StateProvider<std::optional<qint64>> imActiveConversationIdProvider;

} // namespace velmora::im
