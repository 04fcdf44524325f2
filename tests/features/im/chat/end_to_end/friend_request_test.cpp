// Two real clients become friends: alice sends bob a request from her notifications page, bob's open
// page shows it through the event socket alone, he accepts, and the two chat.

#include "chat_clients_suite.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

class FriendRequestClientsTest : public vt::ChatClientsSuite
{
protected:
    static QString token(const vt::SeedUser &user)
    {
        return vt::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
    }
    static QJsonArray items(const QString &accessToken, const QString &path)
    {
        return vt::waitFor(service->callAs(accessToken, "GET", path)).toObject().value("items").toArray();
    }
    static bool hasFriend(const QString &accessToken, qint64 userId)
    {
        const QJsonArray friends = items(accessToken, u"/im/friends"_s);
        return std::any_of(friends.begin(), friends.end(),
                           [userId](const QJsonValue &f) { return f.toObject().value("id").toInteger() == userId; });
    }
    static QString location(vt::ChatClientProcess &client)
    {
        const QStringList lines = client.run(u"location"_s);
        return lines.isEmpty() ? QString() : lines.constFirst().mid(QStringLiteral("location ").size());
    }

    QTemporaryDir aliceProfile;
    QTemporaryDir bobProfile;
};

TEST_F(FriendRequestClientsTest, ARequestReachesTheOpenPageAndAcceptingLetsBothChat)
{
    // They start as strangers.
    const QString aliceToken = token(vt::kAlice);
    const QString bobToken = token(vt::kBob);
    vt::waitFor(service->callAs(aliceToken, "DELETE", u"/im/friends/%1"_s.arg(vt::kBob.id)));
    ASSERT_FALSE(hasFriend(aliceToken, vt::kBob.id));

    auto alice = client(vt::kAlice, aliceProfile.path(), u"/im/notifications"_s);
    auto bob = client(vt::kBob, bobProfile.path(), u"/im/notifications"_s);
    bob->run(u"await receivedEmpty"_s);

    alice->run(u"fill friendTargetField bob"_s);
    alice->run(u"fill friendRequestRemarkField 还是加回好友吧"_s);
    alice->run(u"click sendFriendRequestButton"_s);
    QJsonArray pending;
    ASSERT_TRUE(vt::eventually([&] { return !(pending = items(bobToken, u"/im/friends/requests"_s)).isEmpty(); }));
    const QJsonObject request = pending.first().toObject();
    EXPECT_EQ(request.value("from_user").toObject().value("id").toInteger(), vt::kAlice.id);
    EXPECT_EQ(request.value("remark").toString(), u"还是加回好友吧"_s);
    const QString id = QString::number(request.value("id").toInteger());

    // Bob's page was open all along: the event brings the request, and he accepts it there.
    bob->run(u"await request:"_s + id);
    bob->run(u"click accept:"_s + id);
    ASSERT_TRUE(vt::eventually([&] { return hasFriend(aliceToken, vt::kBob.id) && hasFriend(bobToken, vt::kAlice.id); }));
    bob->run(u"await receivedEmpty"_s);

    // Bob writes from alice's profile; alice reads it in their chat and answers.
    bob->run(u"open /im/friend/%1"_s.arg(vt::kAlice.id));
    bob->run(u"click sendMessageButton"_s);
    ASSERT_TRUE(vt::eventually([&] { return location(*bob).startsWith(u"/im/chat/%1?title="_s.arg(vt::kAliceBobChat)); }))
        << location(*bob).toStdString();
    alice->run(u"open "_s + chat(vt::kAliceBobChat));
    bob->send(u"又是好友了"_s);
    alice->awaitRow(u"又是好友了"_s);
    alice->send(u"嗯，继续聊"_s);
    bob->awaitRow(u"嗯，继续聊"_s);
    EXPECT_EQ(storedTexts(vt::kAliceBobChat, vt::kBob.id).last(), u"又是好友了"_s);
    EXPECT_EQ(storedTexts(vt::kAliceBobChat, vt::kAlice.id).last(), u"嗯，继续聊"_s);
}

} // namespace
} // namespace velmora
