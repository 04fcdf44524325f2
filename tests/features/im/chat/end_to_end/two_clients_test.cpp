// Two real clients, alice and bob, each a process with its own profile, chatting through one local
// service: what one sends shows in the other's open chat and conversation list, and the unread
// count grows only where the chat is not open.

#include "chat_clients_suite.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

class TwoClientsTest : public vt::ChatClientsSuite
{
protected:
    QTemporaryDir aliceProfile;
    QTemporaryDir bobProfile;

    // The seeded picture of alice and bob's chat, as an absolute address on the service.
    static QString seededPictureUrl()
    {
        for (const QJsonObject &message : vt::waitFor(service->storedImMessages(vt::kAliceBobChat))) {
            if (message.value(u"content_type"_s).toString() == u"image"_s) {
                const QJsonObject content = QJsonDocument::fromJson(message.value(u"content"_s).toString().toUtf8()).object();
                return service->baseUrl() + content.value(u"url"_s).toString();
            }
        }
        return {};
    }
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

QCoro::Task<int> putProfile(QString baseUrl, QString token, QJsonObject fields)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl + u"/me"_s));
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network.put(request, QJsonDocument(fields).toJson(QJsonDocument::Compact)));
    co_await reply.get();
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Each shown picture of the client's page: "state<TAB>painted<TAB>url".
QStringList shownImages(vt::ChatClientProcess &client)
{
    QStringList images;
    for (const QString &line : client.run(u"images"_s)) {
        if (line.startsWith(u"image\t"_s))
            images.append(line.mid(6));
    }
    return images;
}

// The client as it ships, with no test's loader in it, fetches pictures and avatars from the service.
TEST_F(TwoClientsTest, TheShippedClientPaintsChatPicturesAndAvatars)
{
    const QString picture = seededPictureUrl();
    ASSERT_FALSE(picture.isEmpty());
    const QString bobToken = vt::waitFor(service->login(QString::fromLatin1(vt::kBob.userName),
                                                        QString::fromLatin1(vt::kBob.password)));
    ASSERT_EQ(vt::waitFor(putProfile(service->baseUrl(), bobToken, {{"avatar_url", picture}})), 200);

    // Bob's avatar in alice's conversation list.
    auto alice = client(vt::kAlice, aliceProfile.path(), u"/im"_s);
    EXPECT_EQ(shownImages(*alice), QStringList{u"loaded\t1\t"_s + picture});

    // The picture bob sent, in their chat.
    alice->run(u"open "_s + chat(vt::kAliceBobChat));
    const QStringList inChat = shownImages(*alice);
    ASSERT_FALSE(inChat.isEmpty());
    for (const QString &image : inChat)
        EXPECT_EQ(image, u"loaded\t1\t"_s + picture);
}

// A peer whose client is connected stays online, also after the conversation list has reloaded.
TEST_F(TwoClientsTest, APeerWithAnOpenSocketStaysOnline)
{
    auto alice = client(vt::kAlice, aliceProfile.path(), chat(vt::kAliceBobChat));
    const auto subtitle = [&alice] {
        const QStringList lines = alice->run(u"header"_s);
        return lines.size() == 2 ? lines[1] : QString();
    };
    EXPECT_TRUE(vt::eventually([&] { return subtitle() == u"subtitle IM 离线"_s; })) << subtitle().toStdString();

    auto bob = client(vt::kBob, bobProfile.path(), chat(vt::kAliceBobChat));
    ASSERT_TRUE(vt::eventually([&] { return subtitle() == u"subtitle IM 在线"_s; })) << subtitle().toStdString();
    // Opening the chat again reloads alice's conversation list, which now says the same.
    alice->run(u"back"_s);
    alice->run(u"open "_s + chat(vt::kAliceBobChat));
    EXPECT_TRUE(vt::eventually([&] { return subtitle() == u"subtitle IM 在线"_s; })) << subtitle().toStdString();
    alice->run(u"idle 500"_s);
    EXPECT_EQ(subtitle(), u"subtitle IM 在线"_s);

    bob.reset();
    EXPECT_TRUE(vt::eventually([&] { return subtitle() == u"subtitle IM 离线"_s; })) << subtitle().toStdString();
}

} // namespace
} // namespace velmora
