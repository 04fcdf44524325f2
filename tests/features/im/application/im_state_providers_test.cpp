// The IM providers against the local test service: the anchor key, the detail providers' ids, loads
// that follow the signed-in user, auto-disposal, a load superseded by an invalidation, a failed
// profile that holds no list up, and the signed-out client that never sends a token.

#include "im_state_test_context.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"

#include "core/network/network_proxy.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace velmora::im;
using velmora::state::AsyncValue;
namespace vt = velmora::testing;

namespace {

template<typename T>
bool isData(const AsyncValue<T> &value)
{
    return value.kind() == AsyncValue<T>::Kind::Data;
}

QList<qint64> friendIds(const QList<ImFriend> &friends)
{
    QList<qint64> ids;
    for (const ImFriend &user : friends)
        ids.append(user.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

class ImStateProvidersTest : public vt::ImStateSuite
{
protected:
    // Watches `provider` until it settles and gives the settled value.
    template<typename P>
    typename P::Value settledValue(const P &provider)
    {
        velmora::state::Subscription watch = container().listen(provider, [](const typename P::Value &) {});
        EXPECT_TRUE(vt::eventually([&] { return !container().read(provider).isLoading(); }));
        return container().read(provider);
    }
};

TEST_F(ImStateProvidersTest, AnchorKeyLoadsAroundItsMessageAndAMalformedKeyGivesTheEmptyPageWithoutARequest)
{
    signIn(vt::kAlice);
    // 10003 is the picture in Alice's chat with Bob.
    const auto around = settledValue(imMessagesAnchorProvider(u"101:10003"_s));
    ASSERT_TRUE(isData(around));
    const QList<ImMessage> &items = around.value()->items;
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const ImMessage &m) { return m.id == 10003; }));
    const auto loads = requestsTo(u"/im/messages"_s, "GET");
    ASSERT_EQ(loads.size(), 1);
    const QUrlQuery query(loads.first().query);
    EXPECT_EQ(query.queryItemValue(u"conversation_id"_s), u"101"_s);
    EXPECT_EQ(query.queryItemValue(u"anchor_message_id"_s), u"10003"_s);

    vt::waitFor(service->clearRequests());
    for (const QString &key : {u"101:"_s, u":10003"_s, u"101:0"_s, u"101:x"_s, u"101:3:4"_s, u"0:10003"_s,
                              u"-101:10003"_s, u"101"_s, u""_s, u":"_s}) {
        SCOPED_TRACE(key.toStdString());
        const auto page = settledValue(imMessagesAnchorProvider(key));
        ASSERT_TRUE(isData(page));
        EXPECT_EQ(*page.value(), ImMessagesPage());
    }
    EXPECT_TRUE(requestsTo(u"/im/messages"_s).isEmpty());
}

TEST_F(ImStateProvidersTest, DetailProvidersRefuseIdsBelowOneWithoutARequest)
{
    signIn(vt::kAlice);
    vt::waitFor(service->clearRequests());
    for (const qint64 id : {qint64(0), qint64(-7)}) {
        SCOPED_TRACE(id);
        const auto group = settledValue(imGroupDetailProvider(id));
        ASSERT_TRUE(isData(group));
        EXPECT_FALSE(group.value()->has_value());

        const auto user = settledValue(imFriendDetailProvider(id));
        ASSERT_TRUE(user.hasError());
        try {
            std::rethrow_exception(user.error());
        } catch (const ImStateError &error) {
            EXPECT_EQ(error.message(), u"invalid userId"_s);
        } catch (...) {
            ADD_FAILURE() << "not an ImStateError";
        }
    }
    EXPECT_TRUE(vt::waitFor(service->requests()).isEmpty());

    // The same providers with real ids do load.
    const auto group = settledValue(imGroupDetailProvider(103));
    ASSERT_TRUE(isData(group));
    ASSERT_TRUE(group.value()->has_value());
    EXPECT_EQ(group.value()->value().name, u"产品讨论组"_s);
    const auto bob = settledValue(imFriendDetailProvider(vt::kBob.id));
    ASSERT_TRUE(isData(bob));
    EXPECT_EQ(bob.value()->id, vt::kBob.id);
}

