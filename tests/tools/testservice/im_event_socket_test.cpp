// The service's event socket "/im/ws": the token check, "connected" first, the fan-out of every write
// to each connection of its recipients, presence on a user's first and last connection, no answer to
// frames, the control calls that drop connections and revoke a session, a rule that refuses its
// handshakes, and an outage.

#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"
#include "design_system/widget_test_helpers.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace {

// One "/im/ws" connection and what it received.
struct Listener
{
    QWebSocket socket;
    QStringList frames;
    bool closed = false;
    int closeCode = 0;

    QList<QJsonObject> events(const QString &name = {}) const
    {
        QList<QJsonObject> out;
        for (const QString &frame : frames) {
            const QJsonObject event = QJsonDocument::fromJson(frame.toUtf8()).object();
            if (name.isEmpty() || event.value("event").toString() == name)
                out.append(event);
        }
        return out;
    }
};

class ImEventSocketTest : public vt::TestServiceSuite
{
protected:
    std::unique_ptr<Listener> connectWith(const QString &token)
    {
        auto listener = std::make_unique<Listener>();
        Listener *raw = listener.get();
        raw->socket.setProxy(QNetworkProxy::NoProxy);
        QObject::connect(&raw->socket, &QWebSocket::textMessageReceived, [raw](const QString &text) {
            raw->frames.append(text);
        });
        QObject::connect(&raw->socket, &QWebSocket::disconnected, [raw] {
            raw->closed = true;
            raw->closeCode = raw->socket.closeCode();
        });
        QUrl url(service->baseUrl());
        url.setScheme(u"ws"_s);
        url.setPath(u"/im/ws"_s);
        if (!token.isNull())
            url.setQuery(u"token="_s + QString::fromLatin1(QUrl::toPercentEncoding(token)));
        raw->socket.open(url);
        return listener;
    }

    std::unique_ptr<Listener> connectAs(const vt::SeedUser &user)
    {
        auto listener = connectWith(tokenOf(user));
        Listener *raw = listener.get();
        EXPECT_TRUE(vt::waitUntil([raw] { return !raw->events(u"connected"_s).isEmpty(); }));
        return listener;
    }

    QString tokenOf(const vt::SeedUser &user)
    {
        return vt::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
    }

    // The "peer_online" of a direct conversation in the user's list.
    bool peerOnlineIn(const vt::SeedUser &user, qint64 conversationId)
    {
        QNetworkRequest request(QUrl(service->baseUrl() + u"/im/conversations"_s));
        request.setRawHeader("Authorization", "Bearer " + tokenOf(user).toLatin1());
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        EXPECT_TRUE(vt::waitUntil([&reply] { return reply->isFinished(); }));
        const QJsonArray items = QJsonDocument::fromJson(reply->readAll()).object().value("items").toArray();
        for (const QJsonValue &item : items) {
            if (item.toObject().value("id").toInteger() == conversationId)
                return item.toObject().value("peer_online").toBool();
        }
        ADD_FAILURE() << "no conversation " << conversationId;
        return false;
    }

    QNetworkAccessManager network;

    // Lets frames under way arrive.
    static void settle() { vt::waitUntil([] { return false; }, 150); }
};

TEST_F(ImEventSocketTest, OnlyAKnownTokenIsAcceptedAndConnectedComesFirst)
{
    auto missing = connectWith(QString());
    auto unknown = connectWith(u"not-a-token"_s);
    ASSERT_TRUE(vt::waitUntil([&] { return missing->closed && unknown->closed; }));
    for (Listener *refused : {missing.get(), unknown.get()}) {
        EXPECT_EQ(refused->closeCode, 4401);
        EXPECT_TRUE(refused->frames.isEmpty());
    }

    auto alice = connectAs(vt::kAlice);
    ASSERT_FALSE(alice->frames.isEmpty());
    const QJsonObject first = QJsonDocument::fromJson(alice->frames.first().toUtf8()).object();
    EXPECT_EQ(first.value("event").toString(), u"connected"_s);
    EXPECT_EQ(first.value("data").toObject().value("user_id").toInteger(), vt::kAlice.id);

    // A ping gets no answer; the connection stays.
    const qsizetype before = alice->frames.size();
    alice->socket.sendTextMessage(u"ping"_s);
    alice->socket.sendTextMessage(u"{not json"_s);
    settle();
    EXPECT_EQ(alice->frames.size(), before);
    EXPECT_FALSE(alice->closed);
}

