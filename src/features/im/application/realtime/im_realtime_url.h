#pragma once

#include <QString>
#include <QUrl>

namespace velmora::im {

// The event socket's address for the REST base URL: scheme "wss" for an "https" base and "ws" otherwise,
// the base's host and port, the path "/im/ws" and the single query parameter `token`.
QUrl imRealtimeUrl(const QString &baseUrl, const QString &accessToken);

// The address without its query, for log lines (the query carries the token).
QString imRealtimeUrlForLog(const QUrl &url);

} // namespace velmora::im
