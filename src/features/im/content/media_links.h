#pragma once

// Names for saving media, and the URLs handed to the system's browser or map.

#include <QString>
#include <QUrl>

#include <optional>

namespace velmora::im {

// The percent-decoded last path segment of url when it holds a ".", else fallback (also when the URL
// does not parse or the segment does not decode to UTF-8 text).
QString imSuggestedFileNameFromUrl(const QString &url, const QString &fallback);

// A name that is safe to create in the documents folder: trimmed ("download" when empty); path
// separators, the characters \ / : * ? " < > |, control and direction-control characters become "_";
// trailing dots and blanks go; a reserved device name (CON, NUL, COM1, ...) gets a "_" in front; at
// most 200 UTF-8 bytes, keeping a short extension.
QString imSafeSaveFileName(const QString &name);

// "Velmora_<epoch milliseconds>_<safe name>": the file name a download is saved under.
QString imSaveTargetFileName(const QString &name, qint64 epochMs);

// The URL to open outside the client for a text: trimmed, parsed leniently, and only an http or https
// URL with a host (a peer's file:, smb: or custom-scheme link is never handed to the system).
std::optional<QUrl> imExternalUrlToOpen(const QString &text);

// The web map search page for a point on the given host: https://<host>/maps/search/?api=1&query=<lat>,<lng>,
// each number in its shortest decimal form with ".0" kept on whole numbers.
QString imMapSearchUrl(double lat, double lng, const QString &host);

} // namespace velmora::im