TEST_F(ImStateProvidersTest, AWatchedListLoadsAgainForTheNextSignedInUser)
{
    QList<QList<qint64>> seen;
    auto watch = container().listen(imFriendsProvider, [&](const AsyncValue<QList<ImFriend>> &value) {
        if (isData(value))
            seen.append(friendIds(*value.value()));
    });
    signIn(vt::kAlice);
    const QList<qint64> aliceFriends{vt::kBob.id, 1003, 1004};
    ASSERT_TRUE(vt::eventually([&] { return !seen.isEmpty() && seen.last() == aliceFriends; }));

    signOut();
    signIn(vt::kBob);
    const QList<qint64> bobFriends{vt::kAlice.id, 1003, 1004, 1005};
    ASSERT_TRUE(vt::eventually([&] { return !seen.isEmpty() && seen.last() == bobFriends; }));
    // Each load went out with the token of the user signed in at the time.
    const auto loads = requestsTo(u"/im/friends"_s, "GET");
    ASSERT_GE(loads.size(), 2);
    EXPECT_NE(loads.first().header("Authorization"), loads.last().header("Authorization"));
}

TEST_F(ImStateProvidersTest, WhatReloadsAWatchedProvider)
{
    signIn(vt::kAlice);
    auto watch = container().listen(imFriendRequestsProvider, [](const auto &) {});
    const auto loadsSettled = [&](int count) {
        return vt::eventually([&] {
            return requestsTo(u"/im/friends/requests"_s).size() == count
                   && isData(container().read(imFriendRequestsProvider));
        });
    };
    ASSERT_TRUE(loadsSettled(1));

    container().invalidate(imFriendRequestsProvider); // a screen after its own change
    ASSERT_TRUE(loadsSettled(2));
    // A new HTTP client (a proxy change) makes a new repository.
    container().set(velmora::network::networkProxyReloadProvider,
                    container().read(velmora::network::networkProxyReloadProvider) + 1);
    ASSERT_TRUE(loadsSettled(3));
    vt::waitFor(container().notifier(velmora::auth::authProfileProvider).refreshProfile());
    ASSERT_TRUE(loadsSettled(4));
    // One load each, no more: a second load of any of them would have been asked for before the load
    // that this invalidation asks for now, and counted with it.
    container().invalidate(imFriendRequestsProvider);
    ASSERT_TRUE(loadsSettled(5));
    EXPECT_EQ(requestsTo(u"/im/friends/requests"_s).size(), 5);
}

TEST_F(ImStateProvidersTest, AConversationsMessagesLoadAgainOnceNobodyWatchedThem)
{
    signIn(vt::kAlice);
    const auto &messages = imMessagesProvider(101);
    {
        auto watch = container().listen(messages, [](const auto &) {});
        ASSERT_TRUE(vt::eventually([&] { return isData(container().read(messages)); }));
        EXPECT_FALSE(container().read(messages).value()->items.isEmpty());
        // A second watcher shares the loaded page: it is there at once, with no load under way.
        auto second = container().listen(messages, [](const auto &) {});
        EXPECT_TRUE(isData(container().read(messages)));
    }
    ASSERT_TRUE(vt::eventually([&] { return !container().isAlive(messages); }));
    EXPECT_EQ(requestsTo(u"/im/messages"_s).size(), 1);

    auto again = container().listen(messages, [](const auto &) {});
    ASSERT_TRUE(vt::eventually([&] { return isData(container().read(messages)); }));
    EXPECT_EQ(requestsTo(u"/im/messages"_s).size(), 2);
}

