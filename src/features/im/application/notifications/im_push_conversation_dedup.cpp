/*
 * Computes notification ids by plain arithmetic with no stored state, and separately remembers
 * when each conversation last let a notification through. tryAcquire() is to be asked before
 * showing, and releaseIfFailed() called when showing fails, so that the failed attempt does not
 * hold back the next one.
 */
#include "features/im/application/notifications/im_push_conversation_dedup.h"

#include "core/async/time_source.h"

namespace velmora::im {
namespace {

// The arithmetic wraps in unsigned 64 bits; only the low 31 bits are kept.
constexpr quint64 kMultiplier = 911382323;
constexpr quint64 kMessageOffset = 0x1E0C000;
constexpr quint64 kCallOffset = 0x2E0C000;
constexpr quint64 kLow31 = 0x7FFFFFFF;
constexpr quint64 kModulus = 2147483647;

// |value| without overflow, also for the smallest integer.
quint64 magnitude(qint64 value)
{
    return value < 0 ? quint64(0) - quint64(value) : quint64(value);
}

} // namespace

quint32 ImPushConversationDedup::stableTextHash(const QString &text)
{
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

int ImPushConversationDedup::stableNotificationId(qint64 conversationId, qint64 seed)
{
    // Conversation 1 gives 942888755; conversation 3 gives 2765653401, which the mask brings down
    // to 618169753.
    if (conversationId > 0)
        return int((quint64(conversationId) * kMultiplier + kMessageOffset) & kLow31);
    return int(magnitude(seed) % kModulus);
}

int ImPushConversationDedup::stableCallInviteNotificationId(qint64 conversationId, const QString &callId)
{
    const quint64 hash = stableTextHash(callId);
    // The hash adds at most 28 bits, so the result never equals the same conversation's message
    // id: the two differ by 16777216 to 285212671 before the mask.
    if (conversationId > 0)
        return int((quint64(conversationId) * kMultiplier + kCallOffset + (hash & 0xFFFFFFF)) & kLow31);
    return int(hash % kModulus);
}

bool ImPushConversationDedup::tryAcquire(qint64 conversationId)
{
    if (conversationId <= 0)
        return true;
    const qint64 now = async::timeSource().monotonicMs();
    const auto last = m_lastMs.constFind(conversationId);
    // A refusal leaves the stored time alone: after a pass at 0 ms, 2999 is refused and 3000
    // passes.
    if (last != m_lastMs.cend() && now - *last < kWindowMs)
        return false;
    m_lastMs.insert(conversationId, now);
    return true;
}

void ImPushConversationDedup::releaseIfFailed(qint64 conversationId)
{
    if (conversationId > 0)
        m_lastMs.remove(conversationId);
}

const state::Provider<std::shared_ptr<ImPushConversationDedup>> imPushConversationDedupProvider(
    [](state::Ref) { return std::make_shared<ImPushConversationDedup>(); });

} // namespace velmora::im
