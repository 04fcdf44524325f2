// Two real clients in one group: alice, its owner, dissolves it from its management page above the
// group's chat while bob has the chat open. Alice lands where she opened the chat from; bob's client
// leaves the chat through the event socket, and neither list keeps the group.

#include "chat_clients_suite.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

class GroupDissolveClientsTest : public vt::ChatClientsSuite
{
protected:
    static QString location(vt::ChatClientProcess &client)
    {
        const QStringList lines = client.run(u"location"_s);
        return lines.isEmpty() ? QString() : lines.constFirst().mid(QStringLiteral("location ").size());
    }
    static bool listsGroup(vt::ChatClientProcess &client)
    {
        return client.run(u"conversations"_s).contains(u"conversation %1"_s.arg(vt::kProductGroup));
    }

    QTemporaryDir aliceProfile;
    QTemporaryDir bobProfile;
};

TEST_F(GroupDissolveClientsTest, TheOwnerDissolvesAndTheOtherOpenChatLeavesTheGroup)
{
    const QString groupChat = chat(vt::kProductGroup) + u"?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s;
    auto alice = client(vt::kAlice, aliceProfile.path());
    auto bob = client(vt::kBob, bobProfile.path(), groupChat);
    ASSERT_TRUE(listsGroup(*bob));
    // Where alice returns to: her client's home, once it is there (a slow start is still on its way).
    ASSERT_TRUE(listsGroup(*alice));
    const QString start = location(*alice);
    // The chat lies under the management page only once each has arrived.
    alice->run(u"open "_s + groupChat);
    ASSERT_TRUE(vt::eventually([&] { return location(*alice) == groupChat; })) << location(*alice).toStdString();
    const QString manage = chat(vt::kProductGroup) + u"/group-manage?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84"_s;
    alice->run(u"open "_s + manage);
    ASSERT_TRUE(vt::eventually([&] { return location(*alice) == manage; })) << location(*alice).toStdString();

    alice->run(u"click groupDissolve"_s);
    alice->run(u"click confirmDialogConfirm"_s);

    // Her own answer takes her back to where she started; the service's dissolve event, when it comes
    // first, closes the chat to "/im" as it does for everyone else.
    ASSERT_TRUE(vt::eventually([&] { return location(*alice) == start || location(*alice) == u"/im"_s; }))
        << location(*alice).toStdString();
    ASSERT_TRUE(vt::eventually([&] { return location(*bob) == u"/im"_s; })) << location(*bob).toStdString();
    EXPECT_TRUE(vt::eventually([&] { return !listsGroup(*alice) && !listsGroup(*bob); }));
    const QString bobToken = vt::waitFor(service->login(u"bob"_s, QString::fromLatin1(vt::kBob.password)));
    EXPECT_THROW(vt::waitFor(service->callAs(bobToken, "GET", u"/im/conversations/%1/group"_s.arg(vt::kProductGroup))),
                 std::runtime_error);
}

} // namespace
} // namespace velmora
