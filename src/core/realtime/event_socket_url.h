#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace velmora::realtime {

// An event socket's address for the REST base URL: scheme "wss" for an "https" base and "ws" otherwise,
// the base's host, port and user information, `path` in place of the base's own path, no fragment, and
// exactly the query `parameters` in their order, each value encoded whole (so "+", "&", "=", "#" and "%"
// in a token stay inside its value).
QUrl eventSocketUrl(const QString &baseUrl, const QString &path,
                    const QList<std::pair<QString, QString>> &parameters);

// The address without its query, user information and fragment, for log lines (the query carries the
// token).
QString eventSocketUrlForLog(const QUrl &url);

} // namespace velmora::realtime
