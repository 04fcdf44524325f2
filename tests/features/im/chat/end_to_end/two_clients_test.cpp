// Two real clients, alice and bob, each a process with its own profile, chatting through one local
// service: what one sends shows in the other's open chat and conversation list, and the unread
// count grows only where the chat is not open.

#include "chat_clients_suite.h"

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

class TwoClientsTest : public vt::ChatClientsSuite
{
protected:
    QTemporaryDir aliceProfile;
    QTemporaryDir bobProfile;
};

// Whether the client shows `text` as a delivered message row, soon (the sender's own row leaves the
// outbox once the service's page is reloaded).
bool showsSentRow(vt::ChatClientProcess &client, const QString &text, bool mine)
{
    return vt::eventually([&] {
        const QList<vt::ChatRowLine> rows = client.rows();
        return std::any_of(rows.begin(), rows.end(), [&](const vt::ChatRowLine &row) {
            return row.text == text && row.mine == mine && !row.pending && !row.failed;
        });
    });
}

TEST_F(TwoClientsTest, MessagesReachTheOpenChatAndTheListCountsWhatIsNotOpen)
{
    auto alice = client(vt::kAlice, aliceProfile.path(), chat(vt::kAliceBobChat));
    auto bob = client(vt::kBob, bobProfile.path(), chat(vt::kAliceBobChat));

    // Opening the chat read it: no unread count for the open chat.
    ASSERT_TRUE(vt::eventually([&] { return alice->unread(vt::kAliceBobChat) == 0; }));
    const qint64 groupUnread = alice->unread(vt::kProductGroup);

    // Bob's message shows in alice's open chat and as her list's preview.
    bob->send(u"Hi Alice, are we still on for 3pm?"_s);
    alice->awaitRow(u"Hi Alice, are we still on for 3pm?"_s);
    EXPECT_TRUE(showsSentRow(*alice, u"Hi Alice, are we still on for 3pm?"_s, false));
    ASSERT_TRUE(vt::eventually([&] { return alice->preview(vt::kAliceBobChat) == u"Hi Alice, are we still on for 3pm?"_s; }));
    // The open chat read it: once the list has reloaded it counts nothing for it.
    alice->run(u"idle 300"_s);
    EXPECT_EQ(alice->unread(vt::kAliceBobChat), 0);
    EXPECT_TRUE(showsSentRow(*bob, u"Hi Alice, are we still on for 3pm?"_s, true));

    // Her answer reaches bob the same way.
    alice->send(u"好的，三点见"_s);
    bob->awaitRow(u"好的，三点见"_s);
    EXPECT_TRUE(showsSentRow(*alice, u"好的，三点见"_s, true));
    EXPECT_EQ(storedTexts(vt::kAliceBobChat, vt::kAlice.id).last(), u"好的，三点见"_s);

    // A chat that is not open counts: bob writes in the group while alice has their chat open ...
    bob->run(u"back"_s);
    bob->run(u"open "_s + chat(vt::kProductGroup));
    bob->send(u"Agenda for Friday is in the doc"_s);
    ASSERT_TRUE(vt::eventually([&] { return alice->unread(vt::kProductGroup) == groupUnread + 1; }))
        << alice->unread(vt::kProductGroup);
    EXPECT_TRUE(alice->preview(vt::kProductGroup).contains(u"Agenda for Friday is in the doc"_s))
        << alice->preview(vt::kProductGroup).toStdString();
    EXPECT_TRUE(vt::eventually([&] { return alice->unread(vt::kAliceBobChat) == 0; }));

    // ... and in their chat once she has left it: two messages, two unread.
    alice->run(u"back"_s);
    ASSERT_EQ(alice->run(u"active"_s), QStringList{u"active none"_s});
    bob->run(u"back"_s);
    bob->run(u"open "_s + chat(vt::kAliceBobChat));
    bob->send(u"ping 1"_s);
    bob->send(u"ping 2"_s);
    ASSERT_TRUE(vt::eventually([&] { return alice->unread(vt::kAliceBobChat) == 2; })) << alice->unread(vt::kAliceBobChat);
    EXPECT_EQ(alice->preview(vt::kAliceBobChat), u"ping 2"_s);

    // Opening it again shows both and reads them.
    alice->run(u"open "_s + chat(vt::kAliceBobChat));
    alice->awaitRow(u"ping 2"_s);
    EXPECT_TRUE(showsSentRow(*alice, u"ping 1"_s, false));
    ASSERT_TRUE(vt::eventually([&] { return alice->unread(vt::kAliceBobChat) == 0; }));
}

} // namespace
} // namespace velmora
