#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace velmora::network {

// Same scheme, host and port (default ports filled in).
bool isSameOrigin(const QUrl &a, const QUrl &b);

// The path of `url` relative to the service at `baseUrl` ("/me" for "https://host/api/me" under
// "https://host/api"), or none when `url` is not on the service's origin or not under its base path.
std::optional<QString> servicePath(const QUrl &url, const QUrl &baseUrl);

// The paths that never carry the bearer token and whose failures never end a session.
bool isAnonymousPath(const QString &servicePath);

} // namespace velmora::network
