/*
 * Builds the watchable IM loads as coroutines that run inside auto-disposed future providers. Each
 * load calls repositoryForLoad(), which waits for the profile, watches the repository and hands
 * back a copy to call on. A family makes one provider per id or key, and listProvider() makes the
 * plain lists from a repository member pointer. Where a load checks its id or key, it does so
 * before the gate, so a refused one neither waits nor gains a dependency.
 */
#include "features/im/application/im_state_providers.h"

#include "features/im/application/im_profile_gate.h"
#include "features/im/data/im_repository.h"

namespace velmora::im {
namespace {

// The ids of an anchor key, or none when the key does not name a conversation and a message above 0.
struct AnchorKey
{
    qint64 conversationId = 0;
    qint64 anchorMessageId = 0;
};

std::optional<AnchorKey> parseAnchorKey(const QString &key)
{
    // The first colon splits the key: "12:345" gives 12 and 345. An empty half, as in "12:" or
    // ":345", is caught here, while "3:4:5" splits into "3" and "4:5", whose second half converts
    // to 0 and is refused below.
    const qsizetype colon = key.indexOf(u':');
    if (colon <= 0 || colon == key.size() - 1)
        return std::nullopt;
    // toLongLong gives 0 for text that is not a whole decimal number ("x", "3:4").
    const AnchorKey parsed{key.left(colon).toLongLong(), key.mid(colon + 1).toLongLong()};
    if (parsed.conversationId <= 0 || parsed.anchorMessageId <= 0)
        return std::nullopt;
    return parsed;
}

// The repository, after the profile gate; the build depends on both.
QCoro::Task<ImRepository> repositoryForLoad(state::Ref ref)
{
    // The gate comes first: it throws when the build was superseded during the wait, so the watch
    // below is reached only by a current build.
    co_await waitForSignedInProfile(ref);
    co_return ref.watch(imRepositoryProvider);
}

// The loads take their key by value: the coroutine may outlive the build function that started it.

QCoro::Task<ImMessagesPage> loadMessages(state::Ref ref, qint64 conversationId)
{
    // Held as a local, so the repository the call was made on stays alive in the coroutine frame
    // until its page has arrived.
    const ImRepository repository = co_await repositoryForLoad(ref);
    auto page = repository.listMessages(conversationId);
    co_return co_await page;
}

QCoro::Task<ImMessagesPage> loadMessagesAround(state::Ref ref, QString key)
{
    const std::optional<AnchorKey> anchor = parseAnchorKey(key);
    if (!anchor)
        co_return ImMessagesPage();
    const ImRepository repository = co_await repositoryForLoad(ref);
    auto page = repository.listMessages(anchor->conversationId, anchor->anchorMessageId);
    co_return co_await page;
}

QCoro::Task<ImFriend> loadFriend(state::Ref ref, qint64 userId)
{
    // Thrown inside the coroutine, so the error arrives through the task and becomes the
    // provider's failure instead of leaving the build function.
    if (userId <= 0)
        throw ImStateError(QStringLiteral("invalid userId"));
    const ImRepository repository = co_await repositoryForLoad(ref);
    auto user = repository.getFriend(userId);
    co_return co_await user;
}

QCoro::Task<std::optional<ImGroupDetail>> loadGroupDetail(state::Ref ref, qint64 conversationId)
{
    if (conversationId <= 0)
        co_return std::nullopt;
    const ImRepository repository = co_await repositoryForLoad(ref);
    auto detail = repository.getGroupDetail(conversationId);
    co_return co_await detail;
}

// Const member functions only, since loadList() calls through a const copy of the repository.
template<typename T>
using ListCall = QCoro::Task<QList<T>> (ImRepository::*)() const;

template<typename T>
QCoro::Task<QList<T>> loadList(state::Ref ref, ListCall<T> call)
{
    const ImRepository repository = co_await repositoryForLoad(ref);
    auto items = (repository.*call)();
    co_return co_await items;
}

// A list provider: the repository operation `call` after the profile gate.
template<typename T>
state::FutureProvider<QList<T>> listProvider(ListCall<T> call)
{
    return state::FutureProvider<QList<T>>([call](state::Ref ref) { return loadList<T>(ref, call); }).autoDispose();
}

} // namespace

const state::Family<qint64, state::FutureProvider<ImMessagesPage>> imMessagesProvider([](const qint64 &id) {
    return state::FutureProvider<ImMessagesPage>([id](state::Ref ref) { return loadMessages(ref, id); }).autoDispose();
});

const state::Family<QString, state::FutureProvider<ImMessagesPage>> imMessagesAnchorProvider([](const QString &key) {
    // The inner lambda copies the key, as the family hands it over by reference and builds may run
    // again long after that call.
    return state::FutureProvider<ImMessagesPage>([key](state::Ref ref) { return loadMessagesAround(ref, key); })
        .autoDispose();
});

const state::FutureProvider<QList<ImFriend>> imFriendsProvider = listProvider(&ImRepository::listFriends);

const state::Family<qint64, state::FutureProvider<ImFriend>> imFriendDetailProvider([](const qint64 &id) {
    return state::FutureProvider<ImFriend>([id](state::Ref ref) { return loadFriend(ref, id); }).autoDispose();
});

const state::Family<qint64, state::FutureProvider<std::optional<ImGroupDetail>>> imGroupDetailProvider(
    [](const qint64 &id) {
        return state::FutureProvider<std::optional<ImGroupDetail>>([id](state::Ref ref) {
                   return loadGroupDetail(ref, id);
               })
            .autoDispose();
    });

const state::FutureProvider<QList<ImBlockedUser>> imBlockedFriendsProvider =
    listProvider(&ImRepository::listBlockedFriends);
const state::FutureProvider<QList<ImFriendRequestItem>> imFriendRequestsProvider =
    listProvider(&ImRepository::listFriendRequests);
const state::FutureProvider<QList<ImSentFriendRequestItem>> imSentFriendRequestsProvider =
    listProvider(&ImRepository::listMySentFriendRequests);

const state::StateProvider<std::optional<QString>> imChatPlayingAudioKeyProvider(
    [](state::Ref) { return std::optional<QString>(); });

} // namespace velmora::im
