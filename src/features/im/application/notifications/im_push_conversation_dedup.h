#pragma once

// Notification ids that stay the same between runs, and the per-conversation pause between foreground
// notifications.

#include "core/state/providers.h"

#include <QHash>
#include <QString>

#include <memory>

namespace velmora::im {

class ImPushConversationDedup
{
public:
    // Two foreground notifications of one conversation are at least this far apart.
    static constexpr qint64 kWindowMs = 3000;

    // One id per conversation above 0, so its notifications replace each other; else one from the
    // seed. Always within 0 to 2,147,483,647.
    static int stableNotificationId(qint64 conversationId, qint64 seed);
    // From the conversation and a fixed hash of the call id.
    static int stableCallInviteNotificationId(qint64 conversationId, const QString &callId);
    // The fixed hash of a text (32-bit FNV-1a of its UTF-8 bytes): the same in every run.
    static quint32 stableTextHash(const QString &text);

    // Lets a notification of the conversation through unless one passed less than 3 s ago; ids not
    // above 0 always pass.
    bool tryAcquire(qint64 conversationId);
    // Forgets the conversation's last notification (one that could not be shown).
    void releaseIfFailed(qint64 conversationId);

private:
    QHash<qint64, qint64> m_lastMs; // monotonic
};

// The process's conversation pause.
extern const state::Provider<std::shared_ptr<ImPushConversationDedup>> imPushConversationDedupProvider;

} // namespace velmora::im
