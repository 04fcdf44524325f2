#include "features/im/application/im_conversations_notifier.h"

#include "features/im/application/im_profile_gate.h"
#include "features/im/content/message_preview.h"
#include "features/im/data/im_message.h"
#include "features/im/data/im_repository.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"

#include "core/async/fire_and_forget.h"
#include "core/json/json_reader.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace velmora::im {
namespace {

using ListValue = state::AsyncValue<QList<ImConversation>>;

// The message of a "message_created" event, or none when it lacks an id or a conversation above 0 or
// a field has the wrong type.
std::optional<ImMessage> messageFromEvent(const QJsonObject &data)
{
    try {
        const json::ObjectReader r(data);
        const qint64 id = r.int64("id");
        const qint64 conversationId = r.int64("conversation_id");
        const qint64 senderId = r.int64("sender_id");
        if (id <= 0 || conversationId <= 0)
            return std::nullopt;
        QJsonObject object{{QStringLiteral("id"), id},
                           {QStringLiteral("conversation_id"), conversationId},
                           {QStringLiteral("sender_id"), senderId}};
        for (const char *key : {"client_msg_id", "content", "content_type", "created_at", "mentions"}) {
            const QString name = QLatin1StringView(key);
            if (data.contains(name))
                object.insert(name, data.value(name));
        }
        // The event may name these two fields by their older names.
        const auto copyEither = [&](const char *name, const char *olderName) {
            const QJsonValue value = r.value({name, olderName});
            if (!value.isUndefined())
                object.insert(QLatin1StringView(name), value);
        };
        copyEither("mentioned_user_ids", "mention_user_ids");
        copyEither("mention_all", "at_all");
        return ImMessage::fromJson(object);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<QList<ImConversation>> ImConversationsNotifier::build()
{
    const state::Ref self = ref();
    auth::AuthSession token;
    try {
        auto session = self.watchFuture(auth::authSessionProvider);
        token = co_await session;
    } catch (const state::ProviderDisposedError &) {
        throw;
    } catch (...) {
        // A session that cannot be read counts as signed out.
    }
    if (!self.isCurrent())
        throw ImLoadSuperseded();
    if (!token || token->isEmpty())
        co_return QList<ImConversation>();
    co_await waitForSignedInProfile(self);
    const ImRepository repository = self.watch(imRepositoryProvider);
    auto conversations = repository.listConversations();
    co_return co_await conversations;
}

QCoro::Task<> ImConversationsNotifier::reloadFromNetwork()
{
    state::Ref self = ref();
    try {
        setState(state().toLoading());
        const ImRepository repository = self.read(imRepositoryProvider);
        auto load = repository.listConversations();
        QList<ImConversation> conversations = co_await load;
        // Superseded: the build that an invalidation started owns the value now (and after the
        // container ended, this notifier is gone).
        if (self.isCurrent())
            setState(ListValue::data(std::move(conversations)));
    } catch (...) {
        if (self.isCurrent())
            setState(state().toError(std::current_exception()));
    }
}

bool ImConversationsNotifier::tryPatchMessageCreatedFromWs(const QJsonObject &data)
{
    const std::optional<ImMessage> message = messageFromEvent(data);
    if (!message)
        return false;
    const ListValue current = state();
    if (current.kind() != ListValue::Kind::Data || current.value()->isEmpty())
        return false;
    const QList<ImConversation> &list = *current.value();

    const auto found = std::find_if(list.cbegin(), list.cend(), [&](const ImConversation &conversation) {
        return conversation.id == message->conversationId;
    });
    if (found == list.cend()) {
        async::fireAndForget(reloadFromNetwork(), "im_conversations");
        return true;
    }

    const state::Ref &self = ref();
    const auto profile = self.read(auth::authProfileProvider);
    const bool ownMessage = profile.hasValue() && profile.value()->has_value()
                            && profile.value()->value().id == message->senderId;
    // The message's conversation id is above 0, so "no open chat" never matches.
    const bool openChat = self.read(imActiveConversationIdProvider).value_or(0) == message->conversationId;

    const qsizetype changedIndex = found - list.cbegin();
    const ImConversation changed =
        found->copyWith(imMessageListPreview(message->contentType, message->content), message->createdAt,
                        found->unreadCount + (openChat || ownMessage ? 0 : 1));
    const auto at = [&](qsizetype i) -> const ImConversation & { return i == changedIndex ? changed : list[i]; };

    // A stable sort of positions, then one copy of each conversation into the new list: cheaper than
    // sorting the conversations themselves. Conversations that compare equal keep their order.
    std::vector<qsizetype> order(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        order[std::size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return comparePinnedThenRecency(at(a), at(b)) < 0; });
    QList<ImConversation> patched;
    patched.reserve(list.size());
    for (const qsizetype i : order)
        patched.append(at(i));
    setState(ListValue::data(std::move(patched)));
    return true;
}

int ImConversationsNotifier::comparePinnedThenRecency(const ImConversation &a, const ImConversation &b)
{
    // One key per conversation, compared in order, so the order is a strict weak order: an unpinned
    // conversation's pin time never counts.
    const auto key = [](const ImConversation &c) {
        return std::make_tuple(c.pinned, c.pinned ? c.pinnedAt : 0, c.lastMessageAt);
    };
    const auto ka = key(a);
    const auto kb = key(b);
    if (ka == kb)
        return 0;
    return ka > kb ? -1 : 1;
}

const state::AsyncNotifierProvider<ImConversationsNotifier> imConversationsProvider;

const state::StateProvider<std::optional<qint64>> imActiveConversationIdProvider(
    [](state::Ref) { return std::optional<qint64>(); });

} // namespace velmora::im
