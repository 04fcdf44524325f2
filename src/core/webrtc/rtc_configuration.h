#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmora::webrtc {

struct IceServer
{
    QStringList urls;
    QString username;
    QString credential;
};

// A peer connection's configuration: the ICE servers of {"iceServers": [{"urls", "username",
// "credential"}, ...]}. Entries hold TURN credentials and URLs may hold tokens: never log them.
struct RtcConfiguration
{
    std::vector<IceServer> iceServers;

    // Reads the browser-shaped map. "urls" may be one text or a list of texts ("url" is read when "urls"
    // is absent); entries without a URL and values of other types are skipped.
    static RtcConfiguration fromJson(const QJsonObject &configuration);
};

} // namespace velmora::webrtc
