#pragma once

// Where a media path or URL stored in a message content is fetched from. Contents come from peers, so
// only http and https are used; a path without a scheme lives on the service. Any other scheme
// (file:, qrc:, data:, smb:, ...) gives an empty text: nothing is read from the disk or a share.

#include <QString>

namespace velmora::im {

// The URL to fetch, resolved against the service's base URL; "" for an empty or unusable input.
QString imResolveMediaUrl(const QString &pathOrUrl);
// The same against a given base URL.
QString imResolveMediaUrl(const QString &pathOrUrl, const QString &baseUrl);

// True for an absolute http or https URL with a host.
bool imIsWebUrl(const QString &url);

} // namespace velmora::im
