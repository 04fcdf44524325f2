// The conversation list's patch from one created message with 500 conversations loaded and a screen
// watching: the message read, the unread rule, the preview, the re-sort and the publication.

#include "features/im/application/im_conversations_notifier.h"

#include "features/auth/application/auth_profile.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

using namespace velmora;

// Feeds created-message events one at a time into a conversation notifier whose provider is
// overridden with a fixed in-memory list, so no server is involved. A second override supplies the
// signed-in user. A listener stays subscribed while the loop runs, and each iteration builds one
// event and hands it to the notifier. Both overrides must be in place before the first listen or
// read, which would otherwise start the real notifiers.
constexpr int kPatchedConversations = 500;
constexpr qint64 kMyUserId = 1001;

class LoadedList : public im::ImConversationsNotifier
{
public:
    QCoro::Task<QList<im::ImConversation>> build() override
    {
        // The list starts out pinned first and newest first: rows 0 to 9 are pinned, and both
        // timestamps fall by one second per row. Unread counts cycle through 0 to 6.
        QList<im::ImConversation> list;
        for (int i = 0; i < kPatchedConversations; ++i) {
            im::ImConversation c;
            c.id = 900000 + i;
            c.type = i % 4 == 0 ? QStringLiteral("group") : QStringLiteral("direct");
            c.title = QStringLiteral("会话 %1 · Project sync").arg(i);
            c.avatarUrl = QStringLiteral("https://cdn.example.invalid/a/%1.png").arg(i);
            c.lastMessage = QStringLiteral("好的，明天上午十点在会议室见。See you at 10.");
            c.lastMessageAt = 1717000000 - i;
            c.unreadCount = i % 7;
            c.pinned = i < 10;
            c.pinnedAt = c.pinned ? 1716000000 - i : 0;
            list.append(c);
        }
        co_return list;
    }
};

class SignedInProfile : public auth::AuthProfileNotifier
{
public:
    QCoro::Task<std::optional<auth::AuthUser>> build() override
    {
        auth::AuthUser user;
        user.id = kMyUserId;
        co_return user;
    }
};

void BM_PatchFromCreatedMessage(benchmark::State &state)
{
    state::ProviderContainer container;
    container.overrideWith(im::imConversationsProvider, state::AsyncNotifierProvider<im::ImConversationsNotifier>([] {
                               return std::make_unique<LoadedList>();
                           }));
    container.overrideWith(auth::authProfileProvider, state::AsyncNotifierProvider<auth::AuthProfileNotifier>([] {
                               return std::make_unique<SignedInProfile>();
                           }));
    qsizetype seen = 0;
    // The subscription lives until the function returns, so the patches have a listener. The
    // counter it captures by reference is declared earlier and therefore outlives it.
    const state::Subscription screen = container.listen(
        im::imConversationsProvider, [&](const state::AsyncValue<QList<im::ImConversation>> &value) {
            seen += value.value() ? value.value()->size() : 0;
        });
    container.read(auth::authProfileProvider);
    auto &notifier = container.notifier(im::imConversationsProvider);

    // Messages for conversations spread over the list, each newer than the last, from others and from me.
    qint64 messageId = 1;
    qint64 now = 1718000000;
    for (auto _ : state) {
        // 37 shares no factor with 500, so 500 consecutive messages touch each conversation once.
        // Message 1 goes to 900037, message 14 to 900018 (518 % 500 = 18).
        const qint64 conversationId = 900000 + (messageId * 37) % kPatchedConversations;
        // Building this object is part of the timed work. Every fifth message is my own.
        const QJsonObject data{{"id", messageId},
                               {"conversation_id", conversationId},
                               {"sender_id", messageId % 5 == 0 ? kMyUserId : 2000 + messageId % 50},
                               {"client_msg_id", "c"},
                               {"content", "下午三点的评审改到四点了，麻烦大家调整一下。"},
                               {"content_type", "text"},
                               {"created_at", ++now}};
        ++messageId;
        if (!notifier.tryPatchMessageCreatedFromWs(data))
            state.SkipWithError("the patch was declined");
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_PatchFromCreatedMessage)->Unit(benchmark::kMicrosecond);

} // namespace
