// The requests one message costs between two real clients, each a process with its own profile
// (tests/support/chat_client), both with the chat open, against tools/testservice: bob sends, alice's
// open chat shows it, both settle; then every request the service logged meanwhile is listed with the
// client that made it and the rule that asks for it. Over 20 messages, the counts per message; a request
// that no rule asks for is flagged. Target: five requests per message (the send, the sender's page load
// and list reload, the reader's page load and read mark; one's own message is never unread, so the
// sender posts no read mark), and a fraction more when the reader's read mark reaches the sender after
// its page load (the read label moves); at most one conversation-list reload per client per message.

#include "figure.h"
#include "seeded_client.h"

#include "support/chat_client/chat_client_process.h"
#include "support/test_service_launcher.h"
#include "support/wait_for.h"

#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace velmora;

constexpr int kMessages = 20;
constexpr qint64 kAlice = 1001;
constexpr qint64 kBob = 1002;

// The user a bearer token belongs to (GET /me with it), 0 when none.
QCoro::Task<qint64> userOf(QString baseUrl, QByteArray authorization)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/me")));
    request.setRawHeader("Authorization", authorization);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await reply.get();
    co_return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("id")).toInteger();
}

// Why a client makes this request for one message of bob's in chat 101; empty when no rule asks.
QString ruleFor(qint64 user, const testing::RecordedRequest &request)
{
    const bool sender = user == kBob;
    const QString what = QString::fromLatin1(request.method) + u' ' + request.path;
    if (what == u"POST /im/messages")
        return sender ? QStringLiteral("the composer's send") : QString();
    if (what == u"POST /im/conversations/101/read")
        return sender ? QString() : QStringLiteral("the chat being read marks another member's message read");
    if (what == u"GET /im/messages")
        return sender ? QStringLiteral("the accepted send loads the page; the peer's read mark moves the read label")
                      : QStringLiteral("another member's message loads the open chat");
    if (what == u"GET /im/conversations")
        return sender ? QStringLiteral("the accepted send reloads the list once") : QString();
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    network::useHttpBackend(velmora_http_backend());
    testing::TestServiceLauncher service;
    service.start();
    QTemporaryDir aliceProfile;
    QTemporaryDir bobProfile;
    const QString chat = QStringLiteral("/im/chat/101");
    try {
        auto alice = benchmarks::seededClient(service, "alice", aliceProfile.path(), chat);
        auto bob = benchmarks::seededClient(service, "bob", bobProfile.path(), chat);
        alice->start();
        bob->start();
        alice->run(QStringLiteral("idle 1500"));
        bob->run(QStringLiteral("idle 10"));

        QMap<QByteArray, qint64> users; // authorization header -> user id
        QMap<QString, int> counts;      // "<client>\t<request>\t<rule>" -> requests over all messages
        QMap<QString, int> listReloads; // client -> conversation-list reloads over all messages
        int unruled = 0;
        for (int i = 0; i < kMessages; ++i) {
            testing::waitFor(service.clearRequests());
            const QString text = QStringLiteral("计数 %1").arg(i);
            alice->post(QStringLiteral("await-row ") + text);
            bob->send(text);
            alice->finish();
            // Everything the message sets off ends well within this.
            alice->run(QStringLiteral("idle 700"));
            bob->run(QStringLiteral("idle 10"));
            for (const testing::RecordedRequest &request : testing::waitFor(service.requests())) {
                const QByteArray authorization = request.header("authorization").value_or(QByteArray());
                if (!users.contains(authorization))
                    users.insert(authorization, testing::waitFor(userOf(service.baseUrl(), authorization)));
                const qint64 user = users.value(authorization);
                const QString client = user == kAlice ? QStringLiteral("alice") : user == kBob ? QStringLiteral("bob")
                                                                                              : QStringLiteral("?");
                const QString rule = ruleFor(user, request);
                const QString key = client + u'\t' + QString::fromLatin1(request.method) + u' ' + request.path + u'\t'
                                    + (rule.isEmpty() ? QStringLiteral("NO RULE") : rule);
                counts[key] += 1;
                unruled += rule.isEmpty();
                if (request.method == "GET" && request.path == u"/im/conversations")
                    listReloads[client] += 1;
            }
        }
        int total = 0;
        std::printf("requests per message between two open chats (%d messages):\n", kMessages);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            total += it.value();
            std::printf("  %5.2f  %s\n", double(it.value()) / kMessages, it.key().toUtf8().constData());
        }
        std::printf("  %5.2f  in all\n", double(total) / kMessages);
        benchmarks::printFigure("requests.per_message", double(total) / kMessages);
        benchmarks::printFigure("requests.unruled_per_message", double(unruled) / kMessages);
        const auto mostReloads = std::max_element(listReloads.cbegin(), listReloads.cend());
        benchmarks::printFigure("requests.list_reloads_per_client",
                                mostReloads == listReloads.cend() ? 0.0 : double(*mostReloads) / kMessages);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