TEST_F(ImStateProvidersTest, ALoadSupersededByAnInvalidationNeverReplacesTheNewerValue)
{
    signIn(vt::kAlice);
    // The first load is held and then answers a list that only it has.
    const QJsonObject staleFriend{{"id", 9999}, {"login_id", "stale"}, {"full_name", "Stale"}};
    holdRequests(u"/im/friends"_s, 600ms, 200, QJsonObject{{"items", QJsonArray{staleFriend}}});
    QList<QList<qint64>> seen;
    auto watch = container().listen(imFriendsProvider, [&](const AsyncValue<QList<ImFriend>> &value) {
        if (isData(value))
            seen.append(friendIds(*value.value()));
    });
    ASSERT_TRUE(vt::eventually([&] { return requestsTo(u"/im/friends"_s).size() == 1; }));
    QElapsedTimer sinceHeld;
    sinceHeld.start();
    container().invalidate(imFriendsProvider);
    const QList<qint64> aliceFriends{vt::kBob.id, 1003, 1004};
    ASSERT_TRUE(vt::eventually([&] { return !seen.isEmpty(); }));
    // The service sends the held answer 600 ms after it took the request. Once that time has passed
    // (with a margin for a late timer), a third load goes out: the service takes it after it has sent
    // the held answer, so by the time the third answer is here the held one has arrived too.
    ASSERT_TRUE(vt::eventually([&] { return sinceHeld.elapsed() > 700; }));
    container().invalidate(imFriendsProvider);
    ASSERT_TRUE(vt::eventually([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (QList<QList<qint64>>{aliceFriends, aliceFriends}));
    EXPECT_EQ(friendIds(*container().read(imFriendsProvider).value()), aliceFriends);
}

TEST_F(ImStateProvidersTest, AFailedProfileDoesNotHoldUpTheLists)
{
    holdRequests(u"/me"_s, 0ms, 500, QJsonObject{{"message", "down"}}, -1);
    const QString token = vt::waitFor(service->login(u"alice"_s, u"alice-password"_s));
    vt::waitFor(container().notifier(velmora::auth::authSessionProvider).signIn(token, std::nullopt));
    ASSERT_TRUE(vt::eventually([&] { return container().read(velmora::auth::authProfileProvider).hasError(); }));

    const auto friends = settledValue(imFriendsProvider);
    ASSERT_TRUE(isData(friends));
    EXPECT_EQ(friendIds(*friends.value()), (QList<qint64>{vt::kBob.id, 1003, 1004}));
}

TEST_F(ImStateProvidersTest, ASignedOutClientSendsNoToken)
{
    signIn(vt::kAlice);
    signOut();
    vt::waitFor(service->clearRequests());

    std::vector<velmora::state::Subscription> watches;
    std::vector<std::function<bool()>> settled;
    const auto watchProvider = [&](const auto &provider) {
        watches.push_back(container().listen(provider, [](const auto &) {}));
        settled.push_back([this, &provider] { return !container().read(provider).isLoading(); });
    };
    watchProvider(imConversationsProvider);
    watchProvider(imFriendsProvider);
    watchProvider(imBlockedFriendsProvider);
    watchProvider(imFriendRequestsProvider);
    watchProvider(imSentFriendRequestsProvider);
    watchProvider(imMessagesProvider(101));
    watchProvider(imMessagesAnchorProvider(u"101:10003"_s));
    watchProvider(imFriendDetailProvider(vt::kBob.id));
    watchProvider(imGroupDetailProvider(103));
    // Every one has come to a value or a failure: all that they asked for has been answered.
    ASSERT_TRUE(vt::eventually([&] { return std::all_of(settled.begin(), settled.end(), [](const auto &done) { return done(); }); }));

    // The list needs a token and asks for nothing; the rest ask without one and are refused.
    const auto conversations = container().read(imConversationsProvider);
    ASSERT_TRUE(isData(conversations));
    EXPECT_TRUE(conversations.value()->isEmpty());
    EXPECT_TRUE(container().read(imFriendsProvider).hasError());
    const auto requests = vt::waitFor(service->requests());
    EXPECT_FALSE(requests.isEmpty());
    for (const vt::RecordedRequest &request : requests) {
        SCOPED_TRACE(request.path.toStdString());
        EXPECT_NE(request.path, u"/im/conversations"_s);
        EXPECT_FALSE(request.header("Authorization").has_value());
    }
}

} // namespace
