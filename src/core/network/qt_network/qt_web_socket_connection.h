#pragma once

#include "core/network/web_socket_connection.h"

#include <QUrl>
#include <QWebSocket>

namespace velmora::network {

// A WebSocketConnection over QWebSocket, which keeps the default proxy so the process-wide factory decides.
class QtWebSocketConnection : public WebSocketConnection
{
public:
    QtWebSocketConnection(const QUrl &url, const WebSocketLimits &limits, Callbacks callbacks);
    ~QtWebSocketConnection() override;

    bool isOpen() const override;
    bool isOpening() const override;
    bool sendText(const QString &text) override;
    void close() override;
    void abort() override;

private:
    void end();

    QWebSocket m_socket;
    Callbacks m_callbacks;
    bool m_ended = false;
};

} // namespace velmora::network
