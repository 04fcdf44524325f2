#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::storage {

// "name (n).ext" beside "name.ext"; a name without an extension (or one that begins with its only dot)
// gets the number at its end.
QString numberedFilePath(const QString &path, int number);

// Writes `contents` whole to a temporary file beside `path` and flushes it, then gives it the first
// free name of `path`: "name.ext", "name (1).ext", "name (2).ext", ... The rename never replaces a
// file, also one that appears meanwhile, and a failed write leaves nothing behind. Gives the path
// written, or empty with the reason in `error`. Blocks on the disk: large contents go on a worker.
QString writeUnderFreeName(const QString &path, const QByteArray &contents, QString *error);

} // namespace velmora::storage
