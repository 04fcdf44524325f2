#pragma once

// The conversations whose messages stay silent, and the rule that lets a mention of me through.

#include "core/state/notifiers.h"
#include "core/storage/platform_preferences.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSet>

#include <memory>
#include <optional>

namespace velmora::im {

using ImMutedConversationIds = QSet<qint64>;

// The stored set: a JSON array of ids under "im_message_muted_conversation_ids". Anything unreadable
// gives the empty set; numbers are truncated, texts parsed, and only ids above 0 are kept.
ImMutedConversationIds imReadMessageMutedConversationIds(const storage::PlatformPreferences &preferences);
// Stores the ids above 0 in ascending order. Throws PreferencesWriteError when the file cannot be written.
QCoro::Task<> imWriteMessageMutedConversationIds(std::shared_ptr<storage::PlatformPreferences> preferences,
                                                 ImMutedConversationIds ids);

// Whether message data mentions the signed-in user: an "everyone" flag, or my id in the mentioned ids
// (an array, or the JSON text of one). Always false without my id.
bool imMessageMutePayloadMentionsMe(const QJsonObject &data, std::optional<qint64> myUserId);

// Whether a message of `conversationId` must stay silent: the conversation is muted and the message
// does not mention me.
bool imMessageMuteShouldSuppressIncoming(qint64 conversationId, const ImMutedConversationIds &muted,
                                         std::optional<qint64> myUserId, const QJsonObject &data);

// The muted set, loaded from the preferences when first watched and kept.
class ImMessageMutedConversationIdsNotifier : public state::AsyncNotifier<ImMutedConversationIds>
{
public:
    QCoro::Task<ImMutedConversationIds> build() override;

    // Mutes or unmutes one conversation (ids not above 0 are ignored): the set is written, then
    // published. A change made while the set loads waits for it; while the set could not be loaded
    // the change is refused with ImStateError, so the stored mutes are never replaced by this one id.
    // A failed write is thrown and leaves the value unchanged.
    QCoro::Task<> setMuted(qint64 conversationId, bool muted);
};

extern const state::AsyncNotifierProvider<ImMessageMutedConversationIdsNotifier> imMessageMutedConversationIdsProvider;

} // namespace velmora::im