// A rule with a status for the path turns every handshake down with its answer, until the rules are cleared.
TEST_F(ImEventSocketTest, ARuleWithAStatusRefusesTheHandshakesOfItsPath)
{
    vt::ServiceRule refusal;
    refusal.path = u"/im/ws"_s;
    refusal.method = "GET";
    refusal.status = 503;
    vt::waitFor(service->addRule(refusal));
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto refused = connectWith(tokenOf(vt::kAlice));
        ASSERT_TRUE(vt::waitUntil([&] { return refused->closed; }));
        EXPECT_TRUE(refused->frames.isEmpty());
    }
    vt::waitFor(service->clearRules());
    EXPECT_FALSE(connectAs(vt::kAlice)->closed);
}

TEST_F(ImEventSocketTest, WritesReachEveryConnectionOfTheirRecipientsOnly)
{
    auto alicePhone = connectAs(vt::kAlice);
    auto aliceDesk = connectAs(vt::kAlice);
    auto bob = connectAs(vt::kBob);
    auto carol = connectAs(vt::kCarol);
    settle();
    for (Listener *l : {alicePhone.get(), aliceDesk.get(), bob.get(), carol.get()})
        l->frames.clear();

    // Bob writes to alice: both of alice's connections and bob's own get it, carol does not.
    const QJsonObject sent = vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"hi"_s));
    ASSERT_TRUE(vt::waitUntil([&] {
        return alicePhone->events(u"message_created"_s).size() == 1 && aliceDesk->events(u"message_created"_s).size() == 1
            && bob->events(u"message_created"_s).size() == 1;
    }));
    const QJsonObject data = alicePhone->events(u"message_created"_s).first().value("data").toObject();
    EXPECT_EQ(data.value("id").toInteger(), sent.value("id").toInteger());
    EXPECT_EQ(data.value("conversation_id").toInteger(), vt::kAliceBobChat);

    // A group message reaches all three members that listen.
    vt::waitFor(service->sendImMessageAs(vt::kCarol.id, vt::kProductGroup, u"大家好"_s));
    ASSERT_TRUE(vt::waitUntil([&] { return carol->events(u"message_created"_s).size() == 1; }));
    settle();
    EXPECT_EQ(alicePhone->events(u"message_created"_s).size(), 2);
    EXPECT_EQ(bob->events(u"message_created"_s).size(), 2);
    // Every frame is one JSON object with "event" and "data".
    for (Listener *l : {alicePhone.get(), aliceDesk.get(), bob.get(), carol.get()}) {
        for (const QString &frame : l->frames) {
            const QJsonObject event = QJsonDocument::fromJson(frame.toUtf8()).object();
            EXPECT_TRUE(event.value("event").isString() && event.value("data").isObject()) << frame.toStdString();
        }
    }
}

TEST_F(ImEventSocketTest, PresenceFollowsTheFirstAndLastConnectionOfAUser)
{
    auto alice = connectAs(vt::kAlice);
    auto grace = connectAs(vt::kGrace); // shares nothing with alice but a block
    alice->frames.clear();
    EXPECT_FALSE(peerOnlineIn(vt::kAlice, vt::kAliceCarolChat));

    auto carolOne = connectAs(vt::kCarol);
    auto carolTwo = connectAs(vt::kCarol);
    settle();
    QList<QJsonObject> presence = alice->events(u"peer_presence"_s);
    ASSERT_EQ(presence.size(), 1);
    EXPECT_EQ(presence[0].value("data").toObject(), (QJsonObject{{"user_id", vt::kCarol.id}, {"online", true}}));
    // The conversation list says the same as the event, so a reload does not turn carol offline again.
    EXPECT_TRUE(peerOnlineIn(vt::kAlice, vt::kAliceCarolChat));
    EXPECT_TRUE(peerOnlineIn(vt::kCarol, vt::kAliceCarolChat));

    carolOne->socket.close();
    settle();
    EXPECT_EQ(alice->events(u"peer_presence"_s).size(), 1); // carol is still online elsewhere
    EXPECT_TRUE(peerOnlineIn(vt::kAlice, vt::kAliceCarolChat));
    carolTwo->socket.close();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->events(u"peer_presence"_s).size() == 2; }));
    EXPECT_EQ(alice->events(u"peer_presence"_s)[1].value("data").toObject(),
              (QJsonObject{{"user_id", vt::kCarol.id}, {"online", false}}));
    EXPECT_FALSE(peerOnlineIn(vt::kAlice, vt::kAliceCarolChat));
    EXPECT_TRUE(grace->events(u"peer_presence"_s).isEmpty());
}

