/*
 * Looks up, replaces and removes headers in a plain list, matching names without regard to case.
 */
#include "core/network/http_request.h"

namespace velmora::network {

std::optional<QByteArray> headerValue(const HttpHeaders &headers, QByteArrayView name)
{
    // When a name occurs more than once, the first entry wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void setHeaderValue(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    // Removing first leaves a single entry, which moves to the end.
    removeHeader(headers, name);
    headers.append({name, value});
}

void removeHeader(HttpHeaders &headers, QByteArrayView name)
{
    headers.removeIf([name](const QPair<QByteArray, QByteArray> &header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

} // namespace velmora::network
