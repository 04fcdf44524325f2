#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmora::webrtc {

// The SFU session of one call or meeting as the service hands it out: where the signalling WebSocket
// is, the token that admits this client, and the ICE servers to use.
struct ImSfuSession
{
    QString wsUrl;                // "ws_url", trimmed; "" when absent
    QString token;                // "token", trimmed; "" when absent
    QList<QJsonObject> iceServers; // the objects of "ice_servers", in order, as received

    // Reads a session from the service's object. "ws_url" and "token" must be texts when present (any
    // other type throws json::JsonReadError); "ice_servers" keeps its object elements and skips the
    // rest, and is empty when it is not a list.
    static ImSfuSession fromJson(const QJsonObject &object);

    // Both the URL and the token are non-empty.
    bool isValid() const { return !wsUrl.isEmpty() && !token.isEmpty(); }

    // The peer connection's configuration {"iceServers": [...]}: the public STUN entry (port 19302)
    // unless the build names ICE servers of its own or drops that entry, then the build's entries, then
    // the session's, each unchanged.
    QJsonObject rtcConfiguration() const;
    static QJsonObject rtcConfiguration(const QList<QJsonObject> &buildIceServers, bool dropPublicStun,
                                        const QList<QJsonObject> &sessionIceServers);

    // The object entries of a JSON list text (the build's ICE list); empty for blank text, text that is
    // not JSON and JSON that is not a list.
    static QList<QJsonObject> iceServersFromJsonText(const QString &text);

    friend bool operator==(const ImSfuSession &, const ImSfuSession &) = default;
};

} // namespace velmora::webrtc
