#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace velmora::navigation {

using QueryItems = QList<std::pair<QString, QString>>;

// A location as the router reads it: a path and an optional query, in the form pages navigate with
// ("/im/chat/5?title=Team"). Parsing never fails.
struct RouteLocation
{
    // Begins with "/" and has no trailing "/" (except the root itself); still percent-encoded.
    QString path;
    // The query text after "?", as written; empty when there is none.
    QString query;
    // The decoded query parameters in their order. A key given twice keeps both here; queryValue()
    // gives the last one.
    QueryItems queryItems;

    // A fragment ("#...") is dropped; a missing leading "/" is added; trailing "/" are removed.
    static RouteLocation parse(const QString &location);

    std::optional<QString> queryValue(const QString &key) const;
    // The canonical text: path, then "?" and the query when there is one.
    QString toString() const;
};

// Percent-decoding of a path segment. A text with a malformed escape (or one that does not decode to
// UTF-8) is returned unchanged, so that no location makes the router fail.
QString decodePathComponent(const QString &text);
// Decoding of a query key or value: "+" is a blank, then percent-decoding as above.
QString decodeQueryComponent(const QString &text);
// Encoding of a query key or value: letters, digits and "-._~" stay, a blank becomes "+", every other
// UTF-8 byte is percent-encoded.
QString encodeQueryComponent(const QString &text);

// A path with query parameters in the given order ("/meeting/invite?code=123&mode=audio"); no "?"
// when there are none.
QString buildLocation(const QString &path, const QueryItems &query);

} // namespace velmora::navigation
