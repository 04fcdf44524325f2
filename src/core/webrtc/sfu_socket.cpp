#include "core/webrtc/sfu_socket.h"

#include "core/log/log.h"
#include "core/network/web_socket_opener.h"

#include <QUrlQuery>

#include <chrono>

namespace velmora::webrtc {

QUrl sfuSocketUrl(const QString &wsUrl, const QString &token)
{
    QUrl url(wsUrl);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("token"));
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url;
}

std::unique_ptr<network::WebSocketConnection> openImSfuWebSocket(const QUrl &url,
                                                                 network::WebSocketConnection::Callbacks callbacks)
{
    network::WebSocketOptions options;
    // The engines bound the wait themselves (20 s); this limit only ends a connection nobody waits for.
    options.handshakeTimeout = std::chrono::seconds(60);
    // The largest description a session of the most sections allowed (sfu_peer_session.h) gives stays
    // well below it; a bigger frame ends the socket before it costs anything.
    options.limits.maxIncomingMessageBytes = 1024 * 1024;
    callbacks.ended = [ended = std::move(callbacks.ended), host = url.host(), path = url.path()] {
        log::write(u"sfu_ws", u"socket_closed", {{"host", host}, {"path", path}});
        if (ended)
            ended();
    };
    return network::openWebSocket(url, options, std::move(callbacks));
}

const state::Provider<SfuSocketOpener> sfuSocketOpenerProvider(
    [](state::Ref) { return SfuSocketOpener(&openImSfuWebSocket); });

} // namespace velmora::webrtc