TEST_F(ImEventSocketTest, ControlDropsEveryConnectionOrRevokesTheSession)
{
    auto aliceOne = connectAs(vt::kAlice);
    auto aliceTwo = connectAs(vt::kAlice);
    auto bob = connectAs(vt::kBob);
    EXPECT_EQ(vt::waitFor(service->dropImSockets(vt::kAlice.id)), 2);
    ASSERT_TRUE(vt::waitUntil([&] { return aliceOne->closed && aliceTwo->closed; }));
    EXPECT_FALSE(bob->closed);

    // A revoked session hears why, loses the connection, and its token no longer opens one.
    const QString token = tokenOf(vt::kBob);
    auto bobAgain = connectWith(token);
    ASSERT_TRUE(vt::waitUntil([&] { return !bobAgain->events(u"connected"_s).isEmpty(); }));
    vt::waitFor(service->revokeImSession(vt::kBob.id, u"账号已在其他设备登录"_s));
    ASSERT_TRUE(vt::waitUntil([&] { return bob->closed && bobAgain->closed; }));
    const QList<QJsonObject> revoked = bobAgain->events(u"session_revoked"_s);
    ASSERT_EQ(revoked.size(), 1);
    EXPECT_EQ(revoked[0].value("data").toObject().value("message").toString(), u"账号已在其他设备登录"_s);
    auto refused = connectWith(token);
    ASSERT_TRUE(vt::waitUntil([&] { return refused->closed; }));
    EXPECT_EQ(refused->closeCode, 4401);
}

// What a client sees of a call: the HTTP status, 0 when the connection ended without an answer.
QCoro::Task<int> statusOf(QString url, QString token)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await reply.get();
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

TEST_F(ImEventSocketTest, AnOutageCutsCallsAndSocketsAndTheServiceComesBackAsItWas)
{
    const QString token = tokenOf(vt::kAlice);
    auto alice = connectAs(vt::kAlice);
    const QJsonObject sent = vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"before"_s));
    const QString conversations = service->baseUrl() + u"/im/conversations"_s;

    vt::waitFor(service->clearRequests());
    vt::waitFor(service->setOutage(true));
    ASSERT_TRUE(vt::waitUntil([&] { return alice->closed; }));
    EXPECT_EQ(vt::waitFor(statusOf(conversations, token)), 0);
    auto refused = connectWith(token);
    ASSERT_TRUE(vt::waitUntil([&] { return refused->closed; }));
    EXPECT_TRUE(refused->events().isEmpty());
    // The control API still answers, and the cut call is in the log.
    const QList<vt::RecordedRequest> logged = vt::waitFor(service->requests());
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [](const vt::RecordedRequest &r) { return r.path == u"/im/conversations"_s; }));

    vt::waitFor(service->setOutage(false));
    EXPECT_EQ(vt::waitFor(statusOf(conversations, token)), 200);
    auto back = connectAs(vt::kAlice);
    EXPECT_FALSE(back->closed);
    const QList<QJsonObject> stored = vt::waitFor(service->storedImMessages(vt::kAliceBobChat));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.last().value("id"), sent.value("id"));
    EXPECT_EQ(stored.last().value("content").toString(), u"before"_s);
}

} // namespace
