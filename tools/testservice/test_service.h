#pragma once

#include "forwarding_proxy.h"
#include "http_wire.h"
#include "service_state.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QPointer>

#include <memory>

class QTcpSocket;
class QWebSocket;

namespace velmora::testservice {

// A request copied out of the server's parser, so that it can be answered later.
struct IncomingRequest
{
    QByteArray method;
    QString path;
    QString query;
    HeaderList headers;
    QByteArray body;
    bool keepAlive = true;
};

// The stand-in for the back-end service: REST under /auth and /me, WebSockets on any path, media
// downloads under /media, and the control API under /_control for the tests. Listens on 127.0.0.1 only.
class TestService : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit TestService(QObject *parent = nullptr);
    ~TestService() override;

    // Listens on 127.0.0.1; returns the port, 0 on failure.
    quint16 start(quint16 port);
    quint16 startProxy(quint16 port) { return m_proxy.listen(port); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void acceptWebSockets();
    void respond(const QPointer<QTcpSocket> &socket, const IncomingRequest &request);
    HttpReply route(const IncomingRequest &request);
    HttpReply control(const IncomingRequest &request);

    // The signed-in user of the request's bearer token, or the 401 to answer.
    std::optional<qint64> authorizedUser(const IncomingRequest &request, HttpReply *refusal) const;

    HttpReply login(const IncomingRequest &request);
    HttpReply registerUser(const IncomingRequest &request);
    HttpReply me(const IncomingRequest &request);
    HttpReply updateMe(const IncomingRequest &request);
    HttpReply uploadAvatar(const IncomingRequest &request);

    static void write(const QPointer<QTcpSocket> &socket, const HttpReply &reply, bool keepAlive);

    ServiceState m_state;
    ForwardingProxy m_proxy;
    QList<std::shared_ptr<QWebSocket>> m_webSockets;
};

} // namespace velmora::testservice
