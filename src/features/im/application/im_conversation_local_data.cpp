/*
 * Clears one conversation's local cache for the signed-in user, whose id selects the store.
 * Failures end in the log, so a caller awaiting this can't tell them from success.
 */
#include "features/im/application/im_conversation_local_data.h"

#include "features/auth/application/auth_profile.h"
#include "features/im/data/im_replay_store.h"

#include "core/log/log.h"

namespace velmora::im {

QCoro::Task<> imClearConversationLocalData(state::ProviderContainer &container, qint64 conversationId)
{
    if (conversationId < 1)
        co_return;
    try {
        auto profile = container.future(auth::authProfileProvider);
        const auto user = co_await profile;
        // Without a valid user id there is no store to open, so nothing is removed.
        if (!user || user->id <= 0)
            co_return;
        const ImReplayStore store(container.read(imLocalCacheFolderProvider), user->id);
        auto clearing = store.clearConversationLocalCache(conversationId);
        co_await clearing;
    } catch (const std::exception &error) {
        // Covers a failed profile load as well as a failed removal.
        log::write(u"im", u"local_clear_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"local_clear_failed");
    }
}

} // namespace velmora::im
