// The service's check that the far end of each WebSocket is still there, on real sockets of 127.0.0.1 with short
// timings: a client that answers pings by itself stays however long it says nothing, one that reads nothing (a
// process stopped, a network gone: its kernel still holds the connection) is aborted once the idle limit has
// passed, and a service that stood still itself drops nobody for it.

#include "socket_liveness.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using velmora::testservice::SocketLiveness;

namespace {

constexpr SocketLiveness::Timings kTimings{.tick = 20ms, .pingInterval = 100ms, .idleLimit = 400ms};

class SocketLivenessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server); // the server hands it over: it goes with the server
                m_liveness.watch(socket);
                QObject::connect(socket, &QWebSocket::disconnected, socket, [this] {
                    m_dropped = std::chrono::steady_clock::now();
                });
                m_accepted = socket;
            }
        });
    }

    // A client on Qt's WebSocket: it answers every ping by itself, and sends nothing of its own.
    std::unique_ptr<QWebSocket> answeringClient()
    {
        auto client = std::make_unique<QWebSocket>();
        client->open(m_server.serverUrl());
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_accepted && client->state() == QAbstractSocket::ConnectedState; }));
        return client;
    }

    // A client that completes the handshake and then reads nothing, as a stopped process or a vanished
    // network: its connection stays open and no ping is ever answered.
    std::unique_ptr<QTcpSocket> deafClient()
    {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, m_server.serverPort());
        EXPECT_TRUE(client->waitForConnected(2000));
        client->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_accepted != nullptr; }));
        return client;
    }

    QWebSocketServer m_server{QStringLiteral("liveness"), QWebSocketServer::NonSecureMode};
    SocketLiveness m_liveness{kTimings};
    QPointer<QWebSocket> m_accepted;
    std::optional<std::chrono::steady_clock::time_point> m_dropped;
};

TEST_F(SocketLivenessTest, AClientThatAnswersPingsStaysWhileItSaysNothing)
{
    auto client = answeringClient();
    int pings = 0;
    QObject::connect(m_accepted, &QWebSocket::pong, m_accepted, [&pings] { ++pings; });
    // Several idle limits long: the pongs alone keep it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pings >= 15; }, 5000));
    EXPECT_FALSE(m_dropped);
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
}

TEST_F(SocketLivenessTest, AClientThatReadsNothingIsDroppedOnceTheIdleLimitHasPassed)
{
    auto client = deafClient();
    const auto accepted = std::chrono::steady_clock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dropped.has_value(); }, 5000)) << "the silent client was never dropped";
    const auto after = *m_dropped - accepted;
    EXPECT_GE(after, kTimings.idleLimit - kTimings.tick);
    EXPECT_LE(after, kTimings.idleLimit + 10 * kTimings.tick);
    // Its owner sees an ordinary drop: the socket has left the connected state.
    EXPECT_NE(m_accepted->state(), QAbstractSocket::ConnectedState);
}

TEST_F(SocketLivenessTest, FramesFromTheClientCountAsMuchAsPongs)
{
    // A client that reads nothing but keeps talking is there: it is judged by what it sends.
    auto client = deafClient();
    // A masked text frame "x" (a zero mask), written straight onto the connection every ping interval.
    QByteArray masked = QByteArray::fromHex("818100000000");
    masked.append('x');
    const auto until = std::chrono::steady_clock::now() + 3 * kTimings.idleLimit;
    while (std::chrono::steady_clock::now() < until) {
        client->write(masked);
        QTest::qWait(int(kTimings.pingInterval.count()));
    }
    EXPECT_FALSE(m_dropped);
    client->abort();
}

TEST_F(SocketLivenessTest, AServiceThatStoodStillDropsNoClientForIt)
{
    auto client = answeringClient();
    // The service's thread stands still for many idle limits (as under SIGSTOP); the client, in the same
    // thread, could not have answered meanwhile either.
    std::this_thread::sleep_for(5 * kTimings.idleLimit);
    int pings = 0;
    QObject::connect(m_accepted, &QWebSocket::pong, m_accepted, [&pings] { ++pings; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pings >= 3; }, 5000));
    EXPECT_FALSE(m_dropped);
    EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
}

} // namespace
